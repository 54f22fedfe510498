// The head-up display of a match and its screens: the HUD window ("hud") with its two layouts
// (desktop and touch, each for a survivor and for the monster), the death screen
// ("deathscreen"), the end screen ("endscreen", over the others), the note reader ("note") and
// the pause menu ("pause"). The HUD only reads state and raises input: actions go through the
// input layer's events or the local character's senders.
#pragma once

#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

#include "game/ui/WindowBase.h"
#include "game/ui/hud/HUDViews.h"

namespace hf {
class GameObject;
class Input;
}  // namespace hf
namespace hf::network {
class ChatView;
}

namespace hf::ui::hud {

class HUDWindow : public WindowBase {
public:
    // The touch layout on a desktop (a development and test switch); phones always use it.
    bool useMobileLayout = false;
    // Layout in use: touch (else desktop), monster (else survivor).
    bool mobileLayout = false;
    bool enemyLayout = false;
    // Before the start: the room's name (online) and the start button (master client).
    bool roomNameShown = false;
    std::string roomName;
    bool startGameButtonShown = false;
    // Seconds left of the red flash of a hit.
    float bloodEffect = 0.0f;
    // The world has loaded (movement is accepted only then).
    bool worldLoaded = false;

    Healthbar healthbar;
    GeneratorView generatorView;
    InteractButton interactButton;
    HoldButton holdButton;
    FlashlightButton flashlightButton;
    SneakButton sneakButton;
    InventoryPanel inventoryPanel;
    GameMessage gameMessage;
    // The chat of a multiplayer match (on the HUD's object; off in single player).
    Ref<network::ChatView> chatView;
    // Keys and pointer (null: the input manager's source).
    const Input* input = nullptr;

    HUDWindow() { windowName = "hud"; }

    void Initialize() override;
    void Dispose() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // The start button: RPCStartSession of the local character.
    void StartButton();
    // Raises the input layer's attack.
    static void AttackButton();
    void ShowStartGameButton();
    void RefreshLayout(PlayerCharacter* p);
    void ShowDeathScreen(PlayerCharacter* p);
    void ShowEndScreen(bool finishedObjective);
    // Opens the pause menu.
    void Pause();
    // Opens the minimap ("minimap"), which returns here.
    void OpenMinimap();
    // True when this peer is offline (single player, play test).
    static bool Offline();
    // True when this peer is the master client.
    static bool IsMaster();
    // True when the match has started.
    static bool Started();
    // Touch layout in effect (phones, or useMobileLayout).
    bool UseTouchLayout() const;

    // The keys of the desktop layout: one frame against `in`.
    void ReadKeys(const Input& in);
    // Advances the views by dt seconds (the per-frame part without drawing).
    void Tick(float dt);

protected:
    void DrawWindow() override;

private:
    void DrawTop(float scale);
    void DrawPrompts(float scale);
    void DrawToggles(float scale);
    void DrawInventory(float scale);
    void DrawTouchControls(float scale);
    void DrawChat(float scale);
    void DrawMultiplayerPanel(float scale);
    void DrawMessage(float scale);
    void UpdateMovementGate();

    SubscriptionSet subs_;
    // The touch stick: the finger that drives it, -1 when none.
    long long stickFinger_ = -1;
    bool holdPointer_ = false;
    // The generators' panel's width in the last frame.
    float generatorPanelWidth_ = 0.0f;
};

// Shown when the local player dies or escapes: the status, spectate (online) and quit.
class DeathScreen : public WindowBase {
public:
    DeathScreen() { windowName = "deathscreen"; }
    bool spectateShown = false;
    bool deadOverlay = false;
    bool endOverlay = false;
    std::string status;
    void Show() override;
    void Refresh();
    // Starts watching the living others (the spectator view).
    static void Spectate();

protected:
    void DrawWindow() override;
};

// Over the other windows at the end of the match: won or lost, retry (master) and quit.
class EndScreen : public WindowBase {
public:
    EndScreen() { windowName = "endscreen"; }
    bool won = false;
    std::string endScreenText;
    void Show(bool win);

protected:
    void DrawWindow() override;
};

// A note's text; closing returns to the HUD.
class NoteScreen : public WindowBase {
public:
    NoteScreen() { windowName = "note"; }
    std::string noteText;
    void Initialize() override;
    void Dispose() override { subs_.Clear(); }
    void ShowNote(const std::string& text);
    void Show() override;
    void Update() override;

protected:
    void DrawWindow() override;

private:
    SubscriptionSet subs_;
    bool scrollTop_ = false;
    // The frame it was shown in: the key that opened it does not close it.
    long long shownFrame_ = -1;
};

// Esc: resume returns to the HUD, exit leaves the room. The match goes on meanwhile (a room's
// match never pauses); the character only stops taking input.
class PauseMenu : public WindowBase {
public:
    PauseMenu() { windowName = "pause"; }
    void Show() override;
    void Update() override;
    void Resume();
    static void Exit();

protected:
    void DrawWindow() override;

private:
    long long shownFrame_ = -1;
};

// Creates the HUD's window manager and windows under `root` (defaultWindow "hud").
WindowManager& BuildHUDWindows(GameObject& root);

}  // namespace hf::ui::hud
