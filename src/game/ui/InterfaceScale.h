// The interface's size from the player's "interfaceScale" setting: Auto follows the display
// (1 at 720 pixels high), a percentage fixes it. Applied when the component is made and every
// time the settings are loaded or saved; the interface rebuilds its fonts at the next frame.
// The menus and the HUD carry one; when the last one goes (the map editor, laid out in fixed
// pixels, has none) the interface returns to its own size.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace hf::ui {

class InterfaceScale : public Component {
public:
    // The percentages the settings window offers after Auto.
    static constexpr int CHOICES[] = {75, 100, 125, 150, 175, 200};

    // Gives the current setting to the current interface (nothing without one).
    static void Apply();
    // The interface scale a setting stands for (UiSystem::AUTO_SCALE for Auto).
    static float ScaleOf(int setting);

    void Awake() override;
    void OnDestroy() override;

private:
    Subscription sub_;
    static int live_;
};

}  // namespace hf::ui
