#include "game/mapdata/internal/AsciiText.h"

#include <cstdint>
#include <cstring>

#include "game/mapdata/internal/JsonCursor.h"

namespace hf::mapdata::internal {

std::string EncodeAsciiFast(std::string_view text) {
    // Never longer than the UTF-8 text: every non-ASCII sequence shrinks or keeps its length.
    std::string out(text.size(), '\0');
    char* dst = out.data();
    const char* src = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Copy runs of ASCII eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, src + i, 8);
            if (word & 0x8080808080808080ull)
                break;
            std::memcpy(dst, src + i, 8);
            dst += 8;
            i += 8;
        }
        while (i < n && static_cast<unsigned char>(src[i]) < 0x80)
            *dst++ = src[i++];
        if (i >= n)
            break;
        std::size_t bad = 1;
        std::size_t len = Utf8SequenceLength(text, i, bad);
        *dst++ = '?';
        if (len == 4)
            *dst++ = '?';
        i += len ? len : bad;
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
    return out;
}

}  // namespace hf::mapdata::internal
