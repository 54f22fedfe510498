#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Md5.h"

#include "game/mapdata/MapRecords.h"
#include "game/mapdata/internal/AsciiText.h"

namespace hf::mapdata {

std::optional<std::string> World::CalculateHash(std::string_view mapData) {
    try {
        // Every UTF-16 code unit above 127 becomes one "?" before digesting.
        return Md5HexUpper(internal::EncodeAsciiFast(mapData));
    } catch (const std::exception& e) {
        Log::Error(e.what());
        return std::nullopt;
    }
}

}  // namespace hf::mapdata
