#pragma once
// The catalogue of every map the player can play or edit: built-in maps, editor files and
// downloaded maps, each a MapInfo paired with its parsed World.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/mapdata/MapRecords.h"

namespace hf::core {

// A built-in map: a plain-form map text whose asset name is the map's id.
struct DefaultMap {
    std::string name;
    std::string text;
};

// One known map. The key is the MapInfo object itself (identity, not value): it is the
// mapInfo of the shared World and lives as long as that World.
struct MapEntry {
    mapdata::MapInfo* mapInfo = nullptr;
    std::shared_ptr<mapdata::World> world;
};

class MapDataList {
public:
    // Set in data; no behaviour depends on it.
    bool testMode = false;
    // The built-in maps, in list order.
    std::vector<DefaultMap> defaultMaps;

    // Every known map in insertion order. Two maps with the same id or hash are both kept.
    const std::vector<MapEntry>& allMaps() const { return allMaps_; }
    // Empties allMaps and adds the built-in maps; a built-in map that fails to parse aborts
    // with its MapReadError (the maps added before it stay).
    void ScanDetails();
    // Registers one parsed map: sets its file type, id (the given id for built-in maps or when
    // the map has none), file name and hash, logs it and appends it.
    void AddMap(std::string_view mapID, std::shared_ptr<mapdata::World> contents,
                std::string_view rawText, mapdata::MapInfo::MapFileType mapFileType,
                std::string fileName);
    // Removes every entry.
    void Clear() { allMaps_.clear(); }

    // The first map whose mapID equals `id` ignoring case, or null.
    const MapEntry* FindByID(std::string_view id) const;
    // Some map whose hash equals `hash` exactly, or null.
    const MapEntry* FindByHash(std::string_view hash) const;
    // The first map read from `fileName` (a full path), or null.
    const MapEntry* FindByFileName(std::string_view fileName) const;
    // The entry keyed by this MapInfo object, or null.
    const MapEntry* Find(const mapdata::MapInfo* key) const;

    // The built-in maps of a folder: every *.json file, sorted by name, named by its stem.
    // A missing folder gives none; an unreadable file throws std::runtime_error naming it.
    static std::vector<DefaultMap> LoadDefaultMaps(const std::filesystem::path& folder);
    // The folder of the installed built-in maps ($HF_ASSETS_DIR/maps).
    static std::filesystem::path DefaultMapsFolder();

private:
    std::vector<MapEntry> allMaps_;
};

}  // namespace hf::core
