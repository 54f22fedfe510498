/*
 * Turns a text into key and value pairs, one line at a time, keeping the order and any repeated
 * keys.
 */
#include "game/backend/StatsTable.h"

namespace hf::backend {

std::vector<std::pair<std::string, std::string>> ParseStatsTable(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line;
        for (char c : text.substr(start, end - start)) {
            if (c != ' ')
                line.push_back(c);
        }
        // Steps over one break character; "\r\n" therefore yields an extra empty line, skipped
        // below.
        start = end + 1;
        if (line.empty())
            continue;
        std::size_t eq = line.find('=');
        // Exactly two parts: one "=".
        if (eq == std::string::npos || line.find('=', eq + 1) != std::string::npos)
            continue;
        // Either side may be empty: "a=" gives ("a", "") and "=5" gives ("", "5").
        entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return entries;
}

}  // namespace hf::backend
