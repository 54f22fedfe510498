// The editor's file commands: new map, save, save as and open, between the edited document and
// plain map files in the data folder's "map-editor" folder (one file per map, name + ".json").
// A save writes a temporary file and renames it, so a failed save keeps the old file; an open
// reads and checks the whole file before the edited map is replaced.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/Event.h"

#include "game/editor/CommandStatus.h"
#include "game/mapdata/MapRecords.h"

namespace hf::editor {

class MapManager;
class MapDocument;
class RecoveryStore;

class MapFileManager {
public:
    static constexpr const char* EDITOR_FOLDER = "map-editor";
    static constexpr const char* EXTENSION = ".json";

    // The edited map's identity changed (new, save, open); carries the map info and file name.
    static Event<const mapdata::MapInfo&, const std::string&> onMapFileChanged;

    // The recovery copy, removed once the work is in a file or let go (borrowed; may be null).
    const RecoveryStore* recovery = nullptr;

    // Works on `maps` (must outlive this object) below `dataFolder`.
    MapFileManager(MapManager& maps, std::filesystem::path dataFolder);

    // The folder of the editor's maps.
    std::filesystem::path EditorFolder() const { return dataFolder_ / EDITOR_FOLDER; }
    // The path a bare file name is saved to.
    std::filesystem::path PathOf(const std::string& fileName) const;

    // Starts an empty map of three 50 x 50 floors, version "0.1", no file name; the recovery
    // copy is removed unless `dropRecovery` is false.
    void NewMap(bool dropRecovery = true);
    // The edited map as records; nullopt (after logging "MISSING SPRITE IN: {0}") when a tile has
    // no sprite. An edited map gets today's date; an unchanged one keeps its record.
    std::optional<mapdata::World> GetWorldData() const;
    // Saves under a bare file name in the editor folder.
    CommandStatus Save(const std::string& fn);
    // Saves to a full path; on failure the file on disk is left as it was.
    CommandStatus SaveAs(const std::filesystem::path& fn);
    // Opens a full path; on failure the edited map and its file name are left as they were. On
    // success the recovery copy is removed unless `dropRecovery` is false.
    CommandStatus Open(const std::filesystem::path& fn, bool dropRecovery = true);
    // Replaces the edited map by `world` (open, return from a play test).
    void LoadMap(const mapdata::World& world);

    // Why `world` cannot be edited (more than five floors, a floor size outside 1 to 80, a
    // repeated floor number, a spawn point on a floor that is not in the map); "" when it can.
    static std::string Validate(const mapdata::World& world);
    // Today's date as the map info writes it (month/day/year).
    static std::string Today();

private:
    MapManager& maps_;
    std::filesystem::path dataFolder_;
};

}  // namespace hf::editor
