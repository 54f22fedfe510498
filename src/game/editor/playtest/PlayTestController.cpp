/*
 * Starts a play test from the editor and restores the edited document afterwards. Run checks the
 * map, stashes an exact copy with its floor position and unsaved state, and hands the game a
 * separate world; LoadTestWorld later puts the stash back and uses it up. If the game does not
 * start, Cleanup drops the stash.
 */
#include "game/editor/playtest/PlayTestController.h"

#include "engine/core/Log.h"

#include "game/editor/MapEditorManager.h"
#include "game/editor/MapManager.h"
#include "game/editor/files/MapFileManager.h"
#include "game/editor/files/RecoveryStore.h"
#include "game/network/NetworkManager.h"

namespace hf::editor {

// Static, so the stash outlives the controller that filled it and another one can restore it.
std::optional<mapdata::World> PlayTestController::testingWorld;
int PlayTestController::testingFloor = 0;
bool PlayTestController::testingWorldDirty = false;

PlayTestController::PlayTestController(MapEditorManager& manager) : manager_(manager) {
    startGame = [](const mapdata::World& world) {
        network::NetworkManager* net = network::NetworkManager::Main();
        if (!net)
            return false;
        // Set before the world is handed over, so it already holds while TestWorld runs.
        net->playTestWorldSet = true;
        net->TestWorld(world);
        return true;
    };
}

void PlayTestController::TestMap() {
    Run();
}

CommandStatus PlayTestController::Run() {
    if (!manager_.HasPlayerSpawner())
        return CommandStatus::Failure("No player spawners found!");
    std::optional<mapdata::World> world = manager_.mapFileManager().GetWorldData();
    if (!world)
        return CommandStatus::Failure("The map cannot be played: a floor tile has no sprite.");
    if (world->worldData.empty())
        return CommandStatus::Failure("The map cannot be played: it has no floor.");
    // The findings are listed; only what the game cannot start without stops the test.
    manager_.CheckMap();
    MapManager& maps = manager_.mapManager();
    // The editor comes back to the document exactly; the game gets the map as a save writes it.
    mapdata::World exact = maps.document().ToWorld();
    // Written before the game starts, and before the move below empties exact.
    manager_.recovery().Write(exact, MapManager::mapFileName);
    testingWorld = std::move(exact);
    testingFloor = maps.SelectedFloorPosition();
    testingWorldDirty = maps.history.IsDirty();
    // An unset startGame counts as a failed start.
    if (!startGame || !startGame(*world)) {
        Cleanup();
        return CommandStatus::Failure("The play test cannot start here.");
    }
    Log::Info("PLAY TEST: " + world->mapInfo.mapName.value_or(""));
    return CommandStatus::Success();
}

bool PlayTestController::LoadTestWorld() {
    if (!testingWorld)
        return false;
    Log::Info("LOADING TEST WORLD");
    MapManager& maps = manager_.mapManager();
    manager_.mapFileManager().LoadMap(*testingWorld);
    maps.SelectFloor(testingFloor);
    // Comes after LoadMap, so that loading cannot undo the unsaved mark.
    if (testingWorldDirty)
        maps.history.MarkUnsaved();
    MapFileManager::onMapFileChanged.Invoke(maps.mapInfo(), MapManager::mapFileName);
    if (network::NetworkManager* net = network::NetworkManager::Main())
        net->playTestWorldSet = false;
    // Cleared last, since LoadMap reads from it; a second call then returns false.
    testingWorld.reset();
    return true;
}

void PlayTestController::Cleanup() {
    testingWorld.reset();
    testingFloor = 0;
    testingWorldDirty = false;
    if (network::NetworkManager* net = network::NetworkManager::Main())
        net->playTestWorldSet = false;
}

}  // namespace hf::editor
