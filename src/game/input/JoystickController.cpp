/*
 * Switches the stick objects on or off from the platform and the additionalJoystick setting, once
 * on enabling and again whenever the settings change.
 */
#include "game/input/JoystickController.h"

#include "engine/core/GameObject.h"

#include "game/core/GameSettings.h"
#include "game/input/InputManager.h"
#include "game/input/JoystickScript.h"

namespace hf::core {

JoystickController::JoystickController() : isMobile(IsMobilePlatform()) {}

bool JoystickController::IsStickShown(bool movementOnly, bool isMobile, bool additionalJoystick) {
    // A movement stick ignores additionalJoystick; off mobile, both kinds stay hidden.
    return isMobile && (movementOnly || additionalJoystick);
}

void JoystickController::Refresh() {
    bool additional = GameSettings::currentSettings.additionalJoystick;
    for (const Ref<JoystickScript>& ref : joysticks) {
        JoystickScript* stick = ref.Get();
        if (!stick)
            continue;
        stick->gameObject().SetActive(IsStickShown(stick->movementOnly, isMobile, additional));
    }
}

void JoystickController::OnEnable() {
    // The callback captures this, so the subscription is dropped in OnDisable. The direct Refresh
    // catches changes made while disabled.
    settingsChanged_ = GameSettings::onSettingsChanged.Subscribe([this] { Refresh(); });
    Refresh();
}

void JoystickController::OnDisable() {
    settingsChanged_.Reset();
}

}  // namespace hf::core
