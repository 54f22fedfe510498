/*
 * Finds the world data for the chosen map by asking the installed activeMapList for its entries on
 * every call.
 */
#include "game/session/SessionOptions.h"

#include "engine/core/Log.h"
#include "engine/core/Strings.h"

namespace hf::session {

std::function<std::vector<MapListEntry>()> SessionOptions::activeMapList;

const mapdata::World* SessionOptions::mapFileWorldData() const {
    const std::string id = mapInfo.mapID.value_or("");
    Log::Info(id);
    if (!activeMapList)
        return nullptr;
    for (const MapListEntry& entry : activeMapList()) {
        // Entries lacking either pointer are passed over, so a later entry with the same id can
        // still match.
        if (!entry.mapInfo || !entry.world)
            continue;
        if (entry.mapInfo->mapID && EqualsIgnoreCase(*entry.mapInfo->mapID, id))
            return entry.world;
    }
    return nullptr;
}

}  // namespace hf::session
