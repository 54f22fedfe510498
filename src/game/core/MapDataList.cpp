/*
 * Builds and searches the in-memory list of maps. LoadDefaultMaps reads built-in texts from a
 * folder, ScanDetails parses whatever is in defaultMaps, and every map enters through AddMap,
 * which completes its MapInfo and stores it together with the World that owns it. The searches
 * walk the list from the front, so among duplicates the earliest added wins. The entry pointers
 * they return point into the vector and must not be kept across AddMap, ScanDetails or Clear.
 */
#include "game/core/MapDataList.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Assets.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"

#include "game/mapdata/MapError.h"

namespace hf::core {

using mapdata::MapInfo;
using mapdata::World;

void MapDataList::ScanDetails() {
    allMaps_.clear();
    std::string names = "MAPS:\n";
    bool first = true;
    for (const DefaultMap& asset : defaultMaps) {
        std::shared_ptr<World> world;
        try {
            world = std::make_shared<World>(World::Read(asset.text));
        } catch (mapdata::MapReadError& e) {
            // The exception is caught by reference and rethrown with a bare throw, so the caller
            // gets the same object with the map's name added.
            e.PrefixReason("built-in map '" + asset.name + "': ");
            throw;
        }
        AddMap(asset.name, std::move(world), asset.text, MapInfo::MapFileType::Default, "");
        if (!first)
            names += "\n";
        names += asset.name;
        first = false;
    }
    Log::Info(names);
}

void MapDataList::AddMap(std::string_view mapID, std::shared_ptr<World> contents,
                         std::string_view rawText, MapInfo::MapFileType mapFileType,
                         std::string fileName) {
    if (!contents)
        throw std::invalid_argument("AddMap needs a map");
    // Refers into the World on the heap, so it stays valid when the shared_ptr is moved into the
    // entry below.
    MapInfo& info = contents->mapInfo;
    info.mapFileType = mapFileType;
    // A built-in map takes its asset name even if its text holds another id. An editor or
    // downloaded map keeps its own id and gets the given one only when it has none.
    if (mapFileType == MapInfo::MapFileType::Default || !info.mapID || info.mapID->empty())
        info.mapID = std::string(mapID);
    info.fileName = std::move(fileName);
    // Computed from the raw text, so the id and file name set above do not affect it; files with
    // identical text share a hash.
    info.hash = World::CalculateHash(rawText);
    Log::Info("ADDED MAP: '" + info.mapName.value_or("") + ": " + info.mapID.value_or("") + "' [" +
              info.hash.value_or("") + "]");
    allMaps_.push_back(MapEntry{&info, std::move(contents)});
}

const MapEntry* MapDataList::FindByID(std::string_view id) const {
    for (const auto& e : allMaps_)
        if (e.mapInfo->mapID && EqualsIgnoreCase(*e.mapInfo->mapID, id))
            return &e;
    return nullptr;
}

const MapEntry* MapDataList::FindByHash(std::string_view hash) const {
    for (const auto& e : allMaps_)
        if (e.mapInfo->hash && *e.mapInfo->hash == hash)
            return &e;
    return nullptr;
}

const MapEntry* MapDataList::FindByFileName(std::string_view fileName) const {
    for (const auto& e : allMaps_)
        if (e.mapInfo->fileName && *e.mapInfo->fileName == fileName)
            return &e;
    return nullptr;
}

const MapEntry* MapDataList::Find(const MapInfo* key) const {
    // Compares addresses, so a copy of a MapInfo with equal contents is not found.
    for (const auto& e : allMaps_)
        if (e.mapInfo == key)
            return &e;
    return nullptr;
}

std::vector<DefaultMap> MapDataList::LoadDefaultMaps(const std::filesystem::path& folder) {
    std::vector<DefaultMap> maps;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return maps;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            files.push_back(entry.path());
    }
    // Compares whole file names, extension included: "a-b.json" comes before "a.json" because '-'
    // sorts before '.'.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string text = ReadFileOrThrow(file);
        // A text asset's text does not include a byte-order mark.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        // The stem becomes the map's id in ScanDetails: "forest.json" gives "forest".
        maps.push_back({file.stem().string(), std::move(text)});
    }
    return maps;
}

std::filesystem::path MapDataList::DefaultMapsFolder() {
    return Assets::Resolve("maps");
}

}  // namespace hf::core
