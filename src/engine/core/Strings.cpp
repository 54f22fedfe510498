/*
 * Folds case and trims whitespace for ASCII only, independent of locale; other bytes, such as
 * those of accented UTF-8 letters, pass through unchanged. Equality and hash share Lower(), so
 * strings equal under EqualsIgnoreCase() hash alike, as an unordered container needs.
 */
#include "engine/core/Strings.h"

namespace hf {

namespace {
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
}  // namespace

std::string ToLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = Lower(c);
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

// The result points into the caller's buffer and must not outlive it; text of only whitespace
// gives an empty view.
std::string_view Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsSpace(text[b]))
        ++b;
    while (e > b && IsSpace(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::size_t CaseInsensitiveHash::operator()(std::string_view s) const {
    // FNV-1a over lower-cased bytes.
    std::size_t h = 1469598103934665603ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(Lower(c));
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace hf
