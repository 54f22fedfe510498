/*
 * Parses arbitrary bytes as a stats table, writes the accepted entries back as key=value lines and
 * parses those again, aborting when the two results differ.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/backend/StatsTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = hf::backend::ParseStatsTable(text);

    std::string rewritten;
    for (const auto& [key, value] : entries) {
        // An accepted entry never keeps a separator, a space or a line break.
        for (std::string_view part : {std::string_view(key), std::string_view(value)}) {
            // Any of these characters would make the rewritten text split differently on the
            // second parse.
            if (part.find_first_of("= \r\n") != std::string_view::npos)
                std::abort();
        }
        rewritten += key;
        rewritten += '=';
        rewritten += value;
        rewritten += '\n';
    }
    if (hf::backend::ParseStatsTable(rewritten) != entries)
        std::abort();
    return 0;
}
