#pragma once
// Standard base64 (RFC 4648, with padding): encoded through OpenSSL, decoded in one pass.

#include <optional>
#include <string>
#include <string_view>

namespace hf::mapdata::internal {

// Encodes bytes as base64 with padding.
std::string Base64Encode(std::string_view bytes);
// Decodes base64 with padding; spaces, tabs and line breaks are ignored. nullopt when the text
// is not valid base64.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace hf::mapdata::internal
