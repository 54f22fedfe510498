// Executables: action lookup, invocation and its event, groups, and the tuning override.

#include "game/interaction/Executable.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"

#include "game/backend/StatManager.h"

namespace hf::interaction {
namespace {

// A prop with a few actions whose handlers record what ran.
class TestProp : public InteractiveObjectBase {
public:
    // Holds the names given to AddAction, in the order the handlers ran. A test that asks for
    // "ACTIVATE" therefore finds "Activate" here, which shows which table entry was picked and not
    // what was asked for.
    std::vector<std::string> ran;
    std::vector<Vec2> positionsSeen;
    // Every handler returns this. With false the handler still records its run, but the invocation
    // counts as having had no effect and raises no event.
    bool succeed = true;

protected:
    // The lambda takes `name` by value, since the loop variable is gone by the time a handler
    // runs. The pointer stays valid because it points at a string literal.
    void BuildActions() override {
        for (const char* name : {"Open Door", "Activate", "Interact"}) {
            AddAction(name, [this, name](interaction::IInteractor*) {
                ran.emplace_back(name);
                positionsSeen.push_back(interactPosition);
                return succeed;
            });
        }
    }
};

class ExecutableTest : public ::testing::Test {
protected:
    // The returned reference is to a component that belongs to its GameObject, so it must not be
    // used once that object has been destroyed. The id is set here because Executables::Find looks
    // objects up by it.
    TestProp& MakeProp(int id, Vec2 at = {}) {
        GameObject& go = GameObject::Create("Prop" + std::to_string(id));
        go.transform().SetPosition(at);
        TestProp& p = go.AddComponent<TestProp>();
        p.SetID(id);
        return p;
    }
    // GoogleTest builds a new fixture for each test, so this member exists before the test body
    // creates its first object.
    Application app;
};

TEST_F(ExecutableTest, FindActionIgnoresCaseAndNeedsTheTable) {
    GameObject& go = GameObject::Create("Bare");
    InteractiveObjectBase& bare = go.AddComponent<InteractiveObjectBase>();
    EXPECT_EQ(bare.FindAction("anything", false), nullptr) << "no actions: none";

    TestProp& prop = MakeProp(1);
    // "Open" is the telling case: it is the start of "Open Door" and still finds nothing, so names
    // are compared whole, ignoring only case.
    struct {
        const char* query;
        const char* found;
    } cases[] = {{"open door", "Open Door"}, {"OPEN DOOR", "Open Door"}, {"Activate", "Activate"},
                 {"interact", "Interact"},   {"Open", nullptr},          {"", nullptr}};
    for (const auto& c : cases) {
        // Nothing restricts the actions of this prop, so both values of the flag have to give the
        // same answer.
        for (bool allowedOnly : {false, true}) {
            const ObjectAction* a = prop.FindAction(c.query, allowedOnly);
            if (c.found == nullptr) {
                EXPECT_EQ(a, nullptr) << c.query;
            } else {
                // Ends the test on null, since the next two checks read through the pointer.
                ASSERT_NE(a, nullptr) << c.query;
                EXPECT_EQ(a->name, c.found);
                EXPECT_EQ(a->owner, &prop);
            }
        }
    }
}

TEST_F(ExecutableTest, InvokeRunsTheActionAndRaisesTheLowerCaseEvent) {
    TestProp& prop = MakeProp(1);
    std::vector<std::string> events;
    auto sub = prop.onInteract.Subscribe([&](const std::string& a, interaction::IInteractor* p) {
        events.push_back(a);
        EXPECT_EQ(p, nullptr);
    });
    prop.InvokeInteraction({2, 3}, "ACTIVATE", nullptr);
    prop.InvokeInteraction({0, 0}, "open door", nullptr);
    prop.InvokeInteraction({0, 0}, "Fly", nullptr);  // unknown: nothing, no event
    EXPECT_EQ(prop.ran, (std::vector<std::string>{"Activate", "Open Door"}));
    EXPECT_EQ(events, (std::vector<std::string>{"activate", "open door"}));
    // The size is asserted first because the next line indexes into the vector.
    ASSERT_EQ(prop.positionsSeen.size(), 2u);
    EXPECT_EQ(prop.positionsSeen[0], (Vec2{2, 3})) << "the interactor's position while it runs";
    EXPECT_EQ(prop.interactPosition, Vec2::Zero()) << "and zero afterwards";

    prop.succeed = false;
    prop.InvokeInteraction({0, 0}, "Interact", nullptr);
    EXPECT_EQ(prop.ran.back(), "Interact");
    // The count is still the two events from the successful calls above; the failed "Interact" ran
    // its handler but added none.
    EXPECT_EQ(events.size(), 2u) << "an action that took no effect raises no event";
}

TEST_F(ExecutableTest, NonInteractableObjectStillRunsAnInvokedAction) {
    TestProp& prop = MakeProp(4);
    prop.SetInteractable(false);
    // Goes through the lookup by id, as a group step does. Being closed to players neither hides
    // the object from Find nor stops a direct invocation.
    Executables::Find(4)->InvokeInteraction({}, "Interact", nullptr);
    EXPECT_EQ(prop.ran, std::vector<std::string>{"Interact"});
}

TEST_F(ExecutableTest, GroupRunsItsStepsInOrderFromItsPositionWithNoPlayer) {
    TestProp& a = MakeProp(10);
    TestProp& b = MakeProp(11);
    GameObject& go = GameObject::Create("Group");
    // The steps get this position without its z, as Vec2(5, 6), and not the empty position handed
    // to InvokeInteraction below.
    go.transform().SetPosition({5, 6, 0});
    InteractionGroup& group = go.AddComponent<InteractionGroup>();
    group.SetID(20);
    // Each step is an object id and an action name. No object has the id 99 and prop 11 has no
    // action "nothing", so those two steps do nothing, and the step after the missing object must
    // still run.
    group.actionGroup = {{11, "activate"}, {99, "Interact"}, {10, "Open Door"}, {11, "nothing"}};
    group.Initialize();
    EXPECT_FALSE(group.interactable()) << "players never select a group";

    int groupEvents = 0;
    auto sub = group.onInteract.Subscribe([&](const std::string& a, interaction::IInteractor*) {
        EXPECT_EQ(a, "interact");
        ++groupEvents;
    });
    group.InvokeInteraction({}, "interact", nullptr);
    // Exactly one entry each: the second step for prop 11 added nothing.
    EXPECT_EQ(b.ran, std::vector<std::string>{"Activate"});
    EXPECT_EQ(a.ran, std::vector<std::string>{"Open Door"});
    EXPECT_EQ(a.positionsSeen, std::vector<Vec2>{Vec2(5, 6)});
    // The group raises its own event once for the whole run, even though two of its steps had no
    // effect.
    EXPECT_EQ(groupEvents, 1);
}

TEST_F(ExecutableTest, FindScansTheLiveObjects) {
    MakeProp(3);
    TestProp& p7 = MakeProp(7);
    TestProp& gone = MakeProp(9);
    EXPECT_EQ(Executables::Find(7), &p7);
    EXPECT_EQ(Executables::Find(8), nullptr);
    EXPECT_EQ(Executables::Find(9), &gone);
    // No frame runs between this call and the lookup, so Find has to skip the object as soon as it
    // is marked for destruction.
    Destroy(gone.gameObject());
    EXPECT_EQ(Executables::Find(9), nullptr) << "an object being destroyed is not found";
}

TEST_F(ExecutableTest, AnActionInvokedBeforeTheFirstFrameStillRuns) {
    GameObject& go = GameObject::Create("Late");
    // The object is inactive before the component is added, so the component has not been woken
    // when the action is invoked. The invocation must not depend on that having happened.
    go.SetActive(false);
    TestProp& p = go.AddComponent<TestProp>();
    p.InvokeInteraction({}, "Activate", nullptr);
    EXPECT_EQ(p.ran, std::vector<std::string>{"Activate"});
}

TEST_F(ExecutableTest, TuningTableOverridesTheInteractionTime) {
    auto& table = GameObject::Create("Stats").AddComponent<backend::StatManager>();
    ASSERT_EQ(backend::StatManager::main, &table);
    table.stats = {{"generator_time", "4.5"}, {"broken_time", "slow"}};
    struct {
        const char* key;
        // 1.0 is the time that remains when the table gives no usable number: "slow" does not
        // parse and "absent" has no entry.
        float expected;
    } cases[] = {{"generator_time", 4.5f}, {"broken_time", 1.0f}, {"absent", 1.0f}, {"", 1.0f}};
    for (const auto& c : cases) {
        GameObject& go = GameObject::Create("Timed");
        // The key has to be in place before Awake. On an active object Awake would come too early
        // and miss the `statKeyName` set below.
        go.SetActive(false);
        auto& obj = go.AddComponent<InteractiveObjectBase>();
        obj.statKeyName = c.key;
        go.SetActive(true);  // Awake reads the table
        EXPECT_FLOAT_EQ(obj.interactionTime, c.expected) << c.key;
    }
}

}  // namespace
}  // namespace hf::interaction
