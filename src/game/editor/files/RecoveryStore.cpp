/*
 * Keeps the map being edited as one text file, its file name on the first line and the map after
 * it, and reads that form back. Write and Read catch standard exceptions, log them and report
 * failure through their return value. Tick keeps time and writes nothing itself, so the caller has
 * to call Write when it returns true.
 */
#include "game/editor/files/RecoveryStore.h"

#include <exception>
#include <system_error>

#include "engine/core/Files.h"
#include "engine/core/Log.h"

namespace hf::editor {

RecoveryStore::RecoveryStore(std::filesystem::path dataFolder)
    : dataFolder_(std::move(dataFolder)) {}

// The first line holds the file name, the rest is the map in its plain form.
bool RecoveryStore::Write(const mapdata::World& world, const std::string& fileName) const {
    try {
        mapdata::World copy = world;
        std::string text = fileName;
        text += '\n';
        text += mapdata::World::Write(copy);
        WriteFileAtomic(Path(), text);
        Log::Info("RECOVERY COPY: " + Path().string());
        return true;
    } catch (const std::exception& e) {
        Log::Error(std::string("RECOVERY COPY FAILED: ") + e.what());
        return false;
    }
}

std::optional<RecoveryStore::Recovered> RecoveryStore::Read() const {
    if (!Exists())
        return std::nullopt;
    try {
        const std::string text = ReadFileOrThrow(Path());
        // Just the first line break splits the text, so later ones stay part of the map. A map
        // never saved starts with the break, which gives the name "".
        const std::size_t line = text.find('\n');
        if (line == std::string::npos)
            throw std::runtime_error("no file name line");
        Recovered r;
        r.fileName = text.substr(0, line);
        r.world = mapdata::World::Read(text.substr(line + 1));
        return r;
    } catch (const std::exception& e) {
        Log::Error(std::string("RECOVERY COPY UNREADABLE: ") + e.what());
        Discard();
        return std::nullopt;
    }
}

bool RecoveryStore::Exists() const {
    std::error_code ec;
    return std::filesystem::is_regular_file(Path(), ec);
}

void RecoveryStore::Discard() const {
    std::error_code ec;
    std::filesystem::remove(Path(), ec);
}

bool RecoveryStore::Tick(float deltaSeconds, bool dirty) {
    if (!dirty) {
        sinceWrite_ = 0.0f;
        return false;
    }
    sinceWrite_ += deltaSeconds;
    if (sinceWrite_ < AUTOSAVE_SECONDS)
        return false;
    // The count restarts before the caller has written anything, so after a failed write the next
    // try is due another 30 seconds of unsaved changes later.
    sinceWrite_ = 0.0f;
    return true;
}

}  // namespace hf::editor
