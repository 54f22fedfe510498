// Shows the HUD's touch sticks on phones only, the aiming stick only when it is switched on.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf::core {

class JoystickScript;

class JoystickController : public Component {
public:
    // The sticks of the HUD (weak: a stick destroyed first is skipped).
    std::vector<Ref<JoystickScript>> joysticks;
    // Whether this device is a phone; from the platform.
    bool isMobile;

    JoystickController();

    // Whether a stick is shown: only on phones, an aiming stick only with additionalJoystick.
    static bool IsStickShown(bool movementOnly, bool isMobile, bool additionalJoystick);
    // Shows or hides every stick for the current settings.
    void Refresh();

    void OnEnable() override;
    void OnDisable() override;

private:
    // Alive while enabled.
    Subscription settingsChanged_;
};

}  // namespace hf::core
