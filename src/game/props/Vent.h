// A vent that leads to a linked vent, on any floor: the user arrives at the same offset from the
// target as it stood from the entry, mirrored through the vents.
#pragma once

#include "game/interaction/Executable.h"
#include "game/interaction/Interfaces.h"

namespace hf::props {

using interaction::IInteractor;

class Vent : public interaction::InteractiveObjectBase, public interaction::IMapDataReceiver {
public:
    // Map id of the linked vent; 0 for none.
    int targetID = 0;

    Vent() { objectType = interaction::InteractiveObjectType::Other; }
    // The "Interact" action: on the user's own peer moves it to the target's floor and
    // position + (this vent - the user); false on other peers or without a target.
    bool Interact(IInteractor* p);
    // Takes a VentData record: the linked vent's id.
    bool ApplyMapData(const mapdata::ObjectData& data) override;

    // Registers "Vent".
    static void Register();

protected:
    void BuildActions() override;
};

}  // namespace hf::props
