#include "game/props/Vaultable.h"

#include "game/props/PropFields.h"

namespace hf::props {

void Vaultable::Register() {
    Reflect<Vaultable> r("Vaultable");
    interaction::InteractiveFields(r).Field("vaultTime", &Vaultable::vaultTime).Register();
}

}  // namespace hf::props
