// Captions of the sounds that matter: played through the game's sound manager on the committed
// catalogue (without an audio device), raised where the props and the monster make them, and
// placed at the screen's edge towards the sound, only when heard and only with the setting on.
#include "game/ui/hud/SoundCues.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider2D.h"

#include "game/ai/EnemyAnimation.h"
#include "game/audio/AudioManager.h"
#include "game/audio/SoundCue.h"
#include "game/core/GameSettings.h"
#include "game/props/Door.h"
#include "game/props/Generator.h"

namespace hf::ui::hud {
namespace {

using audio::SoundCue;
using audio::SoundCueKind;

// Follows a sound from where it is played to a caption at the screen's edge. AudioManager::Play
// returns what was played, SoundCue::Raise announces it through SoundCue::onPlayed, and
// SoundCueView adds or refreshes a caption while Raise is still running, so the tests read
// captions without a frame in between. The listener is replaced by a fixed one at the origin on
// floor 0, which makes directions and distances readable straight from the positions. The settings
// are static and shared by the whole process, so each test sets them up and puts the defaults
// back.
class SoundCuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::GameSettings::currentSettings = core::GameSettings{};
        core::GameSettings::currentSettings.soundCues = true;
        GameObject& sounds = GameObject::Create("Audio");
        sounds.AddComponent<audio::AudioManager>();
        GameObject& hud = GameObject::Create("HUD");
        view = &hud.AddComponent<SoundCueView>();
        // The listener stands at the origin on the ground floor.
        view->listener = [](Vec2& at, int& floor) {
            at = Vec2::Zero();
            floor = 0;
            return true;
        };
        // Records every announced cue, whether or not the view makes a caption of it, so a test
        // can tell "not raised" from "raised but not shown".
        cueSub = SoundCue::onPlayed.Subscribe([this](const SoundCue& c) { raised.push_back(c); });
    }
    // Puts the defaults back, or a soundCues value changed here would still hold in whichever test
    // runs next in this process.
    void TearDown() override { core::GameSettings::currentSettings = core::GameSettings{}; }

    // Which edge of a 1280 x 720 screen a caption sits on: "right", "left", "top", "bottom".
    static std::string Side(const SoundCueView::Caption& c) {
        // The insets {100, 20} leave edge lines at x 100 and 1180 and y 20 and 700, and the checks
        // below allow one pixel of rounding. Left and right are tested first, so a point in a
        // corner counts as a side and not as top or bottom.
        const ImVec2 p = SoundCueView::EdgePoint(c.direction, {1280, 720}, {100, 20});
        if (p.x >= 1280 - 100 - 1)
            return "right";
        if (p.x <= 100 + 1)
            return "left";
        if (p.y <= 20 + 1)
            return "top";
        if (p.y >= 720 - 20 - 1)
            return "bottom";
        return "inside";
    }

    // Declared first, so it exists before SetUp creates any object and is destroyed after the
    // other members.
    Application app;
    SoundCueView* view = nullptr;
    // Declared before cueSub: members are destroyed in reverse order, so the subscription goes
    // before the vector its callback writes to.
    std::vector<SoundCue> raised;
    Subscription cueSub;
};

TEST_F(SoundCuesTest, ACueShowsOnTheSideOfTheSoundOnlyWhenHeardAndWithTheSettingOn) {
    // A sound carries 3 units at full volume and fades out over its radius more: door-bash out to
    // 3 + 12, the monster's breath to 3 + 6, generator-complete to 3 + 14.
    using K = SoundCueKind;
    // Traced examples: at 16 units generator-complete is heard, since it reaches 17, while
    // door-bash is not, since it reaches 15. The bash at (-10, 6) is about 11.7 away, and its
    // direction is only just flat enough for the left edge: from the centre 540 pixels left go
    // with 324 up, short of the 340 to the top line.
    struct Case {
        K kind;
        const char* sound;
        Vec2 at;
        bool setting;
        const char* side;  // "" = no caption
    } cases[] = {
        {K::DoorBattered, "door-bash", {2, 0}, true, "right"},
        {K::DoorBattered, "door-bash", {-2.5f, 0.5f}, true, "left"},
        {K::MonsterStep, "enemy-footstep", {0.3f, 2}, true, "top"},
        {K::GeneratorCompleted, "generator-complete", {1, -12}, true, "bottom"},
        {K::GeneratorCompleted, "generator-complete", {16, 0}, true, "right"},
        {K::DoorBattered, "door-bash", {-10, 6}, true, "left"},
        {K::MonsterBreath, "enemy-breath", {0, -3.5f}, true, "bottom"},
        {K::DoorBattered, "door-bash", {16, 0}, true, ""},
        {K::MonsterBreath, "enemy-breath", {0, -9.5f}, true, ""},
        {K::GeneratorCompleted, "generator-complete", {0, 18}, true, ""},
        {K::DoorBattered, "door-bash", {2, 0}, false, ""},
    };
    for (const Case& c : cases) {
        // No frame runs inside the loop, so the last case's caption would still be there and spoil
        // the count.
        view->captions.clear();
        core::GameSettings::currentSettings.soundCues = c.setting;
        SoundCue::Raise(c.kind, audio::AudioManager::Play(c.sound, c.at));
        if (std::string(c.side).empty()) {
            EXPECT_TRUE(view->captions.empty()) << c.sound << " at " << c.at.x << "," << c.at.y;
            continue;
        }
        // Fatal on purpose: the lines after it read captions[0], which must exist.
        ASSERT_EQ(view->captions.size(), 1u) << c.sound << " at " << c.at.x << "," << c.at.y;
        EXPECT_EQ(view->captions[0].kind, c.kind);
        EXPECT_EQ(Side(view->captions[0]), c.side) << c.sound << " at " << c.at.x << "," << c.at.y;
    }
}

TEST_F(SoundCuesTest, CaptionsMergeRepeatsFadeOutAndKeepToTheListenersFloor) {
    SoundCue step;
    step.kind = SoundCueKind::MonsterStep;
    step.position = {2, 0};
    step.minDistance = 3;
    step.maxDistance = 3;
    step.floorIndex = 0;
    // Accept is called directly with the listener's place and floor, so this test depends on
    // neither the audio manager nor the catalogue.
    EXPECT_TRUE(view->Accept(step, {0, 0}, 0));
    // Seen from the origin this is about 11 degrees away from the first step, near enough to count
    // as the same way.
    step.position = {2, 0.4f};  // the next step, about the same way
    EXPECT_TRUE(view->Accept(step, {0, 0}, 0));
    EXPECT_EQ(view->captions.size(), 1u) << "repeats refresh one caption";
    step.position = {-2, 0};
    EXPECT_TRUE(view->Accept(step, {0, 0}, 0));
    EXPECT_EQ(view->captions.size(), 2u) << "the other way is another caption";
    // Only the floor changes; the position is one that was accepted a moment ago, so the refusal
    // can come from nothing else.
    step.floorIndex = 1;
    EXPECT_FALSE(view->Accept(step, {0, 0}, 0)) << "made on another floor";

    SoundCueView::Caption c;
    EXPECT_FLOAT_EQ(c.Alpha(), 1.0f);
    // Half of the fade time is left at this age, so half of the opacity is left too.
    c.age = SoundCueView::LIFETIME - SoundCueView::FADE_TIME * 0.5f;
    EXPECT_NEAR(c.Alpha(), 0.5f, 1e-5);
    // 160 frames of 1/60 s are about 2.67 s, which has to stay longer than LIFETIME; raise the
    // count if the lifetime grows.
    for (int i = 0; i < 160; ++i)
        app.RunFrame(1.0f / 60.0f);
    EXPECT_TRUE(view->captions.empty()) << "gone after " << SoundCueView::LIFETIME << " s";
}

TEST_F(SoundCuesTest, DoorsGeneratorsAndTheMonsterRaiseTheirCues) {
    GameObject& doorObject = GameObject::Create("door");
    doorObject.transform().SetPosition({1.5f, 0.5f, 0});
    GameObject& leaf = GameObject::Create("Leaf", &doorObject.transform());
    leaf.AddComponent<BoxCollider2D>().SetSize({1.0f, 0.25f});
    props::Door& door = doorObject.AddComponent<props::Door>();
    door.leaf = leaf;
    door.hp = 2;
    GameObject& genObject = GameObject::Create("generator");
    genObject.transform().SetPosition({-1, 2, 0});
    props::Generator& gen = genObject.AddComponent<props::Generator>();
    GameObject& monster = GameObject::Create("monster");
    monster.transform().SetPosition({0, -2, 0});
    ai::EnemyAnimationEvent& feet = monster.AddComponent<ai::EnemyAnimationEvent>();
    app.RunFrame();
    // Drops whatever was raised while the objects were set up and run for their first frame, so
    // the list below holds just the four actions.
    raised.clear();

    EXPECT_TRUE(door.Bash(nullptr));
    EXPECT_TRUE(door.Bash(nullptr));  // the blow that breaks it
    // One short of complete with an increment of 5, so the single AddProgress call finishes the
    // generator and raises its cue.
    gen.currentProgress = props::Generator::COMPLETE_PROGRESS - 1;
    gen.incrementPerSecond = 5;
    EXPECT_TRUE(gen.AddProgress(nullptr));
    feet.PlayFootstep();
    struct Expected {
        SoundCueKind kind;
        Vec2 at;
    } expected[] = {{SoundCueKind::DoorBattered, {1.5f, 0.5f}},
                    {SoundCueKind::DoorBattered, {1.5f, 0.5f}},
                    {SoundCueKind::GeneratorCompleted, {-1, 2}},
                    {SoundCueKind::MonsterStep, {0, -2}}};
    // The expected list is in the order of the calls above. Both blows count, because the one that
    // breaks the door raises a cue as well.
    ASSERT_EQ(raised.size(), std::size(expected));
    for (std::size_t i = 0; i < raised.size(); ++i) {
        EXPECT_EQ(raised[i].kind, expected[i].kind) << i;
        EXPECT_EQ(raised[i].position, expected[i].at) << i;
        EXPECT_TRUE(raised[i].spatial) << i;
    }
    // All three places are less than 3 units from the listener and so at full volume; four cues
    // give three captions because both blows come from one spot.
    EXPECT_EQ(view->captions.size(), 3u) << "one per kind and way (the two blows are one)";
}

}  // namespace
}  // namespace hf::ui::hud
