/*
 * Compares the name with each preset in turn; an empty or misspelt name gives nullopt and never a
 * default preset.
 */
#include "game/ai/bots/BotSkill.h"

#include "engine/core/Strings.h"

namespace hf::ai::bots {

std::optional<BotSkill> BotSkill::Named(const std::string& name) {
    if (EqualsIgnoreCase(name, "easy"))
        return Easy();
    if (EqualsIgnoreCase(name, "medium"))
        return Medium();
    if (EqualsIgnoreCase(name, "hard"))
        return Hard();
    return std::nullopt;
}

}  // namespace hf::ai::bots
