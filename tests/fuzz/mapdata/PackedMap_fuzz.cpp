// Feeds arbitrary text to the packed map reader, and the same bytes as a payload. A map that
// reads must pack and read back to the same plain form; the base64 decoder must agree with
// OpenSSL's on every text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/evp.h>

#include "game/mapdata/MapError.h"
#include "game/mapdata/MapRecords.h"
#include "game/mapdata/PackedMap.h"
#include "game/mapdata/internal/Base64.h"

namespace {

// Decodes as the map reader's rules say, through OpenSSL: white space dropped, the length a
// multiple of four, at most two '=' and only at the end, everything else from the alphabet.
std::optional<std::string> ReferenceDecode(std::string_view text) {
    std::string clean;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            clean.push_back(c);
    if (clean.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    while (padding < clean.size() && padding < 2 && clean[clean.size() - 1 - padding] == '=')
        ++padding;
    for (std::size_t i = 0; i + padding < clean.size(); ++i) {
        char c = clean[i];
        bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!alphabet)
            return std::nullopt;
    }
    if (clean.empty())
        return std::string();
    std::string out(clean.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(clean.data()),
                            static_cast<int>(clean.size()));
    if (n < 0)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hf::mapdata;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (hf::mapdata::internal::Base64Decode(text) != ReferenceDecode(text))
        std::abort();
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
