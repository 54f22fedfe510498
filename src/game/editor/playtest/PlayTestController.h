// The play test: the edited map is played at once, without saving, in an offline one-player room
// that carries the whole map; when the game ends the application comes back to the editor, which
// rebuilds the same map (entities, IDs, file name, selected floor, unsaved state). The map under
// test lives in static fields, which is what carries it across the two scene changes; a recovery
// copy is written first, so a crash in the game loses nothing.
#pragma once

#include <functional>
#include <optional>

#include "game/editor/CommandStatus.h"
#include "game/mapdata/MapRecords.h"

namespace hf::editor {

class MapEditorManager;

class PlayTestController {
public:
    // The map under test; set by Run, cleared when the editor has reloaded it or is left.
    static std::optional<mapdata::World> testingWorld;
    // Position in the floor list of the floor selected when the test started.
    static int testingFloor;
    // The map had unsaved changes when the test started.
    static bool testingWorldDirty;

    explicit PlayTestController(MapEditorManager& manager);

    // Starts the game with `world` (the network manager's offline play test unless replaced);
    // false when no game can be started here.
    std::function<bool(const mapdata::World& world)> startGame;

    // The play button: Run(), whose failure is shown as a toast.
    void TestMap();
    CommandStatus Run();
    // Called once when the editor starts: rebuilds the map under test; false when none is
    // pending.
    bool LoadTestWorld();
    // Forgets the map under test.
    static void Cleanup();

private:
    MapEditorManager& manager_;
};

}  // namespace hf::editor
