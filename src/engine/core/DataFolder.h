// The persistent data folder: SDL_GetPrefPath("Hollowfen", "Hollowfen") or --data-dir.
#pragma once

#include <filesystem>

namespace hf {

namespace DataFolder {
// Overrides the folder (from --data-dir); created if missing. Throws std::runtime_error when
// it cannot be created.
void Set(const std::filesystem::path& folder);
// The folder (created on first use); the SDL preference path unless Set() was called.
// Throws std::runtime_error when no folder can be determined.
const std::filesystem::path& Get();
// Get() / relative.
std::filesystem::path Resolve(const std::filesystem::path& relative);
// Forgets the override and the cached path (tests).
void Reset();
}  // namespace DataFolder

}  // namespace hf
