#include "game/props/Vent.h"

#include "game/mapdata/MapRecords.h"
#include "game/props/PropFields.h"

namespace hf::props {

bool Vent::ApplyMapData(const mapdata::ObjectData& data) {
    if (data.GetKind() != mapdata::VentData::KIND)
        return false;
    targetID = static_cast<const mapdata::VentData&>(data).targetID;
    return true;
}

void Vent::Register() {
    Reflect<Vent> r("Vent");
    interaction::InteractiveFields(r).Field("targetID", &Vent::targetID).Register();
}

}  // namespace hf::props
