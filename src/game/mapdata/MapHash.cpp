#include <exception>
#include <string>

#include <openssl/evp.h>
#include <spdlog/spdlog.h>

#include "game/mapdata/MapRecords.h"
#include "game/mapdata/internal/JsonCursor.h"

namespace hf::mapdata {
namespace {

// The text's bytes as the ASCII encoder gives them: each UTF-16 code unit above 127 becomes one
// "?", so a character outside the Basic Multilingual Plane counts twice and each ill-formed
// sequence (one replacement character) once.
std::string AsciiBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::size_t bad = 1;
        std::size_t len = internal::Utf8SequenceLength(text, i, bad);
        if (len == 4) {
            out.append("??");
            i += 4;
        } else {
            out.push_back('?');
            i += len ? len : bad;
        }
    }
    return out;
}

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(HEX[digest[i] >> 4]);
        out.push_back(HEX[digest[i] & 0xF]);
    }
    return out;
}

}  // namespace

std::optional<std::string> World::CalculateHash(std::string_view mapData) {
    try {
        return Md5Hex(AsciiBytes(mapData));
    } catch (const std::exception& e) {
        spdlog::error("{}", e.what());
        return std::nullopt;
    }
}

}  // namespace hf::mapdata
