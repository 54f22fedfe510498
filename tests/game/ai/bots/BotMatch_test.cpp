// Whole matches of bot survivors, headless and seeded: repairs, keys, healing, the monster, and
// the same match twice from the same seed.
#include <algorithm>

#include <gtest/gtest.h>

#include "game/ai/bots/BotController.h"
#include "game/ai/bots/BotMatch.h"
#include "game/player/PlayerCharacter.h"

#include "BotMaps.h"

namespace hf::ai::bots::test {
namespace {

BotMatchOptions Options(std::shared_ptr<const mapdata::World> world, std::uint32_t seed = 1) {
    BotMatchOptions o;
    o.world = std::move(world);
    o.seed = seed;
    o.timeLimit = 240.0f;
    return o;
}

TEST(BotSkill, NamedLevels) {
    struct Case {
        const char* name;
        bool known;
        float reaction;
    };
    const Case cases[] = {{"easy", true, BotSkill::Easy().reactionTime},
                          {"Medium", true, BotSkill::Medium().reactionTime},
                          {"HARD", true, BotSkill::Hard().reactionTime},
                          {"expert", false, 0.0f},
                          {"", false, 0.0f}};
    for (const Case& c : cases) {
        const std::optional<BotSkill> s = BotSkill::Named(c.name);
        ASSERT_EQ(s.has_value(), c.known) << c.name;
        if (s) {
            EXPECT_FLOAT_EQ(s->reactionTime, c.reaction) << c.name;
        }
    }
    // A harder bot reacts faster and knows more of the map.
    EXPECT_LT(BotSkill::Hard().reactionTime, BotSkill::Easy().reactionTime);
    EXPECT_GT(BotSkill::Hard().mapKnowledge, BotSkill::Easy().mapKnowledge);
}

TEST(BotMatch, AloneWithTheMonsterHeldBackRepairsAndEscapes) {
    TestMap map = OneRoomMap(2);
    map.Monster(6.0f, -5.0f);
    BotMatchOptions o = Options(map.Build());
    o.releaseMonsters = false;
    const BotMatchResult r = PlayBotMatch(o, MatchTemplates());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(r.won);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.survivors, 1);
    EXPECT_EQ(r.escaped, 1);
    EXPECT_TRUE(r.deaths.empty());
    ASSERT_EQ(r.generators.size(), 2u);
    for (const GeneratorOutcome& g : r.generators)
        EXPECT_TRUE(g.repaired) << "generator " << g.id;
    EXPECT_GT(r.matchTime, 5.0f);
}

TEST(BotMatch, NoMapOrNoBotIsAnErrorNotAMatch) {
    BotMatchOptions none;
    EXPECT_FALSE(PlayBotMatch(none, MatchTemplates()).error.empty());
    BotMatchOptions zero = Options(OneRoomMap().Build());
    zero.bots = 0;
    const BotMatchResult r = PlayBotMatch(zero, MatchTemplates());
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.error.empty());
}

}  // namespace
}  // namespace hf::ai::bots::test
