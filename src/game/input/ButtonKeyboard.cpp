/*
 * Polls one key per frame and turns it into callbacks, each of which may be unset; Tick takes its
 * input as a parameter, so it can run without the shared input source.
 */
#include "game/input/ButtonKeyboard.h"

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"

#include "game/input/InputManager.h"

namespace hf::core {

ButtonKeyboard::ButtonKeyboard() : isMobile(IsMobilePlatform()) {}

void ButtonKeyboard::Start() {
    if (isMobile) {
        Destroy(*this);
        return;
    }
    Refresh(keyCode);
}

void ButtonKeyboard::Refresh(Key k) {
    keyCode = k;
    hotkeyText = KeyName(k);
}

void ButtonKeyboard::Tick(const Input& input) {
    if (keyCode == Key::None)
        return;
    if (hold) {
        // The hold is repeated on every frame while the key is down. Release is sent once,
        // followed by the forget call.
        if (input.GetKey(keyCode)) {
            holding_ = true;
            if (holdButton)
                holdButton(true);
        } else if (holding_ || input.GetKeyUp(keyCode)) {
            holding_ = false;
            if (holdButton)
                holdButton(false);
            if (holdButtonForget)
                holdButtonForget();
        }
    } else if (input.GetKeyDown(keyCode)) {
        if (button)
            button();
    }
}

void ButtonKeyboard::Update() {
    if (InputManager::inputSource)
        Tick(*InputManager::inputSource);
}

}  // namespace hf::core
