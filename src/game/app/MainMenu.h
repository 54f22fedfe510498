// The main menu of "MenuScene" and the small in-match menu of "GameScene".
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace hf::app {

class GameApp;

// Title, player name, room name, and the buttons Play alone, Host, Join and Quit.
class MainMenu : public Component {
public:
    // The game the buttons act on (not owned).
    GameApp* game = nullptr;

    void Start() override;
    void Update() override;

    // The room name typed in the menu.
    std::string roomName = "hollowfen";
    // The player name typed in the menu.
    std::string playerName;
    // Text under the buttons: what is happening or what went wrong.
    std::string status;

private:
    void Draw();
};

// Escape opens a small window to leave the match; the loading progress is shown while the
// world loads.
class GameMenu : public Component {
public:
    GameApp* game = nullptr;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool open_ = false;
    int progress_ = -1;  // loading percentage; -1 once loaded or before the start
    SubscriptionSet subs_;
};

}  // namespace hf::app
