// The generator's animator driver, the props' sound events and the binder that hands them out
// when a world has loaded.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Assets.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/render/SpriteRenderer.h"

#include "game/animation/AnimationBinder.h"
#include "game/animation/AnimationComponents.h"
#include "game/animation/DoorAnimation.h"
#include "game/animation/GeneratorAnimation.h"
#include "game/animation/InteractiveObjectEvent.h"
#include "game/audio/AudioObject.h"
#include "game/audio/AudioTestSupport.h"
#include "game/mapdata/MapRecords.h"
#include "game/props/Door.h"
#include "game/props/ExitDoor.h"
#include "game/props/Generator.h"
#include "game/props/TestObject.h"
#include "game/world/WorldEntities.h"
#include "game/world/WorldLoader.h"

namespace hf::animation::test {
namespace {

// Each limit is tested from both sides: up to 25 is band 0, 26 to 50 band 1, 51 to 75 band 2, 76
// to 99 band 3. Band 4 starts at exactly 100, and values outside 0 to 100 fall into the end bands.
TEST(GeneratorAnimationBand, ProgressFallsIntoFiveBands) {
    struct Case {
        int progress;
        int band;
    };
    for (Case c : {Case{-5, 0}, Case{0, 0}, Case{25, 0}, Case{26, 1}, Case{50, 1}, Case{51, 2},
                   Case{75, 2}, Case{76, 3}, Case{99, 3}, Case{100, 4}, Case{101, 4}, Case{250, 4}})
        EXPECT_EQ(GeneratorAnimation::Band(c.progress), c.band) << c.progress;
}

// Fixture for props on top of the audio fixture, which supplies the app, the sound system and its
// history. It adds the animation component types, which must be registered before a test adds an
// Animator or a driver.
class PropAnimationTest : public audio::test::AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        RegisterAnimComponents();
        RegisterAnimationComponents();
    }
    // A generator with its animator and driver, started.
    props::Generator& AddGenerator() {
        GameObject& go = GameObject::Create("Generator");
        go.AddComponent<SpriteRenderer>().SetSpriteName("world/generator");
        auto& g = go.AddComponent<props::Generator>();
        auto& a = go.AddComponent<Animator>();
        EXPECT_TRUE(a.LoadController("anim/generator.json"));
        auto& driver = go.AddComponent<GeneratorAnimation>();
        // One frame lets the driver and animator start, so callers find the first band and state
        // already in place.
        Run(1.0f / 60.0f);
        animator = &a;
        generatorAnimation = &driver;
        return g;
    }
    // Both pointers are null until AddGenerator runs, and a second call would point them at the
    // newer generator.
    Animator* animator = nullptr;
    GeneratorAnimation* generatorAnimation = nullptr;
};

// Calls Refresh directly with chosen values, so the test controls exactly when a band changes and
// no repair is needed.
TEST_F(PropAnimationTest, TheBandIsWrittenOnlyWhenItChanges) {
    AddGenerator();
    EXPECT_EQ(generatorAnimation->progressIndex, 0);
    EXPECT_EQ(animator->GetInteger("progress"), 0);
    generatorAnimation->Refresh(26);
    EXPECT_EQ(animator->GetInteger("progress"), 1);
    // A value the driver did not write survives refreshes within the same band...
    animator->SetInteger("progress", 9);
    // 40 and 50 are both in band 1, the band already stored, so neither call writes and the
    // planted 9 survives. A driver that wrote on every refresh would put 1 back.
    generatorAnimation->Refresh(40);
    generatorAnimation->Refresh(50);
    EXPECT_EQ(animator->GetInteger("progress"), 9);
    // ...and is replaced when the band moves.
    generatorAnimation->Refresh(51);
    EXPECT_EQ(animator->GetInteger("progress"), 2);
    EXPECT_EQ(generatorAnimation->progressIndex, 2);
    // The band can also fall: -3 counts as band 0, which differs from the stored 2 and so is
    // written.
    generatorAnimation->Refresh(-3);
    EXPECT_EQ(animator->GetInteger("progress"), 0);
}

TEST_F(PropAnimationTest, RepairsMoveTheGeneratorFromBrokenToRunning) {
    props::Generator& g = AddGenerator();
    const SpriteRenderer* sprite = g.GetComponent<SpriteRenderer>();
    EXPECT_EQ(animator->CurrentStateName(), "Broken");
    EXPECT_EQ(sprite->spriteName(), "world/generator_broken");
    struct Step {
        int repairs;
        const char* state;
        const char* spritePrefix;
    };
    // Ten per repair: 30 is band 1, 60 band 2, 80 band 3, 100 running.
    const Step steps[] = {{3, "Repair1", "world/generator_repair_1"},
                          {3, "Repair2", "world/generator_repair_2"},
                          {2, "Repair3", "world/generator_repair_3"},
                          {2, "Running", "world/generator_running"}};
    // Progress adds up across the rows on one generator, so each row's repairs are only the step
    // from the previous band to the next.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.state);
        // Progress is added without a player; null is accepted here.
        for (int i = 0; i < s.repairs; ++i)
            g.AddProgress(nullptr);
        // The repair only changes the generator's number. The driver has to pick it up and the
        // animator has to change state, which takes some frames.
        Run(0.1f);
        EXPECT_EQ(animator->CurrentStateName(), s.state);
        EXPECT_EQ(sprite->spriteName().rfind(s.spritePrefix, 0), 0u) << sprite->spriteName();
    }
    EXPECT_TRUE(g.isComplete);
}

// ---- doors ----

class DoorAnimationTest : public PropAnimationTest {
protected:
    // A door as its template builds it: the frame, and the leaf with its solid collider.
    props::Door& AddDoor() {
        GameObject& go = GameObject::Create("Door");
        GameObject& l = GameObject::Create("Leaf", &go.transform());
        l.AddComponent<SpriteRenderer>().SetSpriteName("world/door");
        l.AddComponent<BoxCollider2D>().SetSize({1.0f, 0.25f});
        auto& d = go.AddComponent<props::Door>();
        // The leaf is linked before BindDoor, and the binding happens before the first frame, so
        // the door and its driver start with everything connected.
        d.leaf = l;
        leaf = &l;
        binder = &GameObject::Create("Animation").AddComponent<AnimationBinder>();
        binder->BindDoor(d);
        Run(1.0f / 60.0f);
        // Nothing here adds an Animator to the door, so the one found was put there by the binder.
        // It is null if binding failed, which the first door test asserts against.
        doorAnimator = go.GetComponent<Animator>();
        return d;
    }
    // The most the leaf strays from its shut placement over `seconds`.
    float Shake(float seconds) {
        // Runs the game frame by frame and keeps the largest deviation seen, taking the shut
        // placement to be zero position and zero rotation. Time really passes, so callers also use
        // it simply to wait for a clip to end.
        float most = 0.0f;
        for (float t = 0; t < seconds; t += 1.0f / 60.0f) {
            Run(1.0f / 60.0f);
            const Transform& tr = leaf->transform();
            // Rotation is divided by 100 to compare with distance: a turn of 1 counts the same as
            // a shift of 0.01, the threshold the tests use.
            most = std::max({most, std::abs(tr.localPosition().x), std::abs(tr.localPosition().y),
                             std::abs(tr.localRotation()) / 100.0f});
        }
        return most;
    }
    GameObject* leaf = nullptr;
    AnimationBinder* binder = nullptr;
    Animator* doorAnimator = nullptr;
};

// Both shakes are checked twice over: the leaf must visibly move while the clip plays, and must be
// back at its exact shut placement afterwards, since a leftover offset would leave the door
// crooked.
TEST_F(DoorAnimationTest, AMissingKeyRattlesAndABlowShakesTheShutLeafWhichSettlesBack) {
    props::Door& d = AddDoor();
    ASSERT_NE(doorAnimator, nullptr);
    EXPECT_EQ(d.doorAnimator.Get(), doorAnimator) << "the door writes its own parameters";
    EXPECT_EQ(doorAnimator->CurrentStateName(), "Shut");

    d.SetRequiredItemName("Key");
    // Opening without the required item fails, and that failure is what triggers the rattle; the
    // door itself stays shut.
    EXPECT_FALSE(d.Open(nullptr));
    Run(1.0f / 60.0f);
    EXPECT_EQ(doorAnimator->CurrentStateName(), "Rattle");
    EXPECT_GT(Shake(0.2f), 0.01f);
    // The result is ignored; the call only lets the rest of the rattle pass. With the 0.2 s before
    // it, about half a second has gone by when Shut is expected.
    Shake(0.3f);
    EXPECT_EQ(doorAnimator->CurrentStateName(), "Shut");
    EXPECT_FLOAT_EQ(leaf->transform().localPosition().x, 0.0f);

    d.SetRequiredItemName("");
    EXPECT_TRUE(d.Bash(nullptr));
    Run(1.0f / 60.0f);
    EXPECT_EQ(doorAnimator->CurrentStateName(), "Bash");
    EXPECT_GT(Shake(0.15f), 0.01f);
    Shake(0.4f);
    EXPECT_EQ(doorAnimator->CurrentStateName(), "Shut");
    EXPECT_FLOAT_EQ(leaf->transform().localPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(leaf->transform().localRotation(), 0.0f);
}

// The danger here is an animator that writes the shut placement over an open door's leaf on every
// frame. The test takes the open placement once and requires it unchanged after a blow and half a
// second of frames.
TEST_F(DoorAnimationTest, AnOpenDoorKeepsItsSwungLeafThroughBlowsAndFrames) {
    props::Door& d = AddDoor();
    ASSERT_TRUE(d.Open(nullptr));
    // Read before any frame has run: Open itself swings the leaf at once, and the animator must
    // then leave it alone.
    const Vec3 open = leaf->transform().localPosition();
    const float swung = leaf->transform().localRotation();
    EXPECT_NE(swung, 0.0f);
    Run(0.1f);
    EXPECT_EQ(doorAnimator->CurrentStateName(), "Open");
    d.Bash(nullptr);
    Run(0.5f);
    EXPECT_EQ(doorAnimator->CurrentStateName(), "Open");
    EXPECT_EQ(leaf->transform().localPosition(), open);
    EXPECT_FLOAT_EQ(leaf->transform().localRotation(), swung);
    ASSERT_TRUE(d.Close(nullptr));
    Run(0.1f);
    EXPECT_EQ(doorAnimator->CurrentStateName(), "Shut");
}

// No binder and no InteractiveObjectEvent are involved, so the sound comes from the door's own
// Open. The two kinds of door differ only in which sound they choose.
TEST_F(PropAnimationTest, ARoomDoorCreaksOpenTheExitGroansOpen) {
    struct Case {
        bool exit;
        const char* sound;
    };
    for (Case c : {Case{false, "door-open"}, Case{true, "exit-open"}}) {
        SCOPED_TRACE(c.sound);
        GameObject& go = GameObject::Create("Door");
        GameObject::Create("Leaf", &go.transform());
        // Both branches give a Door reference because ExitDoor derives from Door, so the object
        // stays an ExitDoor and its own behaviour is used through the base.
        props::Door& d =
            c.exit ? go.AddComponent<props::ExitDoor>() : go.AddComponent<props::Door>();
        d.leaf = *go.FindChild("Leaf");
        Run(1.0f / 60.0f);
        // Cleared after the door's first frame and in each round, so the single record expected
        // below can only come from this Open.
        system->ClearHistory();
        ASSERT_TRUE(d.Open(nullptr));
        ASSERT_EQ(system->History().size(), 1u);
        EXPECT_EQ(system->History().front().clipName.rfind(c.sound, 0), 0u)
            << system->History().front().clipName;
    }
}

// ---- sound events ----

// A character as a prop sees it.
class FakeInteractor : public interaction::IInteractor {
public:
    explicit FakeInteractor(bool mine) : mine_(mine) {}
    // Only isMine is filled in, since it is what decides whether a sound event counts as the local
    // player's; the other fields keep their defaults.
    interaction::InteractorState GetInteractorState() const override {
        interaction::InteractorState s;
        s.isMine = mine_;
        return s;
    }
    GameObject& InteractorObject() override { return *object_; }
    void MoveToFloor(int) override {}
    void Teleport(Vec3) override {}
    void SetVault(int, Vec3, Vec3, float) override {}
    void Heal(int) override {}
    void SendInteract(int, const std::string&) override {}

private:
    bool mine_;
    GameObject* object_ = nullptr;
};

TEST(ObjectAudioEventText, ReadsEventSoundAndReach) {
    struct Case {
        const char* text;
        const char* event;
        const char* sound;
        bool global;
    };
    for (Case c : {Case{"interact, key-pickup", "interact", "key-pickup", false},
                   Case{" Open Door ,door-open , GLOBAL", "Open Door", "door-open", true},
                   Case{"use,medkit-use,local", "use", "medkit-use", false}}) {
        // Spaces around the commas are dropped, but a space inside the name stays, as in "Open
        // Door". The reach word ignores case and may be left out, in which case the event is
        // local.
        const ObjectAudioEvent e = ObjectAudioEvent::Parse(c.text);
        EXPECT_EQ(e.eventName, c.event) << c.text;
        EXPECT_EQ(e.audioClipName, c.sound) << c.text;
        EXPECT_EQ(e.isGlobal, c.global) << c.text;
        // Writing the event out and reading it again must keep its reach, including for the line
        // that never named one.
        EXPECT_EQ(ObjectAudioEvent::Parse(e.ToString()).isGlobal, c.global) << c.text;
    }
    // The rejected lines cover a missing or blank part, a reach word that is neither local nor
    // global, and a fourth field after a valid reach.
    for (const char* bad :
         {"", "interact", ", sound", "interact,", "a, b, loud", "a, b, global, x"})
        EXPECT_THROW(ObjectAudioEvent::Parse(bad), std::invalid_argument) << bad;
}

TEST_F(PropAnimationTest, AGlobalEventIsHeardByEveryoneALocalOneOnlyByTheActingPlayer) {
    GameObject& go = GameObject::Create("Switch");
    go.transform().SetPosition({4, 5, 0});
    auto& prop = go.AddComponent<props::TestObject>();
    auto& events = go.AddComponent<InteractiveObjectEvent>();
    events.events = {ObjectAudioEvent::Parse("test, door-bash, global"),
                     ObjectAudioEvent::Parse("peek, button-click")};
    // Gives the event component a frame to start before any event is invoked on the prop.
    Run(1.0f / 60.0f);

    FakeInteractor local(true);
    FakeInteractor remote(false);
    struct Case {
        const char* event;
        interaction::IInteractor* player;
        const char* sound;  // null: nothing plays
        float spatialBlend;
    };
    // A global event plays at full spatial blend whoever acts, even with no player. A local one
    // plays flat, and only for the player whose isMine is true; a remote or null player hears
    // nothing. "TEST" shows that event names ignore case, and "other" that an unlisted event is
    // silent.
    const Case cases[] = {
        {"test", &remote, "door-bash", 1.0f}, {"TEST", &local, "door-bash", 1.0f},
        {"test", nullptr, "door-bash", 1.0f}, {"peek", &local, "button-click", 0.0f},
        {"peek", &remote, nullptr, 0.0f},     {"peek", nullptr, nullptr, 0.0f},
        {"other", &local, nullptr, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + (c.player == &local ? " local" : " other"));
        system->ClearHistory();
        prop.InvokeInteractEvent(c.event, c.player);
        if (c.sound == nullptr) {
            EXPECT_TRUE(system->History().empty());
            continue;
        }
        ASSERT_EQ(system->History().size(), 1u);
        const PlayRecord& r = system->History().front();
        EXPECT_EQ(r.clipName.rfind(c.sound, 0), 0u) << r.clipName;
        EXPECT_FLOAT_EQ(r.spatialBlend, c.spatialBlend);
        // The prop's position is recorded for flat sounds too, although a blend of 0 means it is
        // not used to place them.
        EXPECT_EQ(r.position.XY(), Vec2(4, 5));
    }
}

// Both events use the same clip, so its hearing radius is the same and only the reach can make the
// difference.
TEST_F(PropAnimationTest, OnlyAGlobalEventCanAlertTheMonster) {
    GameObject& go = GameObject::Create("Switch");
    auto& prop = go.AddComponent<props::TestObject>();
    auto& events = go.AddComponent<InteractiveObjectEvent>();
    // door-open carries a hearing radius of 8.
    events.events = {ObjectAudioEvent::Parse("loud, door-open, global"),
                     ObjectAudioEvent::Parse("quiet, door-open")};
    Run(1.0f / 60.0f);
    FakeInteractor local(true);
    for (const auto& [event, audible] : {std::pair{"loud", true}, std::pair{"quiet", false}}) {
        SCOPED_TRACE(event);
        // The check below expects exactly one AudioObject, so the previous round's sound has to be
        // finished and gone before the next event.
        Run(2.0f);  // earlier sounds end
        prop.InvokeInteractEvent(event, &local);
        const auto objects = app->FindObjectsOfType<audio::AudioObject>();
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->audible, audible);
    }
}

// ---- the binder ----

TEST_F(PropAnimationTest, ALoadedWorldGivesGeneratorsAndDoorsAnimatorsAndListedPropsSounds) {
    GameObject& binderObject = GameObject::Create("Animation");
    // The binder must exist before the load event is invoked, as it reacts to that event; objects
    // added later would wait for the next load.
    auto& binder = binderObject.AddComponent<AnimationBinder>();
    GameObject& floor = GameObject::Create("Floor");
    GameObject& gen = GameObject::Create("Generator", &floor.transform());
    gen.AddComponent<SpriteRenderer>().SetSpriteName("world/generator");
    gen.AddComponent<props::Generator>();
    GameObject& door = GameObject::Create("Door", &floor.transform());
    GameObject::Create("Leaf", &door.transform()).AddComponent<SpriteRenderer>();
    door.AddComponent<props::Door>().leaf = *door.FindChild("Leaf");
    GameObject& key = GameObject::Create("Key (3)", &floor.transform());
    key.AddComponent<props::TestObject>();
    // The object is called "Key (3)", which the sound table would not match. The lookup goes by
    // entityName, so numbered copies of a prop share one entry.
    key.AddComponent<world::PropsEntity>().entityName = "key";
    GameObject& plain = GameObject::Create("Plain", &floor.transform());
    plain.AddComponent<props::TestObject>();
    floor.SetActive(false);  // a floor not shown still gets its animators

    // The world record passed is empty, so what gets bound must come from the objects in the
    // scene, including those under the inactive floor.
    world::WorldLoader::onLoadWorldSuccess.Invoke(mapdata::World{});
    // The floor is shown again before frames run, so the animators that were attached while it was
    // hidden can start and reach their first state.
    floor.SetActive(true);
    Run(0.1f);

    Animator* a = gen.GetComponent<Animator>();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->HasController());
    EXPECT_EQ(a->CurrentStateName(), "Broken");
    ASSERT_NE(gen.GetComponent<GeneratorAnimation>(), nullptr);
    EXPECT_EQ(gen.GetComponent<SpriteRenderer>()->spriteName(), "world/generator_broken");
    ASSERT_NE(door.GetComponent<DoorAnimation>(), nullptr);
    EXPECT_EQ(door.GetComponent<props::Door>()->doorAnimator.Get(), door.GetComponent<Animator>());

    const auto* keyEvents = key.GetComponent<InteractiveObjectEvent>();
    ASSERT_NE(keyEvents, nullptr) << "listed by its palette name";
    ASSERT_EQ(keyEvents->events.size(), 1u);
    EXPECT_EQ(keyEvents->events[0].audioClipName, "key-pickup");
    // This prop has no PropsEntity and its name is not listed, so it must be left without a sound
    // component.
    EXPECT_EQ(plain.GetComponent<InteractiveObjectEvent>(), nullptr);

    // A second load binds nothing twice.
    world::WorldLoader::onLoadWorldSuccess.Invoke(mapdata::World{});
    EXPECT_EQ(gen.GetComponents<GeneratorAnimation>().size(), 1u);
    EXPECT_EQ(key.GetComponents<InteractiveObjectEvent>().size(), 1u);
    (void)binder;
}

// Names are stored in lower case, so lookups must use lower case too: "Big Door" is found as "big
// door". The event lines are kept as text, but each is checked while the table is read.
TEST(ObjectSoundTable, ReadsNamesIgnoringCaseAndRejectsBadLines) {
    const auto table = AnimationBinder::ParseObjectEvents(R"({"objects": {
        "Key": ["interact, key-pickup"], "Big Door": ["open, door-open, global"]}})");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at("big door").at(0), "open, door-open, global");
    // The bad tables cover a wrong root, a wrong container, an event line without a sound, a line
    // that is not text, and broken JSON. All must surface as runtime_error, although
    // ObjectAudioEvent::Parse on its own throws invalid_argument, which is not a runtime_error.
    for (const char* bad : {"[]", R"({"objects": []})", R"({"objects": {"Key": ["interact"]}})",
                            R"({"objects": {"Key": [3]}})", "{"})
        EXPECT_THROW(AnimationBinder::ParseObjectEvents(bad), std::runtime_error) << bad;
}

TEST(ObjectSoundTable, TheShippedTableNamesOnlyCatalogueSounds) {
    std::ifstream in(Assets::Resolve(AnimationBinder::OBJECT_EVENTS_FILE));
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    const auto table = AnimationBinder::ParseObjectEvents(text.str());
    // Without this check an empty table would pass, as the loops below would have nothing to test.
    EXPECT_FALSE(table.empty());
    const audio::AudioBank bank =
        audio::AudioBank::Load(Assets::Resolve(audio::AudioBank::DEFAULT_FILE));
    for (const auto& [name, lines] : table) {
        for (const std::string& line : lines) {
            const ObjectAudioEvent e = ObjectAudioEvent::Parse(line);
            // Parse sees only the line of text, so this lookup is what ties each sound name to the
            // catalogue and catches a misspelt one.
            EXPECT_NE(bank.FindEntry(e.audioClipName), nullptr) << name << ": " << line;
        }
    }
}

}  // namespace
}  // namespace hf::animation::test
