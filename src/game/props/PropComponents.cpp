/*
 * Gathers the registration of the prop types in one call, running the interaction framework's own
 * registration first and then the Register of each concrete prop.
 */
#include "game/props/PropComponents.h"

#include "game/interaction/Executable.h"
#include "game/items/ItemObjectBase.h"
#include "game/props/Door.h"
#include "game/props/DoorInteractionTrigger.h"
#include "game/props/ExitDoor.h"
#include "game/props/Generator.h"
#include "game/props/HidingSpot.h"
#include "game/props/Note.h"
#include "game/props/Switch.h"
#include "game/props/TestObject.h"
#include "game/props/TriggerArea.h"
#include "game/props/Vaultable.h"
#include "game/props/Vent.h"

namespace hf::props {

// A new prop class needs its call added here, since defining a static Register does not run it.
void RegisterPropComponents() {
    interaction::RegisterInteractionComponents();
    Door::Register();
    ExitDoor::Register();
    Generator::Register();
    Note::Register();
    Vent::Register();
    TriggerArea::Register();
    Switch::Register();
    HidingSpot::Register();
    Vaultable::Register();
    DoorInteractionTrigger::Register();
    TestObject::Register();
}

}  // namespace hf::props
