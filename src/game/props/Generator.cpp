#include "game/props/Generator.h"

#include "game/props/PropFields.h"

namespace hf::props {

void Generator::Complete() {
    if (isRepaired)
        return;
    isRepaired = true;
    SetInteractable(false);
    onComplete.Invoke();
}

void Generator::Register() {
    Reflect<Generator> r("Generator");
    interaction::InteractiveFields(r)
        .Field("repairProgress", &Generator::repairProgress)
        .Field("repairStep", &Generator::repairStep)
        .Field("progressValue", &Generator::progressValue)
        .Field("isRepaired", &Generator::isRepaired)
        .Register();
}

}  // namespace hf::props
