#pragma once

#include <span>
#include <string>
#include <string_view>

namespace hf {

// Replaces "{0}", "{1}", ... in `pattern` with the matching entry of `args`. "{{" and "}}" stand
// for literal braces. A placeholder whose index has no argument, or that is not a plain index
// ("{name}", "{-1}"), is kept as written so a missing argument shows up instead of vanishing.
std::string FormatText(std::string_view pattern, std::span<const std::string> args);

}  // namespace hf
