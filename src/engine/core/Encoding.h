// Text encodings: UTF-8 to UTF-16 code units, and the ASCII encoder of the map hash.
#pragma once

#include <string>
#include <string_view>

namespace hf {

// Decodes UTF-8 into UTF-16 code units. Every invalid sequence (a stray continuation byte, a
// bad lead byte, a truncated, overlong or surrogate encoding) becomes one U+FFFD per maximal
// invalid subpart, as the Unicode standard recommends.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Encodes UTF-16 code units back to UTF-8 (a lone surrogate becomes U+FFFD).
std::string Utf16ToUtf8(std::u16string_view utf16);

// The bytes an ASCII encoder produces for the UTF-8 text: every UTF-16 code unit above 127
// becomes one '?', so a character outside the Basic Multilingual Plane gives two and an
// invalid UTF-8 byte gives one.
std::string EncodeAscii(std::string_view utf8);

}  // namespace hf
