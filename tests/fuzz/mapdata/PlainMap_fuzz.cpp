// Feeds arbitrary text to the plain map reader. A text that reads must write a plain form that
// reads back to the very same plain form; the hash's ASCII encoding must match the engine's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/Encoding.h"

#include "game/mapdata/MapError.h"
#include "game/mapdata/MapRecords.h"
#include "game/mapdata/internal/AsciiText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hf::mapdata;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (internal::EncodeAsciiFast(text) != hf::EncodeAscii(text))
        std::abort();
    try {
        World world = World::Read(text);
        std::string once = World::Write(world);
        World again = World::Read(once);
        if (World::Write(again) != once)
            std::abort();
        (void)MapInfo::FromString(world.mapInfo.ToString());
    } catch (const MapReadError&) {
    }
    try {
        (void)MapInfo::FromString(text);
    } catch (const MapReadError&) {
    }
    return 0;
}
