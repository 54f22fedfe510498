/*
 * Registers the hiding spot for reflection, adding its occupied flag to the shared interactive
 * fields.
 */
#include "game/props/HidingSpot.h"

#include "game/props/PropFields.h"

namespace hf::props {

void HidingSpot::Register() {
    Reflect<HidingSpot> r("HidingSpot");
    interaction::InteractiveFields(r).Field("occupied", &HidingSpot::occupied).Register();
}

}  // namespace hf::props
