/*
 * Picks the assets folder anew on each call, so a later SetFolder or a changed environment
 * variable takes effect at once.
 */
#include "engine/core/Assets.h"

#include <cstdlib>

namespace hf {

namespace {
std::filesystem::path& Override() {
    static std::filesystem::path p;
    return p;
}
}  // namespace

std::filesystem::path Assets::Folder() {
    if (!Override().empty())
        return Override();
    // A variable set to nothing counts as unset and falls through.
    if (const char* env = std::getenv("HF_ASSETS_DIR"); env != nullptr && *env != '\0')
        return env;
#ifdef HF_ASSETS_DIR
    return HF_ASSETS_DIR;
#else
    return "assets";
#endif
}

std::filesystem::path Assets::Resolve(const std::filesystem::path& relative) {
    return Folder() / relative;
}

void Assets::SetFolder(const std::filesystem::path& folder) {
    Override() = folder;
}

}  // namespace hf
