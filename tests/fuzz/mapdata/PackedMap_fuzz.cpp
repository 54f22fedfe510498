// Feeds arbitrary text to the packed map reader, and the same bytes as a payload. A map that
// reads must pack and read back to the same plain form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/mapdata/MapError.h"
#include "game/mapdata/MapRecords.h"
#include "game/mapdata/PackedMap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hf::mapdata;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        World world = WorldRaw::Read(text);
        std::string plain = World::Write(world);
        World back = WorldRaw::Read(WorldRaw::Write(world));
        if (World::Write(back) != plain)
            std::abort();
    } catch (const MapReadError&) {
    }
    try {
        (void)WorldRawData::Read(text);
    } catch (const MapReadError&) {
    }
    return 0;
}
