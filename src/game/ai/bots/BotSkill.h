// How well a bot survivor plays: how fast it reacts and how much of the map it knows.
#pragma once

#include <optional>
#include <string>

namespace hf::ai::bots {

struct BotSkill {
    // Seconds between the monster coming into sight or earshot and the bot acting on it.
    float reactionTime = 0.5f;
    // Share of the map's objects (generators, keys, medkits, hiding spots, stairs) the bot
    // knows from the start, 0 to 1; the others it learns when it sees them.
    float mapKnowledge = 0.5f;
    // World units within which it sees objects and the monster (in line of sight).
    float sightRange = 7.0f;
    // World units within which it hears the monster through walls.
    float hearingRange = 4.0f;
    // Seconds between two decisions (the steering runs every frame).
    float thinkInterval = 0.1f;

    static BotSkill Easy() { return {1.0f, 0.2f, 5.5f, 3.0f, 0.2f}; }
    static BotSkill Medium() { return {}; }
    static BotSkill Hard() { return {0.2f, 1.0f, 8.0f, 5.0f, 0.1f}; }
    // "easy", "medium" or "hard" (ignoring case); nullopt for another name.
    static std::optional<BotSkill> Named(const std::string& name);
};

}  // namespace hf::ai::bots
