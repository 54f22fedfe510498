// The persistent data folder: SDL_GetPrefPath("Hollowfen", "Hollowfen") or --data-dir.
#pragma once

#include <filesystem>

namespace hf {

// The data folder of the process (static functions only).
class DataFolder final {
public:
    DataFolder() = delete;
    // Overrides the folder (from --data-dir); created if missing. Throws std::runtime_error
    // when it cannot be created.
    static void Set(const std::filesystem::path& folder);
    // The folder (created on first use); the SDL preference path unless Set() was called.
    // Throws std::runtime_error when no folder can be determined.
    static const std::filesystem::path& Get();
    // Get() / relative.
    static std::filesystem::path Resolve(const std::filesystem::path& relative);
    // Forgets the override and the cached path (tests).
    static void Reset();
};

}  // namespace hf
