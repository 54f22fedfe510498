// The text format of the tuning table: lines of key = value. Free of engine and game types, so
// a fuzzer can compile it alone.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hf::backend {

// The accepted lines of a table text, in order: each line (split at line breaks) with every
// space removed; empty lines skipped; a line that splits at "=" into exactly two parts gives
// (key, value); every other line is ignored.
std::vector<std::pair<std::string, std::string>> ParseStatsTable(std::string_view text);

}  // namespace hf::backend
