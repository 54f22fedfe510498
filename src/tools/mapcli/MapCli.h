#pragma once
// hollowfen-map: the map file tool for authors and tests (validate, hash, normalize, pack,
// unpack, info). The command logic lives here so that tests can run it in-process.

#include <iosfwd>
#include <string>
#include <vector>

namespace hf::mapcli {

// Exit codes of the tool.
inline constexpr int EXIT_OK = 0;
// An unreadable file, a map that fails to parse, or an output that cannot be written.
inline constexpr int EXIT_ERROR = 1;
// Bad command line; a usage line goes to `err`.
inline constexpr int EXIT_USAGE = 2;

// Runs the tool on `args` (without the program name), writing results to `out` and messages to
// `err`; returns the exit code.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hf::mapcli
