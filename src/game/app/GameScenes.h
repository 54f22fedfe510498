// The contents of the scenes of the client's flow and the persistent message dialog.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Widgets.h"

#include "game/mapdata/MapRecords.h"

namespace hf::app {

class GameApp;

// The OK-only message dialog on the persistent object; drawn in every interface frame.
class MessageDialogView : public Component {
public:
    ui::ModalDialog dialog{"##hf_message"};
    void LateUpdate() override;
};

// Keeps its object (the camera) over the local player.
class FollowLocalPlayer : public Component {
public:
    void LateUpdate() override;
};

// "MenuScene": the main menu, the connection error listener and the busy panel.
void BuildMenuScene(GameApp& game);
// "GameScene": camera, lighting, input, the world manager with its spawner and the world
// loader, which loads the joined room's map as soon as it wakes.
void BuildGameScene(GameApp& game);
// Shows text in the persistent message dialog (and as a toast).
void ShowMessageDialog(GameApp& game, const std::string& text);
// Copies the info of the listed map whose id equals mapID ignoring case (the first listed map
// when mapID is "") into info; returns "" or why there is none.
std::string PickMap(const std::string& mapID, mapdata::MapInfo& info);

}  // namespace hf::app
