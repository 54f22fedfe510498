// Small text helpers: trimming and ASCII case-insensitive comparison.
#pragma once

#include <string>
#include <string_view>

namespace hf {

// ASCII lower case of text.
std::string ToLower(std::string_view text);
// True when a and b are equal ignoring ASCII letter case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Text without leading and trailing white space (space, \t, \n, \r, \f, \v).
std::string_view Trim(std::string_view text);
// True when text starts with prefix.
inline bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A hashing/equality pair for case-insensitive unordered maps.
struct CaseInsensitiveHash {
    std::size_t operator()(std::string_view s) const;
};
struct CaseInsensitiveEqual {
    bool operator()(std::string_view a, std::string_view b) const { return EqualsIgnoreCase(a, b); }
};

}  // namespace hf
