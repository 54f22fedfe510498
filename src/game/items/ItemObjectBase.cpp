#include "game/items/ItemObjectBase.h"

#include "engine/core/Reflection.h"

#include "game/mapdata/MapRecords.h"

namespace hf::items {

bool ItemObjectBase::ApplyMapData(const mapdata::ObjectData& data) {
    if (data.GetKind() != mapdata::KeyData::KIND)
        return false;
    itemID = static_cast<const mapdata::KeyData&>(data).keyID.value_or("");
    displayName = itemID;
    return true;
}

void ItemObjectBase::Register() {
    Reflect<ItemObjectBase> r("ItemObject");
    interaction::InteractiveFields(r)
        .Field("itemID", &ItemObjectBase::itemID)
        .Field("displayName", &ItemObjectBase::displayName)
        .Field("healAmount", &ItemObjectBase::healAmount)
        .Register();
}

}  // namespace hf::items
