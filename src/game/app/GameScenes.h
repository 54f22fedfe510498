// The contents of the scenes of the client's flow and the persistent message dialog.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

#include "game/mapdata/MapRecords.h"

namespace hf::app {

class GameApp;

// "MenuScene": the menu windows, the connection error listener and the busy panel.
void BuildMenuScene(GameApp& game);
// "GameScene": the camera manager, lighting and its light rule, input, the HUD windows, the
// world manager with its spawner and the world loader, which loads the joined room's map as
// soon as it wakes.
void BuildGameScene(GameApp& game);
// "MapEditorScene": the map editor over the data folder's "map-editor" maps.
void BuildMapEditorScene(GameApp& game);
// Shows text in the persistent message dialog (and as a toast when `toast`).
void ShowMessageDialog(GameApp& game, const std::string& text, bool toast);
// Copies the info of the listed map whose id equals mapID ignoring case (the first listed map
// when mapID is "") into info; returns "" or why there is none.
std::string PickMap(const std::string& mapID, mapdata::MapInfo& info);

}  // namespace hf::app
