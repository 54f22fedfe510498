// A vent that leads to another vent.
#pragma once

#include "game/interaction/Executable.h"
#include "game/interaction/Interfaces.h"

namespace hf::props {

class Vent : public interaction::InteractiveObjectBase, public interaction::IMapDataReceiver {
public:
    // Id of the vent it leads to; 0 for none.
    int targetID = 0;

    Vent() { objectType = interaction::InteractiveObjectType::Other; }
    // Takes a VentData record: the linked vent's id.
    bool ApplyMapData(const mapdata::ObjectData& data) override;

    // Registers "Vent".
    static void Register();
};

}  // namespace hf::props
