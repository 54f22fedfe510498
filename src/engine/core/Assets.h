// Where the game's read-only assets (templates, sprites, audio, locale, maps) live.
#pragma once

#include <filesystem>

namespace hf {

// The assets folder of the process (static functions only).
class Assets final {
public:
    Assets() = delete;
    // The folder: the one given to SetFolder, else $HF_ASSETS_DIR, else the source tree's
    // assets folder the build was configured with.
    static std::filesystem::path Folder();
    // Folder() / relative.
    static std::filesystem::path Resolve(const std::filesystem::path& relative);
    // Overrides the folder (tests, tools); an empty path removes the override.
    static void SetFolder(const std::filesystem::path& folder);
};

}  // namespace hf
