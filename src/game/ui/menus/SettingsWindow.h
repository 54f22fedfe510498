// The settings window (volumes, the extra touch stick, the key bindings, the language, the
// colour-blind-safe palette, the sound captions, the interface scale, social links) and the
// in-match waiting room panel; BuildMenuWindows puts every menu window under one root.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/input/Key.h"

#include "game/core/GameSettings.h"
#include "game/ui/WindowBase.h"

namespace hf {
class GameObject;
}

namespace hf::ui::menus {

class SettingsWindow : public WindowBase {
public:
    SettingsWindow() { windowName = "settings"; }
    // The tab shown: 0 sound, 1 controls, 2 language, 3 accessibility.
    int currentIndex = 0;

    void Show() override;
    // Each stores the value in the settings record and saves at once.
    void SetSfxVolume(float v);
    void SetAmbientVolume(float v);
    void SetAdditionalJoystick(bool on);
    void SetColourBlindPalette(bool on);
    void SetSoundCues(bool on);
    // The interface's size in percent (clamped to the offered range), or AUTO_SCALE.
    void SetInterfaceScale(int percent);
    // Makes the language `code` current and stores name|code.
    void SetLanguage(const std::string& code);
    // The selector's entry: the code of the stored language ("" when the stored form is not
    // name|code or a known code).
    static std::string SelectedLanguage();

    // The action waiting for a key press (KeyAction::Count: none).
    core::KeyAction rebinding = core::KeyAction::Count;
    // What the last rebinding did ("" after a plain rebinding or a cancel).
    std::string rebindMessage;
    // Waits for the next key press for `action`.
    void BeginRebind(core::KeyAction action);
    // The key pressed while waiting: CANCEL_KEY cancels; any other key is bound to the waiting
    // action (swapped with the action that had it, or refused with a message) and saved.
    void PressKey(Key key);
    // Every binding back to its default, saved.
    void ResetKeys();

protected:
    void DrawWindow() override;
};

// While the room's match has not started, lists who is in the room (multiplayer only).
class WaitingRoomPanel : public Component {
public:
    void LateUpdate() override;
    // True when the panel has something to show (in an online room before the start).
    static bool Visible();
};

// Creates the menu scene's windows under `root` (which gets the window manager, the main menu
// manager and the dialogs) and returns the window manager.
WindowManager& BuildMenuWindows(GameObject& root);

}  // namespace hf::ui::menus
