/*
 * Turns the service's region table and room listings into plain records that hold copies of the
 * text. A missing display name or property becomes a fallback value, not an error.
 */
#include "game/network/NetworkTypes.h"

#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/net/NetTypes.h"
#include "engine/net/Regions.h"

namespace hf::network {

NetworkRegionSO NetworkRegionSO::FromTable(const net::RegionTable& table) {
    NetworkRegionSO out;
    for (const net::RegionEntry& e : table.Entries()) {
        // An entry without a display name shows its code, so no row is blank unless both are
        // empty.
        out.regionList.push_back(
            NetworkRegion{e.displayName.empty() ? e.code : e.displayName, e.code});
    }
    return out;
}

NetworkRegionSO NetworkRegionSO::LoadDefault(const std::string& path) {
    std::string warning;
    net::RegionTable table = net::RegionTable::LoadOrDefault(
        path.empty() ? Assets::Resolve("regions.json").string() : path, &warning);
    // A warning is only logged; the table returned with it is still used.
    if (!warning.empty())
        Log::Warning("REGIONS: " + warning);
    return FromTable(table);
}

RoomData RoomData::FromListing(const net::RoomInfo& room) {
    auto text = [&](const char* key) {
        auto it = room.customProperties.find(key);
        // A missing key and a value of another type both give null here, hence "" below.
        const std::string* s =
            it == room.customProperties.end() ? nullptr : std::get_if<std::string>(&it->second);
        return s ? *s : std::string();
    };
    return RoomData(room.name, text("hostName"), text("mapName"), text("mapHash"));
}

std::string NormalizeRegion(std::string_view code) {
    std::string out;
    out.reserve(code.size());
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '/' && i + 1 < code.size() && code[i + 1] == '*') {
            ++i;
            continue;
        }
        out += code[i];
    }
    return ToLower(out);
}

}  // namespace hf::network
