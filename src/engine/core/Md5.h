// MD5 digests (RFC 1321) via OpenSSL.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hf {

using Md5Digest = std::array<std::uint8_t, 16>;

// MD5 of the bytes. Throws std::runtime_error if the crypto library fails.
Md5Digest Md5(std::string_view bytes);
// Bytes as upper-case hexadecimal, two digits per byte, no separators.
std::string HexUpper(const std::uint8_t* data, std::size_t size);
// MD5 of the bytes as 32 upper-case hexadecimal digits.
std::string Md5HexUpper(std::string_view bytes);

}  // namespace hf
