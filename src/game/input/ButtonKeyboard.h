// Desktop key binding of an on-screen button: a key press clicks it, or holding the key holds
// the hold button.
#pragma once

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/input/Key.h"

namespace hf {
class Input;
}

namespace hf::core {

class ButtonKeyboard : public Component {
public:
    // Clicks the button above this binding; set by the HUD (empty: no button).
    std::function<void()> button;
    // Holds (true) or releases (false) the hold button above this binding; set by the HUD.
    std::function<void(bool held)> holdButton;
    // Makes the hold button forget a click it completed while held; set by the HUD.
    std::function<void()> holdButtonForget;
    // The key.
    Key keyCode = Key::None;
    // Label shown on the button: "0" to "9" for digit keys, else the key's name.
    std::string hotkeyText;
    // true: the key holds the hold button; false: a key press clicks the button.
    bool hold = false;
    // Whether this device is a phone (the binding then removes itself).
    bool isMobile;

    ButtonKeyboard();

    // On phones removes itself; otherwise labels the key.
    void Start() override;
    // Reads the key from the application's input (InputManager::inputSource).
    void Update() override;
    // One frame of the binding against `input`.
    void Tick(const Input& input);
    // Rebinds to key k and relabels.
    void Refresh(Key k);

private:
    // The hold button is held by this key.
    bool holding_ = false;
};

}  // namespace hf::core
