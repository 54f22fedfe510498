// Whole matches of bot survivors, headless and seeded: repairs, keys, healing, the monster, and
// the same match twice from the same seed.
#include "game/ai/bots/BotMatch.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "game/ai/bots/BotController.h"
#include "game/core/GameSettings.h"
#include "game/player/PlayerCharacter.h"
#include "game/world/WorldPreview.h"

#include "BotMaps.h"

namespace hf::ai::bots::test {
namespace {

// Shared starting point for the match tests: a map, seed 1 unless given, and a limit of 240
// seconds. Every other field keeps its `BotMatchOptions` default, so a test that wants a quiet map
// has to set `releaseMonsters` to false itself.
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
    // The three known spellings differ in case, so the lookup has to ignore it. The expected times
    // come from the presets themselves, so retuning a preset does not break the table. The 0 in
    // the unknown rows is never compared, because that check runs only when a skill came back.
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
    // The floor runs from y = -6 to 6, so this puts the monster in the strip south of the exit
    // wall at y = -3, on the far side from the spawn points at y = 4.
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
    // Everything worth walking up to was reached, the exit included.
    for (const ObjectOutcome& ob : r.objects)
        EXPECT_TRUE(ob.reached) << ob.name;
}

// A player who moved "interact" to another key plays beside bots that still repair.
TEST(BotMatch, ABotUsesTheInteractKeyThePlayerBound) {
    core::GameSettings& settings = core::GameSettings::currentSettings;
    const core::GameSettings saved = settings;
    ASSERT_EQ(settings.keyBindings.Rebind(core::KeyAction::Interact, Key::Q),
              core::RebindResult::Bound);
    TestMap map = OneRoomMap(1);
    map.Monster(6.0f, -5.0f);
    BotMatchOptions o = Options(map.Build());
    o.releaseMonsters = false;
    const BotMatchResult r = PlayBotMatch(o, MatchTemplates());
    // Put back before the checks: a failing ASSERT returns from the test at once and would leave
    // Interact on Q for the tests that run later in this process. `saved` is a full copy, while
    // `settings` refers to the shared object itself.
    settings = saved;
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(r.won);
    ASSERT_EQ(r.generators.size(), 1u);
    EXPECT_TRUE(r.generators[0].repaired);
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

namespace hf::ai::bots::test {
namespace {

// The generator stands behind a locked door; its key lies in the open.
TestMap KeyMap() {
    // The exit wall leaves a gap from x = -0.6 to 0.6 for the door. `WallRow` fits its last piece
    // to the end: from -10 to -0.6 the centres are -9, -7, -5, -3 and -1.6, the last one
    // overlapping its neighbour by 0.6 instead of reaching into the gap.
    TestMap m("bot-key", 1);
    const int f = m.Floor(20, 12);
    m.WallRow(f, -10.0f, -0.6f, -3.0f);
    m.WallRow(f, 0.6f, 10.0f, -3.0f);
    m.Add(f, "Exit Door", 0.0f, -3.0f);
    // A store room in the north-east, closed by a key door in its west wall.
    m.WallColumn(f, 4.0f, 0.0f, 2.4f);
    // The two column parts stop at 2.4 and start again at 3.6, which leaves a doorway of 1.2 units
    // centred on y = 3, where the key door goes. Moving the door means moving both ends.
    m.WallColumn(f, 4.0f, 3.6f, 6.0f);
    m.WallRow(f, 4.0f, 10.0f, 0.0f);
    m.KeyDoor(f, 4.0f, 3.0f, 90.0f, "store-key");
    m.Add(f, "Generator", 7.5f, 3.0f);
    // The key ID has to be the same as the door's. The key lies on the spawn point's side of the
    // locked door; inside the store room nobody could fetch it.
    m.Key(f, -7.0f, 4.0f, "store-key");
    m.Spawn(-2.0f, 4.0f);
    return m;
}

// The survivor starts on the upper floor's stairs and is carried down at once, onto stairs in a
// nook open only to the north; the generator is upstairs. To take the stairs again the bot has
// to step off them (northwards: the nook's walls close the other ways) and back on.
TestMap StairsNookMap() {
    TestMap m("bot-stairs", 1);
    const int f0 = m.Floor(16, 12);
    m.WallRow(f0, -8.0f, -0.6f, -3.0f);
    m.WallRow(f0, 0.6f, 8.0f, -3.0f);
    m.Add(f0, "Exit Door", 0.0f, -3.0f);
    // With the exit wall at y = -3 as the south side, these two columns form the nook: they run up
    // to y = -0.4 at x = 3.7 and 6.3, around stairs centred between them at x = 5.
    m.WallColumn(f0, 3.7f, -3.0f, -0.4f);
    m.WallColumn(f0, 6.3f, -3.0f, -0.4f);
    m.Add(f0, "Stairs Up", 5.0f, -1.8f);
    // The upper floor is shifted by 40 so that the two do not overlap: the lower one covers x from
    // -8 to 8, this one 32 to 48. The stairs keep the same offset, 5 below and 45 above.
    const int f1 = m.Floor(16, 12, 40.0f);
    m.Add(f1, "Stairs Down", 45.0f, -1.8f);
    m.Add(f1, "Generator", 36.0f, 3.0f);
    m.Spawn(45.0f, -1.8f, f1);
    return m;
}

TEST(BotMatch, ABotOnStairsItMustTakeAgainStepsOffThemFirst) {
    BotMatchOptions o = Options(StairsNookMap().Build(), 2);
    o.releaseMonsters = false;
    o.skill.mapKnowledge = 1.0f;
    // Once set it stays set, since the survivor changes floors during the match and the flag is
    // read after the end. The lambda writes it through a reference, so it has to outlive
    // `PlayBotMatch`.
    bool wasDown = false;
    o.onFrame = [&](float, const std::vector<BotController*>& bots) {
        if (!bots.empty() && bots[0] != nullptr && bots[0]->character() != nullptr)
            wasDown = wasDown || bots[0]->character()->floorIndex == 0;
    };
    const BotMatchResult r = PlayBotMatch(o, MatchTemplates());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(wasDown) << "the stairs carried the survivor down first";
    ASSERT_EQ(r.generators.size(), 1u);
    EXPECT_TRUE(r.generators[0].repaired);
    EXPECT_TRUE(r.won);
    EXPECT_FALSE(r.timedOut);
}

TEST(BotMatch, FetchesTheKeyOfTheLockedDoorInFrontOfTheGenerator) {
    BotMatchOptions o = Options(KeyMap().Build(), 3);
    o.releaseMonsters = false;
    const BotMatchResult r = PlayBotMatch(o, MatchTemplates());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(r.won);
    ASSERT_EQ(r.generators.size(), 1u);
    EXPECT_TRUE(r.generators[0].repaired);
    // The key and the door were both walked up to.
    int keyOrDoor = 0;
    for (const ObjectOutcome& ob : r.objects) {
        if (ob.name == "Key" || ob.name == "Key Door") {
            EXPECT_TRUE(ob.reached) << ob.name;
            ++keyOrDoor;
        }
    }
    // Counted so that the loop cannot pass by finding neither object: one key and one door give 2.
    EXPECT_EQ(keyOrDoor, 2);
}

TEST(BotMatch, AHurtBotFetchesAMedkitAndHeals) {
    TestMap map = OneRoomMap();
    map.Add(0, "Medkit", 6.0f, 4.0f);
    BotMatchOptions o = Options(map.Build());
    o.releaseMonsters = false;
    o.timeLimit = 30.0f;
    player::PlayerCharacter* bot = nullptr;
    o.onBotsSpawned = [&](const std::vector<player::PlayerCharacter*>& bots) {
        bot = bots.front();
    };
    int lowest = 100;
    int healedTo = 0;
    bool hurt = false;
    o.onFrame = [&](float t, const std::vector<BotController*>&) {
        // Hurts the bot once, half a second in. Doing it on later frames too would put it back to
        // 30 and undo the healing being measured.
        if (!hurt && t > 0.5f) {
            hurt = true;
            bot->RPCSetHP(30, player::PlayerCharacter::HP_SET);
        }
        lowest = std::min(lowest, bot->hitpoints());
        // Full health from before the damage must not count as healing, so the maximum is taken
        // only after the hit.
        if (hurt)
            healedTo = std::max(healedTo, bot->hitpoints());
    };
    const BotMatchResult r = PlayBotMatch(o, MatchTemplates());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(lowest, 30);
    EXPECT_GT(healedTo, 30);
}

// The monster starts in the same room as the survivors.
TestMap HuntedMap() {
    TestMap m = OneRoomMap(2);
    // The spawn type is left at 0, so the monster is released at the start, about 6 units from the
    // spawn point at (0, 4) with no wall between them.
    m.Monster(6.0f, 4.5f);
    return m;
}

TEST(BotMatch, WithTheMonsterLooseSomeMatchesAreLost) {
    const std::shared_ptr<const mapdata::World> world = HuntedMap().Build();
    int lost = 0;
    int deaths = 0;
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        const BotMatchResult r = PlayBotMatch(Options(world, seed), MatchTemplates());
        ASSERT_TRUE(r.started) << r.error;
        lost += r.won ? 0 : 1;
        deaths += static_cast<int>(r.deaths.size());
        for (const DeathPlace& d : r.deaths) {
            EXPECT_EQ(d.floor, 0);
            EXPECT_LE(std::abs(d.position.x), 8.0f);
            EXPECT_LE(std::abs(d.position.y), 6.0f);
        }
    }
    EXPECT_GE(lost, 1);
    EXPECT_GE(deaths, 1);
}

TEST(BotMatch, ABotNoticesTheMonsterAndRunsOrHides) {
    TestMap map = HuntedMap();
    map.Add(0, "Locker", -7.4f, 4.0f, 90.0f);
    BotMatchOptions o = Options(map.Build(), 2);
    o.timeLimit = 20.0f;
    bool fled = false;
    o.onFrame = [&](float, const std::vector<BotController*>& bots) {
        for (const BotController* b : bots) {
            if (b->alarmed() &&
                (b->goal() == BotController::Goal::Flee || b->goal() == BotController::Goal::Hide))
                fled = true;
        }
    };
    const BotMatchResult r = PlayBotMatch(o, MatchTemplates());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(fled);
}

TEST(BotMatch, TheSameSeedPlaysTheSameMatch) {
    const std::shared_ptr<const mapdata::World> world = HuntedMap().Build();
    // Each run builds its own options, and everything but the seed is the same, so a difference
    // between the results of seeds 4 and 5 comes from the seed.
    auto run = [&](std::uint32_t seed) {
        BotMatchOptions o = Options(world, seed);
        o.bots = 2;
        o.recordHashes = true;
        o.timeLimit = 40.0f;
        return PlayBotMatch(o, MatchTemplates());
    };
    const BotMatchResult a = run(4);
    const BotMatchResult b = run(4);
    const BotMatchResult c = run(5);
    ASSERT_TRUE(a.started) << a.error;
    // Two empty lists would compare equal and prove nothing, so there must be hashes before they
    // are compared.
    ASSERT_FALSE(a.secondHashes.empty());
    EXPECT_EQ(a.secondHashes, b.secondHashes);
    EXPECT_EQ(a.matchTime, b.matchTime);
    EXPECT_EQ(a.won, b.won);
    // The hash follows the world: another seed plays another match.
    EXPECT_NE(a.secondHashes, c.secondHashes);
}

TEST(BotMatch, AGeneratorWalledInIsNeverRepaired) {
    TestMap m = OneRoomMap(1);
    // A second generator is needed, and it stands in a closed box.
    TestMap boxed("bot-boxed", 2);
    const int f = boxed.Floor(16, 12);
    boxed.WallRow(f, -8.0f, -0.6f, -3.0f);
    boxed.WallRow(f, 0.6f, 8.0f, -3.0f);
    boxed.Add(f, "Exit Door", 0.0f, -3.0f);
    boxed.Add(f, "Generator", -5.0f, 2.0f);
    boxed.WallRow(f, 3.0f, 7.0f, 0.5f);
    boxed.WallRow(f, 3.0f, 7.0f, 3.5f);
    boxed.WallColumn(f, 3.0f, 0.5f, 3.5f);
    boxed.WallColumn(f, 7.0f, 0.5f, 3.5f);
    // The id is taken from `Add`, as it counts the props placed before: 8 pieces of exit wall, the
    // door, the open generator and 8 pieces of box make this one 19.
    const int walled = boxed.Add(f, "Generator", 5.0f, 2.0f);
    boxed.Spawn(0.0f, 4.0f);
    BotMatchOptions o = Options(boxed.Build());
    o.releaseMonsters = false;
    o.timeLimit = 60.0f;
    const BotMatchResult r = PlayBotMatch(o, MatchTemplates());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_FALSE(r.won);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.escaped, 0);
    for (const GeneratorOutcome& g : r.generators)
        EXPECT_EQ(g.repaired, g.id != walled) << "generator " << g.id;
}

}  // namespace
}  // namespace hf::ai::bots::test

namespace hf::ai::bots::test {
namespace {

TEST(TutorialMatch, AloneWithTheMonsterHeldBackTheBotWins) {
    BotMatchOptions o = Options(world::WorldPreview::FindBuiltInMap("hollowfen-tutorial"), 1);
    ASSERT_NE(o.world, nullptr);
    o.releaseMonsters = false;
    o.timeLimit = 300.0f;
    const BotMatchResult r = PlayBotMatch(o, MatchTemplates());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(r.won);
    EXPECT_EQ(r.escaped, 1);
    for (const GeneratorOutcome& g : r.generators)
        EXPECT_TRUE(g.repaired) << "generator " << g.id;
}

// `releaseMonsters` keeps its default here, unlike in the test above. Only the total over seeds 1
// to 5 is checked, so retuning the bots may change which matches are lost.
TEST(TutorialMatch, AloneWithTheMonsterLooseSomeOfFiveMatchesAreLost) {
    const std::shared_ptr<const mapdata::World> world =
        world::WorldPreview::FindBuiltInMap("hollowfen-tutorial");
    ASSERT_NE(world, nullptr);
    int lost = 0;
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        BotMatchOptions o = Options(world, seed);
        o.timeLimit = 300.0f;
        const BotMatchResult r = PlayBotMatch(o, MatchTemplates());
        ASSERT_TRUE(r.started) << r.error;
        lost += r.won ? 0 : 1;
    }
    EXPECT_GE(lost, 1);
}

}  // namespace
}  // namespace hf::ai::bots::test
