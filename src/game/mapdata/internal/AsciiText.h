#pragma once
// The ASCII encoding of the map hash, in one pass over the UTF-8 bytes.

#include <string>
#include <string_view>

namespace hf::mapdata::internal {

// The bytes an ASCII encoder gives for UTF-8 text: each UTF-16 code unit above 127 becomes
// "?", so a character outside the Basic Multilingual Plane gives "??" and each ill-formed
// sequence (one replacement character, maximal subpart) gives "?". Same result as
// hf::EncodeAscii without building the UTF-16 text.
std::string EncodeAsciiFast(std::string_view text);

}  // namespace hf::mapdata::internal
