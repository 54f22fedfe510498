// The player's interaction sensor and interact input, offline with real physics.

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"

#include "game/player/PlayerHarness.h"
#include "game/player/PlayerInteractSensor.h"

namespace hf::player::test {
namespace {

using interaction::InteractiveObjectBase;
using interaction::InteractiveObjectType;

// A prop with the action names of the real ones; records what ran and the events.
class Prop : public InteractiveObjectBase {
public:
    // Read live through IsLockedDoor, so a test can lock or unlock the prop between refreshes.
    bool locked = false;
    // Holds the names as registered ("Open Door"), while events holds the string passed to
    // onInteract ("open door"). Keeping them apart lets a test see an event that ran no action, as
    // with the hiding spot.
    std::vector<std::string> ran;
    std::vector<std::string> events;
    bool IsLockedDoor() const override { return locked; }

protected:
    // The action callbacks capture name by value; it points to a string literal, so it stays valid
    // after the loop ends.
    void BuildActions() override {
        for (const char* name : {"Open Door", "Activate", "Interact"})
            AddAction(name, [this, name](interaction::IInteractor*) {
                ran.emplace_back(name);
                return true;
            });
        // The callback captures this, so its handle is kept in a member and lives as long as the
        // prop does.
        sub_ = onInteract.Subscribe(
            [this](const std::string& a, interaction::IInteractor*) { events.push_back(a); });
    }

private:
    Subscription sub_;
};

// Fixture for one offline character among props and walls. A test starts the character, places
// objects, lets frames run with Settle and then reads currentNearbyObject. Tests that care about
// the announcements call Watch first, since nothing is recorded before that.
class PlayerInteraction : public PlayerWorld {
protected:
    // A started offline match with the character at the origin facing up.
    PlayerCharacter* StartedCharacter() {
        // A match starts only once the character is ready, which takes two seconds of game time.
        // 25 frames of 0.1 s give 2.5 s, and the three frames after the start call let it be
        // delivered.
        Peer& peer = OfflinePeer();
        PlayerCharacter* p = Spawn(peer);
        Frames(25, 0.1f);
        p->RPCStartSession();
        Frames(3);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a pointer.
        EXPECT_TRUE(p->sessionStarted());
        return p;
    }
    // Needs a peer to exist already, because the prop takes its layer from peers[0]. The returned
    // reference belongs to the game object, so it is valid only while that object lives.
    Prop& MakeProp(int id, Vec2 at, InteractiveObjectType type = InteractiveObjectType::Normal) {
        GameObject& go = GameObject::Create("Prop" + std::to_string(id));
        go.transform().SetPosition(at);
        go.SetLayer(peers[0]->layer);
        // A half-unit box centred on the prop: one placed at x = 0.5 covers x from 0.25 to 0.75.
        go.AddComponent<BoxCollider2D>().SetSize({0.5f, 0.5f});
        Prop& p = go.AddComponent<Prop>();
        p.SetID(id);
        p.objectType = type;
        return p;
    }
    void Wall(Vec2 at, Vec2 size) {
        GameObject& go = GameObject::Create("Wall");
        go.transform().SetPosition(at);
        go.SetLayer(8);
        go.AddComponent<BoxCollider2D>().SetSize(size);
    }
    // Lets the physics step report the overlaps and the sensor refresh once.
    void Settle() { Frames(10); }

    // Drops the character and keeps the announced ids in order. An id of -1 means that no object
    // is selected.
    std::vector<int> Selections() {
        std::vector<int> out;
        for (const auto& [p, id] : nearby)
            out.push_back(id);
        return out;
    }
    // The event is static and is raised for any character, so the character is stored beside the
    // id.
    void Watch() {
        sub = PlayerCharacter::onNearbyInteract.Subscribe(
            [this](PlayerCharacter* p, int id, InteractiveObjectType, InteractiveObjectBase*) {
                nearby.emplace_back(p, id);
            });
    }
    std::vector<std::pair<PlayerCharacter*, int>> nearby;
    Subscription sub;
};

TEST_F(PlayerInteraction, NearestVisibleObjectIsSelectedAndMarked) {
    PlayerCharacter* p = StartedCharacter();
    ASSERT_NE(p, nullptr);
    // The objects lie 1.0 and 0.6 units from the character, so the second one must win although it
    // was created later and has another type.
    MakeProp(1, {1.0f, 0});
    MakeProp(2, {0, 0.6f}, InteractiveObjectType::Generator);
    Watch();
    Settle();
    ASSERT_NE(p->currentNearbyObject(), nullptr);
    EXPECT_EQ(p->currentNearbyObject()->ID(), 2);
    // Only the last announcement counts; the sensor may pass through another selection before it
    // settles.
    EXPECT_EQ(Selections().back(), 2);
    ASSERT_TRUE(p->interactionIndicator);
    EXPECT_TRUE(p->interactionIndicator->activeSelf());
    EXPECT_NEAR(p->interactionIndicator->transform().position().y, 0.6f, 1e-4f);
}

TEST_F(PlayerInteraction, ObjectBehindAWallIsNotSelectedEvenWhenNearer) {
    PlayerCharacter* p = StartedCharacter();
    ASSERT_NE(p, nullptr);
    MakeProp(1, {0.9f, 0});
    MakeProp(2, {0, 1.2f});
    // The wall covers x from 0.5 to 0.6 and y from -0.5 to 0.5. It cuts the line from the origin
    // to the prop at x = 0.9 but leaves the line straight up to the prop at y = 1.2 clear.
    Wall({0.55f, 0}, {0.1f, 1.0f});
    Settle();
    ASSERT_NE(p->currentNearbyObject(), nullptr);
    EXPECT_EQ(p->currentNearbyObject()->ID(), 2);
}

TEST_F(PlayerInteraction, EnemyFormSelectsOnlyWhatTheEnemyMayUse) {
    PlayerCharacter* p = StartedCharacter();
    ASSERT_NE(p, nullptr);
    // Setting the flag directly skips the enemy transformation, which could move the character
    // away from the props around the origin.
    p->mIsEnemy = true;
    // Keeps the default interactableByEnemy. At 0.4 units it is nearer than the allowed door at
    // 1.1, so picking by distance alone would fail the test.
    Prop& survivorsOnly = MakeProp(1, {0.4f, 0});
    Prop& lockedDoor = MakeProp(2, {0, 0.4f}, InteractiveObjectType::Door);
    lockedDoor.interactableByEnemy = true;
    lockedDoor.locked = true;
    Prop& allowed = MakeProp(3, {-1.1f, 0}, InteractiveObjectType::Door);
    allowed.interactableByEnemy = true;
    Settle();
    ASSERT_NE(p->currentNearbyObject(), nullptr);
    EXPECT_EQ(p->currentNearbyObject()->ID(), 3);
    // The door was locked when it entered: it stays out even once unlocked.
    lockedDoor.locked = false;
    Settle();
    EXPECT_EQ(p->currentNearbyObject()->ID(), 3);
    (void)survivorsOnly;
}

// The flags are applied in the order start, dead, escaped, hidden, so the last three act on a
// match that is already running.
struct NoSelectionCase {
    const char* name;
    bool start, dead, escaped, hidden;
};

class PlayerNoSelection : public PlayerInteraction,
                          public ::testing::WithParamInterface<NoSelectionCase> {};

TEST_P(PlayerNoSelection, CharacterThatCannotInteractSelectsNothing) {
    const NoSelectionCase& c = GetParam();
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer);
    ASSERT_NE(p, nullptr);
    // Without this step the character exists but its session has not started, which is the
    // NotStarted case.
    if (c.start) {
        Frames(25, 0.1f);
        p->RPCStartSession();
        Frames(3);
    }
    // A fresh character has 100 hitpoints, so this is exactly lethal.
    if (c.dead)
        p->ApplyDamage(100);
    if (c.escaped)
        p->RpcEnd();
    // The hiding spot is created before the call that refers to it by ID.
    if (c.hidden) {
        MakeProp(5, {0, 0}, InteractiveObjectType::HidingSpot);
        p->RPCSetHideID(5);
    }
    // At this same place a prop is selected in the click tests below, so an empty selection here
    // comes from the character's state and not from distance.
    MakeProp(1, {0.5f, 0});
    Settle();
    EXPECT_EQ(p->currentNearbyObject(), nullptr);
    EXPECT_FALSE(p->interactionIndicator->activeSelf());
    // Goes past the sensor and calls the setter itself, which must apply the same refusal.
    p->SetCurrentNearbyObject(&MakeProp(2, {0, 0.5f}));
    EXPECT_EQ(p->currentNearbyObject(), nullptr) << "the selection is refused, not only unseen";
}

INSTANTIATE_TEST_SUITE_P(Player, PlayerNoSelection,
                         ::testing::Values(NoSelectionCase{"NotStarted", false, false, false,
                                                           false},
                                           NoSelectionCase{"Dead", true, true, false, false},
                                           NoSelectionCase{"Escaped", true, false, true, false},
                                           NoSelectionCase{"Hidden", true, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// One interact input and its expected result: the actions run, the events raised and the hide ID
// afterwards, where -1 means not hidden.
struct ClickCase {
    const char* name;
    InteractiveObjectType type;
    const char* input;
    std::vector<std::string> ran;
    std::vector<std::string> events;
    int hideID;
};

class PlayerClick : public PlayerInteraction, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(PlayerClick, InteractInputActsByObjectType) {
    const ClickCase& c = GetParam();
    PlayerCharacter* p = StartedCharacter();
    ASSERT_NE(p, nullptr);
    Prop& prop = MakeProp(6, {0.5f, 0}, c.type);
    Settle();
    // The input acts on the current selection, so the prop has to be selected before the input is
    // sent.
    ASSERT_EQ(p->currentNearbyObject(), &prop);
    core::InputManager::InputInteract(c.input);
    Frames(2);
    EXPECT_EQ(prop.ran, c.ran);
    EXPECT_EQ(prop.events, c.events);
    EXPECT_EQ(p->mHideID, c.hideID);
}

// A door uses the name from the input and finds "Open Door" whatever the letter case. A generator
// turns "Repair" into its activate action, and the Other type turns "Use" into interact. A trigger
// does nothing. A hiding spot runs no action but raises the event and stores its own ID, 6, as the
// hide ID.
INSTANTIATE_TEST_SUITE_P(
    Player, PlayerClick,
    ::testing::Values(
        ClickCase{"DoorKeepsTheName",
                  InteractiveObjectType::Door,
                  "open door",
                  {"Open Door"},
                  {"open door"},
                  -1},
        ClickCase{"Generator",
                  InteractiveObjectType::Generator,
                  "Repair",
                  {"Activate"},
                  {"activate"},
                  -1},
        ClickCase{"Other", InteractiveObjectType::Other, "Use", {"Interact"}, {"interact"}, -1},
        ClickCase{"Trigger", InteractiveObjectType::Trigger, "Interact", {}, {}, -1},
        ClickCase{
            "HidingSpot", InteractiveObjectType::HidingSpot, "Interact", {}, {"interact"}, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerInteraction, HiddenPlayerLeavesWithTheHoldButtonWithoutASelection) {
    PlayerCharacter* p = StartedCharacter();
    ASSERT_NE(p, nullptr);
    // Three units away, and the test asserts that nothing is selected, so leaving cannot depend on
    // a nearby object.
    MakeProp(4, {3.0f, 0}, InteractiveObjectType::HidingSpot);
    p->RPCSetHideID(4);
    Frames(2);
    ASSERT_EQ(p->mHideID, 4);
    ASSERT_EQ(p->currentNearbyObject(), nullptr);
    core::InputManager::InputInteract("Interact");
    Frames(2);
    EXPECT_EQ(p->mHideID, 4) << "another action does not leave the spot";
    // While hidden, this input name is the one that leaves the spot; the body, switched off while
    // hiding, must then be active again.
    core::InputManager::InputInteract("HidingSpot");
    Frames(2);
    EXPECT_EQ(p->mHideID, -1);
    EXPECT_TRUE(p->mainTransform->activeSelf());
}

TEST_F(PlayerInteraction, RelayedInteractionOnANonInteractableObjectIsRefused) {
    PlayerCharacter* p = StartedCharacter();
    ASSERT_NE(p, nullptr);
    Prop& prop = MakeProp(9, {0.5f, 0});
    // Switched off before the first refresh, so the sensor never meets the prop in a usable state.
    prop.SetInteractable(false);
    Settle();
    EXPECT_EQ(p->currentNearbyObject(), nullptr) << "never selected";
    Watch();
    // Calls the action directly, without a selection, as a call relayed from another peer would.
    // The receiving side has to check the object itself.
    p->RPCInteract(9, "interact");
    p->RPCInteract(1234, "interact");  // no such object: only the re-evaluation
    Frames(2);
    // A peer may not operate what cannot be used (the exit before the goal, a remote's target).
    EXPECT_TRUE(prop.ran.empty());
    prop.SetInteractable(true);
    p->RPCInteract(9, "interact");
    Frames(2);
    // Exactly one entry: the refused call was dropped and is not run later, when the object
    // becomes usable.
    EXPECT_EQ(prop.ran, std::vector<std::string>{"Interact"});
    // Each call re-evaluates the selection (the sensor's own refresh may add more).
    const std::vector<int> seen = Selections();
    EXPECT_GE(seen.size(), 2u);
    // Comparing the number of -1 entries with the size requires every announcement to mean
    // "nothing selected", however many refreshes took place.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), -1), static_cast<long>(seen.size()));
}

}  // namespace
}  // namespace hf::player::test
