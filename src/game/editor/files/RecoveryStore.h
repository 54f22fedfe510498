// The recovery copy of the edited map: while the map has unsaved changes it is written every
// AUTOSAVE_SECONDS and before every play test, so a crash loses at most that much work. It lives
// in its own folder beside "map-editor", which neither the map list nor the file dialog scans,
// and it never replaces the user's own file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "game/mapdata/MapRecords.h"

namespace hf::editor {

class RecoveryStore {
public:
    static constexpr const char* FOLDER = "editor-recovery";
    static constexpr const char* FILE = "recovery.json";
    static constexpr float AUTOSAVE_SECONDS = 30.0f;

    // What a recovery copy holds.
    struct Recovered {
        mapdata::World world;
        // The file name the map had ("" for a map never saved).
        std::string fileName;
    };

    explicit RecoveryStore(std::filesystem::path dataFolder);

    std::filesystem::path Path() const { return dataFolder_ / FOLDER / FILE; }
    // Writes the copy atomically; false (logged) when it cannot be written.
    bool Write(const mapdata::World& world, const std::string& fileName) const;
    // The copy, or nullopt when there is none or it cannot be read (an unreadable one is removed).
    std::optional<Recovered> Read() const;
    bool Exists() const;
    // Removes the copy (the work was saved, or the user let it go).
    void Discard() const;

    // Counts `deltaSeconds` while `dirty`; true when a copy is due (the count then restarts).
    // A clean map restarts the count.
    bool Tick(float deltaSeconds, bool dirty);

private:
    std::filesystem::path dataFolder_;
    float sinceWrite_ = 0.0f;
};

}  // namespace hf::editor
