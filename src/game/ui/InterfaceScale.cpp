#include "game/ui/InterfaceScale.h"

#include "engine/ui/UiSystem.h"

#include "game/core/GameSettings.h"

namespace hf::ui {

float InterfaceScale::ScaleOf(int setting) {
    if (setting == core::GameSettings::AUTO_SCALE)
        return UiSystem::AUTO_SCALE;
    return static_cast<float>(setting) / 100.0f;
}

void InterfaceScale::Apply() {
    if (UiSystem* ui = UiSystem::Current())
        ui->SetScale(ScaleOf(core::GameSettings::currentSettings.interfaceScale));
}

void InterfaceScale::Awake() {
    Apply();
    sub_ = core::GameSettings::onSettingsChanged.Subscribe([] { Apply(); });
}

}  // namespace hf::ui
