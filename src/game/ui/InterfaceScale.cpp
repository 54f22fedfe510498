/*
 * Turns the player's scale setting into the interface's scale, reapplied on each settings change
 * while a component lives.
 */
#include "game/ui/InterfaceScale.h"

#include "engine/ui/UiSystem.h"

#include "game/core/GameSettings.h"

namespace hf::ui {

float InterfaceScale::ScaleOf(int setting) {
    if (setting == core::GameSettings::AUTO_SCALE)
        return UiSystem::AUTO_SCALE;
    // A setting of 125 gives 1.25.
    return static_cast<float>(setting) / 100.0f;
}

void InterfaceScale::Apply() {
    if (UiSystem* ui = UiSystem::Current())
        ui->SetScale(ScaleOf(core::GameSettings::currentSettings.interfaceScale));
}

int InterfaceScale::live_ = 0;

void InterfaceScale::Awake() {
    ++live_;
    Apply();
    sub_ = core::GameSettings::onSettingsChanged.Subscribe([] { Apply(); });
}

void InterfaceScale::OnDestroy() {
    sub_.Reset();
    // Counted so that one component going while another lives leaves the scale in force.
    if (--live_ == 0) {
        if (UiSystem* ui = UiSystem::Current())
            ui->ClearScale();
    }
}

}  // namespace hf::ui
