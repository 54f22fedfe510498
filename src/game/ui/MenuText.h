// Interface texts of the menus: every visible word goes through a localisation key of the
// Engine's tables, in the current language.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace hf {
class Localization;
}

namespace hf::ui {

// The Engine's localisation tables, or null before the Engine exists.
Localization* MenuLocalization();
// The text of `key` in the current language with "{0}".. replaced by `args`; the key itself
// when the tables do not hold it (so a missing text shows up instead of vanishing).
std::string Tr(std::string_view key, std::initializer_list<std::string> args = {});
// Tr(key) + "###" + id: a label whose ImGui identity survives a language switch.
std::string TrId(std::string_view key, std::string_view id);

}  // namespace hf::ui
