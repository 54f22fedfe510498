#include "game/props/Door.h"

#include "engine/core/Reflection.h"
#include "engine/render/SpriteRenderer.h"

#include "game/mapdata/MapRecords.h"
#include "game/props/PropFields.h"

namespace hf::props {

bool Door::ApplyMapData(const mapdata::ObjectData& data) {
    if (data.GetKind() != mapdata::DoorData::KIND)
        return false;
    const auto& d = static_cast<const mapdata::DoorData&>(data);
    keyName = d.keyName.value_or("");
    keyID = d.keyID.value_or("");
    isLocked = !keyID.empty();
    return true;
}

void Door::Register() {
    RegisterDoorFields<Door>("Door");
}

}  // namespace hf::props
