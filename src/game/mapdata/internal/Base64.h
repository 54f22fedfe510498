#pragma once
// Standard base64 (RFC 4648, with padding): encoded through OpenSSL, decoded in one pass.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hf::mapdata::internal {

// Encodes bytes as base64 with padding.
std::string Base64Encode(std::string_view bytes);
// Decoded bytes in a buffer that was never filled with anything else (a payload of megabytes is
// written once, not zeroed first).
struct DecodedBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view View() const { return {data.get(), size}; }
};

// Decodes base64 with padding; spaces, tabs and line breaks are ignored unless `allowSpace` is
// false. nullopt when the text is not valid base64.
std::optional<DecodedBytes> Base64DecodeBytes(std::string_view text, bool allowSpace = true);
// The same as a string.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace hf::mapdata::internal
