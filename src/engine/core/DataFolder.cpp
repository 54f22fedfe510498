/*
 * Keeps one process-wide data folder in two file-level optionals, an override and a cached result.
 * Set fills both, Get asks SDL when nothing is cached and stores the answer, and Resolve goes
 * through Get, so it too can create the folder or throw.
 */
#include "engine/core/DataFolder.h"

#include <optional>
#include <stdexcept>

#include <SDL2/SDL_filesystem.h>
#include <SDL2/SDL_stdinc.h>

namespace hf {

namespace fs = std::filesystem;

namespace {
std::optional<fs::path> gOverride;
std::optional<fs::path> gResolved;

void EnsureFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        throw std::runtime_error("cannot create data folder " + folder.string() +
                                 (ec ? ": " + ec.message() : std::string()));
    }
}
}  // namespace

void DataFolder::Set(const fs::path& folder) {
    EnsureFolder(folder);
    // Made absolute so that a later change of working directory does not move the folder. If
    // EnsureFolder throws, the earlier setting stays in place.
    gOverride = fs::absolute(folder);
    gResolved = gOverride;
}

const fs::path& DataFolder::Get() {
    if (gResolved)
        return *gResolved;
    if (gOverride) {
        gResolved = gOverride;
        return *gResolved;
    }
    char* pref = SDL_GetPrefPath("Hollowfen", "Hollowfen");
    if (pref == nullptr)
        throw std::runtime_error("cannot determine the data folder");
    fs::path p(pref);
    SDL_free(pref);
    EnsureFolder(p);
    gResolved = p;
    return *gResolved;
}

fs::path DataFolder::Resolve(const fs::path& relative) {
    return Get() / relative;
}

void DataFolder::Reset() {
    gOverride.reset();
    gResolved.reset();
}

}  // namespace hf
