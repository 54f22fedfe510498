/*
 * Creates, opens and saves the editor's maps through MapManager. Saving runs from Save to SaveAs,
 * which has GetWorldData build a checked copy of the document, writes it, and only then updates
 * the editor's state. Opening reads and validates the file before LoadMap replaces the document,
 * so a file that is refused leaves the current map alone. NewMap, Open and SaveAs each set the
 * shared file name, mark the history as saved and then raise onMapFileChanged.
 */
#include "game/editor/files/MapFileManager.h"

#include <ctime>
#include <exception>
#include <set>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"

#include "game/editor/MapManager.h"
#include "game/editor/files/RecoveryStore.h"

namespace hf::editor {

// Static, so one subscription hears every manager. The string is the file name without folder or
// extension, and empty for a new map.
Event<const mapdata::MapInfo&, const std::string&> MapFileManager::onMapFileChanged;

namespace {

constexpr std::size_t SHORT_NAME = 3;
constexpr std::size_t MAX_NAME = 20;

bool NeedsSprite(const mapdata::Entity& e, const EditorCatalogue& catalogue) {
    // A decal without a sprite name shows its template's sprite; a tile has none of its own.
    return catalogue.Describe(e.objectName.value_or("")).kind == EntityKind::FloorTile;
}

}  // namespace

MapFileManager::MapFileManager(MapManager& maps, std::filesystem::path dataFolder)
    : maps_(maps), dataFolder_(std::move(dataFolder)) {}

std::filesystem::path MapFileManager::PathOf(const std::string& fileName) const {
    return EditorFolder() / (fileName + EXTENSION);
}

std::string MapFileManager::Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The date takes 10 characters and a terminator, so 16 are enough.
    char text[16];
    std::strftime(text, sizeof text, "%m/%d/%Y", &local);
    return text;
}

void MapFileManager::NewMap(bool dropRecovery) {
    if (dropRecovery && recovery)
        recovery->Discard();
    MapManager::mapFileName = "";
    mapdata::MapInfo info;
    info.mapName = "";
    info.description = "";
    info.maxGenerators = 0;
    info.version = "0.1";
    maps_.mapInfo() = info;
    maps_.ResetMap(3);
    // A new map opens on its ground floor.
    maps_.SelectFloor(0);
    // Comes after the reset and the floor selection, so that listeners of the event below find a
    // map without unsaved changes.
    maps_.history.MarkSaved();
    onMapFileChanged.Invoke(maps_.mapInfo(), "");
}

std::optional<mapdata::World> MapFileManager::GetWorldData() const {
    mapdata::World world = maps_.document().ToWorld();
    for (const mapdata::Floor& f : world.worldData) {
        for (const mapdata::Entity& e : f.props) {
            // One floor tile without a sprite stops the whole save; the log names the object and
            // its ID so that it can be found.
            if (NeedsSprite(e, maps_.catalogue) && e.resID.value_or("").empty()) {
                Log::Error("MISSING SPRITE IN: " + e.objectName.value_or("") + " #" +
                           std::to_string(e.id));
                return std::nullopt;
            }
        }
    }
    world.mapInfo.jsonAPIVersion = 1;
    world.mapInfo.mapFileType = mapdata::MapInfo::MapFileType::Local;
    // The date is set on the copy only; SaveAs carries it into the document once the file is
    // written.
    if (maps_.history.IsDirty() || !maps_.IsMapSaved())
        world.mapInfo.dateUpdated = Today();
    return world;
}

CommandStatus MapFileManager::Save(const std::string& fn) {
    const std::filesystem::path path = PathOf(fn);
    CommandStatus status = SaveAs(path);
    if (status.isSuccess)
        Log::Info("SAVED: " + path.string());
    return status;
}

CommandStatus MapFileManager::SaveAs(const std::filesystem::path& fn) {
    const std::string baseName = fn.stem().string();
    std::optional<mapdata::World> world = GetWorldData();
    if (!world)
        return CommandStatus::Failure("Saving failed: a tile has no sprite.");
    std::string name = world->mapInfo.mapName.value_or("");
    const bool named = !name.empty();
    // An unnamed map is named after its file. Up to 3 characters get a suffix, so "abc" becomes
    // "abc-map", and a 25-character name is cut to its first 20. A name already given is kept at
    // any length.
    if (!named) {
        name = baseName;
        if (name.size() <= SHORT_NAME)
            name += "-map";
        if (name.size() > MAX_NAME)
            name = name.substr(0, MAX_NAME);
        world->mapInfo.mapName = name;
    }
    // A failed write returns before the document, the history or the recovery data is touched, so
    // the save can be tried again.
    try {
        WriteFileAtomic(fn, mapdata::World::Write(*world));
    } catch (const std::exception& e) {
        Log::Error(std::string("SAVE FAILED: ") + e.what());
        return CommandStatus::Failure(std::string("Saving failed: ") + e.what());
    }
    // The document now is what the file holds.
    maps_.mapInfo().mapName = world->mapInfo.mapName;
    maps_.mapInfo().dateUpdated = world->mapInfo.dateUpdated;
    MapManager::mapFileName = baseName;
    maps_.history.MarkSaved();
    if (recovery)
        recovery->Discard();
    onMapFileChanged.Invoke(maps_.mapInfo(), baseName);
    return CommandStatus::Success();
}

// Returns a message for the first problem found, or "" when there is none. The floor numbers are
// all collected before the spawn points are checked against them: with floors 0 and 2, a spawn
// point on floor 1 is refused.
std::string MapFileManager::Validate(const mapdata::World& world) {
    if (world.worldData.size() > static_cast<std::size_t>(MapManager::MAX_FLOOR_COUNT))
        return "Maximum amount of floors reached.";
    std::set<int> numbers;
    for (const mapdata::Floor& f : world.worldData) {
        if (f.width < 1 || f.width > MapManager::MAX_MAP_WIDTH || f.height < 1 ||
            f.height > MapManager::MAX_MAP_HEIGHT)
            return "Invalid map size.";
        if (!numbers.insert(f.index).second)
            return "A floor with Floor No " + std::to_string(f.index) + " already exists.";
    }
    for (const auto& sp : world.playerSpawnPoints) {
        if (!numbers.count(sp.floor))
            return "Spawn point on floor " + std::to_string(sp.floor) +
                   ", which is not in the map.";
    }
    for (const auto& sp : world.enemySpawnPoints) {
        if (!numbers.count(sp.floor))
            return "Spawn point on floor " + std::to_string(sp.floor) +
                   ", which is not in the map.";
    }
    return "";
}

CommandStatus MapFileManager::Open(const std::filesystem::path& fn, bool dropRecovery) {
    mapdata::World world;
    try {
        world = mapdata::World::Read(ReadFileOrThrow(fn));
        const std::string invalid = Validate(world);
        // Thrown so that a refused map takes the same path as a file that cannot be read.
        if (!invalid.empty())
            throw std::runtime_error(invalid);
    } catch (const std::exception& e) {
        Log::Error(std::string("OPEN FAILED: ") + e.what());
        return CommandStatus::Failure(std::string("Opening failed: ") + e.what());
    }
    LoadMap(world);
    // An opened map shows its ground floor first.
    maps_.SelectFloor(0);
    MapManager::mapFileName = fn.stem().string();
    maps_.history.MarkSaved();
    // Reached only after a successful load; a failed open keeps the recovery data.
    if (dropRecovery && recovery)
        recovery->Discard();
    onMapFileChanged.Invoke(maps_.mapInfo(), MapManager::mapFileName);
    return CommandStatus::Success();
}

// A repeated ID is logged but does not stop the load. `seen` spans all floors, so the same ID on
// two floors counts as repeated; spawn point IDs are not compared.
void MapFileManager::LoadMap(const mapdata::World& world) {
    std::set<int> seen;
    for (const mapdata::Floor& f : world.worldData) {
        for (const mapdata::Entity& e : f.props) {
            if (!seen.insert(e.id).second)
                Log::Warning("DUPLICATE ID: " + std::to_string(e.id));
        }
    }
    maps_.SetDocument(MapDocument::FromWorld(world));
}

}  // namespace hf::editor
