// The props' rules on one peer: doors by state, blows and keys, generator progress and the goal,
// vents across floors, vault sides, remotes that loop, and the items' names and effects.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/pathfinding/PathfindingSystem.h"
#include "engine/physics/BoxCollider2D.h"

#include "game/interaction/IInteractor.h"
#include "game/items/ItemEffectBase.h"
#include "game/items/ItemObjectBase.h"
#include "game/mapdata/MapRecords.h"
#include "game/props/Door.h"
#include "game/props/Generator.h"
#include "game/props/Switch.h"
#include "game/props/TestObject.h"
#include "game/props/Vaultable.h"
#include "game/props/Vent.h"
#include "game/session/SessionBase.h"

namespace hf::props {
namespace {

using interaction::IInteractor;
using interaction::InteractorState;

// A character as the props see it, recording what they ask of it.
class FakeActor : public Component, public IInteractor {
public:
    InteractorState state;
    // Stays -1 until a prop asks for a move, so "not asked" can be told from a request for floor
    // 0.
    int floorAsked = -1;
    std::vector<Vec3> teleports;
    int vaultID = -1;
    Vec3 vaultFrom, vaultTo;
    float vaultAngle = 0;
    int healed = 0;

    // The defaults describe a living local user with full hitpoints who may interact; tests change
    // single fields of state to get the other cases. An item reports the viewID as its owner after
    // a pickup.
    FakeActor() {
        state.isMine = true;
        state.canInteract = true;
        state.hitpoints = 100;
        state.viewID = 1001;
    }
    // The position is read from the transform at each call, so whatever a test writes to
    // state.position is replaced.
    InteractorState GetInteractorState() const override {
        InteractorState s = state;
        s.position = transform().position();
        return s;
    }
    GameObject& InteractorObject() override { return gameObject(); }
    void MoveToFloor(int floor) override { floorAsked = floor; }
    void Teleport(Vec3 pos) override { teleports.push_back(pos); }
    void SetVault(int id, Vec3 from, Vec3 to, float angle) override {
        vaultID = id;
        vaultFrom = from;
        vaultTo = to;
        vaultAngle = angle;
    }
    // Sums the amounts and leaves state.hitpoints alone, so a test sees whether a heal was asked
    // for, not its result.
    void Heal(int amount) override { healed += amount; }
    // Does nothing, so an interaction sent through the user leaves no trace in these tests.
    void SendInteract(int, const std::string&) override {}
};

class PropRules : public ::testing::Test {
protected:
    // Runs no frame, unlike MakeDoor, so a test can still set fields before it calls
    // app.RunFrame() itself.
    template <typename T>
    T& Make(int id, Vec3 at = {}, float rotation = 0.0f) {
        GameObject& go = GameObject::Create("prop " + std::to_string(id));
        go.transform().SetPosition(at);
        go.transform().SetRotation(rotation);
        T& t = go.AddComponent<T>();
        t.SetID(id);
        scope.Add(t);
        return t;
    }
    // The actor gets no id and is not added to the scope; tests hand it to the props directly as
    // their user.
    FakeActor& Actor(Vec3 at) {
        GameObject& go = GameObject::Create("actor");
        go.transform().SetPosition(at);
        return go.AddComponent<FakeActor>();
    }
    // A door at the origin whose leaf child carries its solid collider.
    Door& MakeDoor(int id, int hp = 5) {
        // The leaf and the hp are set before the frame is run, so whatever the door does at its
        // start already finds them. The caller gets a door that is ready to use.
        GameObject& go = GameObject::Create("door");
        GameObject& leaf = GameObject::Create("Leaf", &go.transform());
        leaf.AddComponent<BoxCollider2D>().SetSize({1.0f, 0.25f});
        Door& d = go.AddComponent<Door>();
        d.leaf = leaf;
        d.hp = hp;
        d.SetID(id);
        scope.Add(d);
        app.RunFrame();
        return d;
    }
    // The kind becomes the item's name, which a door compares with its required item name; itemID
    // is compared with the door's unique id. Both have to fit before the door accepts the key.
    items::ItemObjectBase& MakeKey(int id, const std::string& kind, const std::string& itemID) {
        GameObject& go = GameObject::Create("key");
        go.AddComponent<items::Key>();
        auto& k = go.AddComponent<items::ItemObjectBase>();
        k.itemData.itemName = kind;
        k.SetItemID(itemID);
        k.SetID(id);
        scope.Add(k);
        return k;
    }

    Application app;
    // Declared after the application, so it is built after it and destroyed before it.
    interaction::ExecutableScope scope;
};

TEST_F(PropRules, ADoorOpensTowardTheSideOfItsUser) {
    Door& d = MakeDoor(1);
    struct Case {
        Vec2 from;
        int side;
    };
    // The door's right vector is +x; its left side (counter-clockwise from right) is +y.
    for (const Case c : {Case{{0.3f, 1.0f}, +1}, Case{{-0.3f, -1.0f}, -1}}) {
        // Puts the door back to shut between the cases. On the first pass the door is shut
        // already, which Close accepts.
        d.Close(nullptr);
        // The point alone decides the side: (0.3, 1) lies on the +y side and gives +1, (-0.3, -1)
        // lies on the other and gives -1. The action name is matched ignoring case, as the "Open
        // Door" further down shows.
        d.InvokeInteraction(c.from, "open door", nullptr);
        EXPECT_EQ(d.openState(), c.side);
    }
    // Turned a quarter, the same point lies on the other side of the door.
    d.Close(nullptr);
    // At 180 degrees the right vector is -x and the left side is -y. The point (0.3, 1) is now on
    // the right side, so the result is -1 where it was +1 before.
    d.transform().SetRotation(180.0f);
    d.InvokeInteraction({0.3f, 1.0f}, "Open Door", nullptr);
    EXPECT_EQ(d.openState(), -1);
}

TEST_F(PropRules, ActionsOfferedAndRefusedByState) {
    Door& d = MakeDoor(1);
    // Collects the names in the order the door offers them, and the comparisons below depend on
    // that order. Bash and Test can be invoked on a door but are not among these names.
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto* a : d.GetAllowedActions())
            out.push_back(a->name);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(), (V{"Open Door", "Lock"}));
    EXPECT_TRUE(d.Lock(nullptr));
    // Locking takes Open and Lock off the list and leaves Unlock alone; the door has to be
    // unlocked before Open works again.
    EXPECT_EQ(names(), (V{"Unlock"}));
    EXPECT_FALSE(d.Open(nullptr)) << "a locked door stays shut";
    EXPECT_TRUE(d.Unlock(nullptr));
    EXPECT_TRUE(d.Open(nullptr));
    EXPECT_EQ(names(), (V{"Close Door"}));
    EXPECT_FALSE(d.Lock(nullptr)) << "an open door cannot be locked";
    EXPECT_FALSE(d.Open(nullptr)) << "already open";
    EXPECT_TRUE(d.Close(nullptr));
    EXPECT_TRUE(d.Close(nullptr)) << "closing a closed door succeeds";
}

TEST_F(PropRules, FiveBlowsBreakADoorOnceWithTheStrongerShake) {
    Door& d = MakeDoor(1, 5);
    int bashes = 0;
    int destroyed = 0;
    std::vector<float> shakes;
    // The returned subscriptions are kept in locals so that the handlers last for the whole test.
    // onShake is static, so a handler that outlived the test would refer to dead locals.
    auto s1 = d.onBash.Subscribe([&] { ++bashes; });
    auto s2 = d.onDestroy.Subscribe([&] { ++destroyed; });
    auto s3 = Door::onShake.Subscribe([&](float s, Vec2, float dist) {
        shakes.push_back(s);
        EXPECT_FLOAT_EQ(dist, 10.0f);
    });
    // With an hp of 5, four blows leave the door standing with one to go.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(d.Bash(nullptr));
    EXPECT_FALSE(d.isDestroyed());
    // This is the fifth blow: 5 - 4 - 1 = 0. It raises onBash like the others, then onDestroy, and
    // its shake is 1.2 where the earlier four gave 0.8.
    d.ApplyDamage(7);  // an AI blow: one blow whatever the amount
    EXPECT_TRUE(d.isDestroyed());
    EXPECT_TRUE(d.IsDead());
    // A blow on a broken door is refused before it raises an event, so the counts stay at five
    // bashes, one destruction and five shakes.
    EXPECT_FALSE(d.Bash(nullptr)) << "a sixth blow";
    EXPECT_EQ(bashes, 5);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(shakes, (std::vector<float>{0.8f, 0.8f, 0.8f, 0.8f, 1.2f}));
    EXPECT_FALSE(d.leaf->activeSelf()) << "the solid parts go";
    EXPECT_FALSE(d.interactable());
    EXPECT_FALSE(d.Open(nullptr));
    EXPECT_FALSE(d.Close(nullptr));
}

TEST_F(PropRules, AKeyBoundDoorRefusesEverythingUntilItsKeyIsUsed) {
    Door& d = MakeDoor(1);
    mapdata::DoorData rec;
    // keyName becomes the required item name and keyID the unique id. The locked message joins
    // them with a space: "Key storage".
    rec.keyName = "Key";
    rec.keyID = "storage";
    ASSERT_TRUE(d.ApplyMapData(rec));
    std::vector<std::string> messages;
    auto sub = Door::onLockedMessage.Subscribe(
        [&](Door*, const std::string& m) { messages.push_back(m); });
    FakeActor& me = Actor({0, 1, 0});
    EXPECT_FALSE(d.Open(&me));
    EXPECT_FALSE(d.Open(nullptr)) << "no message without a local player";
    EXPECT_EQ(messages, std::vector<std::string>{"Key storage"});
    for (const char* a : {"Close Door", "Lock", "Unlock", "Bash"}) {
        // With false, FindAction also finds actions that the door does not offer at the moment,
        // such as Close Door on a shut door. The refusal is thus tested on the action itself, not
        // on the list of offers.
        const auto* act = d.FindAction(a, false);
        ASSERT_NE(act, nullptr);
        EXPECT_FALSE(act->action(&me)) << a;
    }
    // Kind matched ignoring case; a different id is refused.
    items::ItemObjectBase& wrong = MakeKey(20, "KEY", "cellar");
    // The kind fits, but the id "cellar" is not "storage", so the door stays bound to its key.
    EXPECT_FALSE(d.UseItem(&me, wrong));
    EXPECT_TRUE(d.requiresItem());
    items::ItemObjectBase& right = MakeKey(21, "key", "STORAGE");
    // UseItem takes no point, so the side to open toward comes from interactPosition. (0, 1) is on
    // the +y side, hence the openState of 1 below.
    d.interactPosition = {0, 1};
    EXPECT_TRUE(d.UseItem(&me, right));
    EXPECT_EQ(d.usedItem(), &right);
    EXPECT_FALSE(d.requiresItem());
    EXPECT_EQ(d.openState(), 1);
    // Using the key ended the requirement: the same actions that were refused above now work, even
    // with no user.
    EXPECT_TRUE(d.Close(nullptr));
    EXPECT_TRUE(d.Bash(nullptr));
}

TEST_F(PropRules, TheLockedMessageNamesTheIdOnlyWhenTheDoorWantsOne) {
    Door& d = MakeDoor(1);
    FakeActor& me = Actor({});
    std::string got;
    auto sub = Door::onLockedMessage.Subscribe([&](Door*, const std::string& m) { got = m; });
    // The name alone is enough to bind the door, so both calls to Open are refused. Without an id
    // the message is "Key"; with the id "3" it becomes "Key 3".
    d.SetRequiredItemName("Key");
    d.Open(&me);
    EXPECT_EQ(got, "Key");
    d.SetUniqueItemID("3");
    d.Open(&me);
    EXPECT_EQ(got, "Key 3");
}

TEST_F(PropRules, TestReportsWhatHappened) {
    Door& d = MakeDoor(1);
    std::vector<std::string> events;
    auto sub =
        d.onInteract.Subscribe([&](const std::string& a, IInteractor*) { events.push_back(a); });
    // Test runs the opening of the shut door as an action of its own, so "open door" is reported
    // first and "test" after it.
    d.InvokeInteraction({0, 1}, "Test", nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"open door", "test"}));
    events.clear();
    d.SetRequiredItemName("Key");  // open, then key-bound: closing fails
    // Test now tries to close the open door and the key requirement refuses. The failure carries
    // through to Test, so neither "close door" nor "test" is reported.
    d.InvokeInteraction({0, 1}, "Test", nullptr);
    EXPECT_TRUE(events.empty()) << "a failed close raises no \"close door\"";
    EXPECT_TRUE(d.isOpen());
}

TEST_F(PropRules, PathFindingSeesTheDoorsWalkability) {
    PathfindingSystem pf;
    GridGraph& g = pf.AddGridGraph();
    // With the collision check off, the scan does not look at colliders, so the walkability read
    // below depends on the door and not on its leaf's box.
    g.collision.collisionCheck = false;
    g.SetDimensions(8, 8, 0.5f);
    g.Scan(nullptr);
    Door& d = MakeDoor(1);
    auto walkableAtDoor = [&] {
        const GridGraph::Nearest n = g.GetNearest({0, 0, 0}, false);
        return g.IsWalkable(n.x, n.z);
    };
    d.Initialize();
    EXPECT_TRUE(walkableAtDoor()) << "closed, unlocked, interactable";
    d.SetRequiredItemName("Key");
    // The changed requirement is written to the grid by this call. UseItem further down needs no
    // such call, as it refreshes the grid itself.
    d.UpdatePathfinding();
    EXPECT_FALSE(walkableAtDoor()) << "waits for its key";
    items::ItemObjectBase& k = MakeKey(9, "Key", "");
    EXPECT_TRUE(d.UseItem(nullptr, k));
    EXPECT_TRUE(walkableAtDoor());
}

TEST_F(PropRules, AGeneratorCompletesOnceAt105AndRefusesAfterwards) {
    Generator& g = Make<Generator>(1);
    app.RunFrame();
    // One Activate adds the whole increment: 98 + 7 = 105. The value is neither cut to 100 nor
    // split into steps, so a single change is reported.
    g.incrementPerSecond = 7;
    g.currentProgress = 98;
    std::vector<int> changes;
    int completions = 0;
    auto s1 = g.onChangeProgress.Subscribe([&](int p) { changes.push_back(p); });
    auto s2 = g.onComplete.Subscribe([&] { ++completions; });
    std::vector<std::string> events;
    auto s3 =
        g.onInteract.Subscribe([&](const std::string& a, IInteractor*) { events.push_back(a); });
    g.InvokeInteraction({}, "Activate", nullptr);
    // The generator is complete by now, so this use adds nothing, raises no second completion and
    // is not reported to onInteract.
    g.InvokeInteraction({}, "activate", nullptr);
    EXPECT_EQ(changes, std::vector<int>{105});
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(g.isComplete);
    EXPECT_FALSE(g.interactable());
    // The event carries the action's name in lower case although the first call wrote "Activate".
    EXPECT_EQ(events, std::vector<std::string>{"activate"});
}

TEST_F(PropRules, NoGeneratorTakesActivateAfterTheGoal) {
    Generator& a = Make<Generator>(1);
    Generator& b = Make<Generator>(2);
    app.RunFrame();
    // One generator is finished and the other untouched, to show that the goal closes both alike.
    b.currentProgress = 100;
    b.isComplete = true;
    // The event is static, so one call reaches both generators. The frame above has let them start
    // first.
    session::SessionBase::onFinishProgress.Invoke();
    for (Generator* g : {&a, &b}) {
        EXPECT_FALSE(g->AddProgress(nullptr));
        EXPECT_TRUE(g->isObjectiveFinished);
        EXPECT_FALSE(g->interactable());
    }
    EXPECT_EQ(a.currentProgress, 0);
}

TEST_F(PropRules, AVentKeepsTheOffsetOnTheOtherFloor) {
    Vent& from = Make<Vent>(1, {0, 0, 0});
    Vent& to = Make<Vent>(2, {10, 5, 0});
    // The floor asked of the user is the target's floorIndex, not one stored in the vent being
    // used.
    to.floorIndex = 2;
    from.targetID = 2;
    app.RunFrame();
    FakeActor& me = Actor({1, -2, 0});
    from.InvokeInteraction({1, -2}, "Interact", &me);
    EXPECT_EQ(me.floorAsked, 2);
    ASSERT_EQ(me.teleports.size(), 1u);
    // The offset runs from the user to the vent: (0, 0) - (1, -2) = (-1, 2). Added to the target
    // at (10, 5) it gives (9, 7).
    EXPECT_FLOAT_EQ(me.teleports[0].x, 9.0f);
    EXPECT_FLOAT_EQ(me.teleports[0].y, 7.0f);
    // Another peer's copy of the user does not move; a missing target does nothing.
    me.state.isMine = false;
    EXPECT_FALSE(from.Interact(&me));
    me.state.isMine = true;
    from.targetID = 99;
    EXPECT_FALSE(from.Interact(&me));
    // Still the one teleport of the first use: both refusals came before the user was moved.
    EXPECT_EQ(me.teleports.size(), 1u);
}

TEST_F(PropRules, AVaultRunsFromTheUsersSideToTheOther) {
    Vaultable& v = Make<Vaultable>(5, {0, 0, 0}, 0.0f);
    GameObject& a = GameObject::Create("A", &v.transform());
    a.transform().SetLocalPosition({0, -0.75f, 0});
    GameObject& b = GameObject::Create("B", &v.transform());
    b.transform().SetLocalPosition({0, 0.75f, 0});
    // A lies at y = -0.75 and B at y = 0.75. Whichever is on the user's side becomes the start,
    // and the other the end.
    v.vaultPointA = a;
    v.vaultPointB = b;
    app.RunFrame();
    FakeActor& me = Actor({});
    // Up is +y; the positive side of the signed angle from up is -x.
    v.InvokeInteraction({-1, 0.5f}, "Interact", &me);
    // The point (-1, 0.5) is about 63 degrees counter-clockwise from up. That is the positive
    // side, so the vault starts at B. The angle is the direction of travel: down from B to A is
    // -90, and up from A to B is 90.
    EXPECT_EQ(me.vaultID, 5);
    EXPECT_FLOAT_EQ(me.vaultFrom.y, 0.75f);
    EXPECT_FLOAT_EQ(me.vaultTo.y, -0.75f);
    EXPECT_FLOAT_EQ(me.vaultAngle, -90.0f);
    v.InvokeInteraction({1, -0.5f}, "Interact", &me);
    EXPECT_FLOAT_EQ(me.vaultFrom.y, -0.75f);
    EXPECT_FLOAT_EQ(me.vaultAngle, 90.0f);
    me.state.isDead = true;
    EXPECT_FALSE(v.Interact(&me));
}

TEST_F(PropRules, ACycleOfRemotesStopsWithOneWarningNamingTheIds) {
    // Two switches that operate each other, and a test object aimed at a group of itself.
    Switch& a = Make<Switch>(31);
    Switch& b = Make<Switch>(32);
    a.targetID = 32;
    a.targetAction = "Interact";
    b.targetID = 31;
    b.targetAction = "Interact";
    interaction::InteractionGroup& g = Make<interaction::InteractionGroup>(40);
    g.actionGroup = {{40, "Interact"}};
    app.RunFrame();
    LogCapture log;
    // Switch 31 runs 32, which tries to run 31 again while it is still busy. The chain is cut
    // there, yet both switches end up on, and the warning lists the path taken.
    a.InvokeInteraction({}, "Interact", nullptr);
    EXPECT_TRUE(a.isOn);
    EXPECT_TRUE(b.isOn);
    g.InvokeInteraction({}, "Interact", nullptr);
    int warnings = 0;
    // The lines are counted by hand, because ContainsSubstring tells that a text is there but not
    // how often.
    for (const auto& l : log.lines()) {
        if (l.text.find("INTERACTION CYCLE") != std::string::npos)
            ++warnings;
    }
    // One warning for each chain.
    EXPECT_EQ(warnings, 2);
    EXPECT_TRUE(log.ContainsSubstring("INTERACTION CYCLE: 31 -> 32 -> 31"));
    EXPECT_TRUE(log.ContainsSubstring("INTERACTION CYCLE: 40 -> 40"));
    // Nothing is left running: the group works again.
    g.actionGroup.clear();
    std::vector<std::string> events;
    auto sub =
        g.onInteract.Subscribe([&](const std::string& e, IInteractor*) { events.push_back(e); });
    // The group has no entries left to run, so the "interact" event shows that the cut chain does
    // not block later uses.
    g.InvokeInteraction({}, "Interact", nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"interact"});
}

TEST_F(PropRules, TheTestObjectLogsItsId) {
    TestObject& t = Make<TestObject>(77);
    app.RunFrame();
    // The capture starts after the first frame, so what the object might log at its start is not
    // looked at.
    LogCapture log;
    EXPECT_TRUE(t.Test(nullptr));
    EXPECT_TRUE(log.Contains("TEST OBJECT id: 77"));
}

TEST_F(PropRules, ItemsNamesPickupsAndEffects) {
    items::ItemObjectBase& k = MakeKey(3, "Key", "3");
    EXPECT_EQ(k.displayName(), "Key [3]");
    k.SetItemID("");
    EXPECT_EQ(k.displayName(), "Key");
    app.RunFrame();
    FakeActor& me = Actor({});
    // Holding exactly INVENTORY_SIZE items already counts as full, so the pickup is refused at
    // equality.
    me.state.itemCount = items::INVENTORY_SIZE;
    EXPECT_FALSE(k.Pickup(&me)) << "a full inventory";
    me.state.itemCount = 0;
    EXPECT_TRUE(k.Pickup(&me));
    EXPECT_EQ(k.ownerID(), 1001);
    EXPECT_EQ(k.ownerPlayer(), &me);
    EXPECT_FALSE(k.Pickup(&me)) << "already held";
    k.DropItem({2, 3}, &me);
    // Dropping clears the owner to -1 and puts the item at the given point.
    EXPECT_EQ(k.ownerID(), -1);
    EXPECT_FLOAT_EQ(k.transform().position().x, 2.0f);

    // A medkit heals only a hurt, living user; at full hitpoints it stays.
    GameObject& go = GameObject::Create("medkit");
    // The effect is added to the same object before the item. After the frame the item refers to
    // it through itemEffect.
    auto& heal = go.AddComponent<items::Medkit>();
    auto& m = go.AddComponent<items::ItemObjectBase>();
    m.itemData.itemName = "Medkit";
    m.itemData.selfUse = true;
    m.SetID(8);
    app.RunFrame();
    EXPECT_EQ(m.itemEffect.Get(), &heal);
    ASSERT_TRUE(m.Pickup(&me));
    // At 100 hitpoints the effect refuses, so the medkit is not used up and stays with its holder
    // for the second try below.
    m.UseItem(&me, -1);
    EXPECT_FALSE(m.consumed());
    EXPECT_EQ(me.healed, 0);
    me.state.hitpoints = 60;
    me.state.isMine = false;  // another peer's copy: consumed alike, the heal is sent by the user
    m.UseItem(&me, -1);
    EXPECT_TRUE(m.consumed());
    EXPECT_EQ(me.healed, 0);
    // Being consumed also ends the ownership, so the id is back to -1 without a drop.
    EXPECT_EQ(m.ownerID(), -1);
}

}  // namespace
}  // namespace hf::props
