/*
 * Expands numbered placeholders in one left-to-right pass that never rescans inserted arguments,
 * so braces inside an argument stay literal.
 */
#include "engine/i18n/TextFormat.h"

#include <cstddef>

namespace hf {

std::string FormatText(std::string_view pattern, std::span<const std::string> args) {
    std::string out;
    out.reserve(pattern.size());
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        // Doubled braces are tested before placeholders, so "{{0}}" gives "{0}", and "{{{0}}}"
        // with the argument "x" gives "{x}".
        if (c == '{' && i + 1 < pattern.size() && pattern[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
            out += '}';
            i += 2;
            continue;
        }
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        // A placeholder: digits only, then '}'. Anything else is copied through untouched.
        std::size_t j = i + 1;
        std::size_t index = 0;
        bool overflow = false;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') {
            // The flag stays set once raised, so an index that wraps around on a very long digit
            // run cannot pass as a small valid one.
            if (index > 100000)
                overflow = true;
            index = index * 10 + static_cast<std::size_t>(pattern[j] - '0');
            ++j;
        }
        bool wellFormed = j > i + 1 && j < pattern.size() && pattern[j] == '}';
        if (wellFormed && !overflow && index < args.size()) {
            out += args[index];
            i = j + 1;
        } else {
            // Only the brace is copied; scanning resumes right behind it, so a placeholder later
            // in the text is still found, as in "{a{0}".
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace hf
