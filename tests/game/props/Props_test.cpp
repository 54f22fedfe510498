// Props: which record each one takes, the remote props' actions and their targets.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider2D.h"

#include "game/core/Engine.h"
#include "game/items/ItemObjectBase.h"
#include "game/mapdata/MapRecords.h"
#include "game/props/Door.h"
#include "game/props/Generator.h"
#include "game/props/Note.h"
#include "game/props/PropComponents.h"
#include "game/props/Switch.h"
#include "game/props/TriggerArea.h"
#include "game/props/Vent.h"

namespace hf::props {
namespace {

using Kind = mapdata::ObjectData::Kind;

// A target that counts the runs of its one action.
class Target : public interaction::InteractiveObjectBase {
public:
    int runs = 0;
    // One entry for each run, true if a user was passed. A switch runs its target with null, so it
    // leaves false here.
    std::vector<bool> withPlayer;

protected:
    void BuildActions() override {
        // Remotes find this action by its name, ignoring case: the switch test asks for "spawn"
        // and still runs it. Returning true reports the action as done.
        AddAction("Spawn", [this](interaction::IInteractor* p) {
            ++runs;
            withPlayer.push_back(p != nullptr);
            return true;
        });
    }
};

class PropsTest : public ::testing::Test {
protected:
    // The editor flag is static and one test turns it on. Clearing it here, which also happens
    // after a failed test, keeps it from reaching the next one.
    void TearDown() override { core::Engine::isMapEditorActive = false; }
    // Setting the id is enough for a remote to find the prop as its target; no frame has to run
    // first.
    template <typename T>
    T& Make(int id, const char* name = "prop") {
        GameObject& go = GameObject::Create(name);
        T& t = go.AddComponent<T>();
        t.SetID(id);
        return t;
    }
    Application app;
};

TEST_F(PropsTest, EachPropTakesOnlyItsOwnRecordKind) {
    mapdata::DoorData door;
    door.keyName = "Cellar Key";
    door.keyID = "cellar";
    mapdata::NoteData note;
    note.content = "run";
    mapdata::VentData vent;
    // The vent's target is 8 and the remote's is 4, so a prop that took its id from the wrong
    // record would show in the checks.
    vent.targetID = 8;
    mapdata::RemoteData remote;
    remote.targetID = 4;
    remote.targetAction = "Spawn";
    mapdata::KeyData key;
    key.keyID = "cellar";
    const std::vector<const mapdata::ObjectData*> records = {&door, &note, &vent, &remote, &key};

    struct Case {
        const char* what;
        // Builds the prop when its case is run, not when the table is filled. It also stores a
        // typed pointer, since the receiver interface it returns does not give access to the
        // fields that check reads.
        std::function<interaction::IMapDataReceiver&()> make;
        Kind takes;
        std::function<void()> check;
    };
    // These are null until the make of their own case has run, so check must not be called before
    // it. The lambdas capture them by reference and see the value set later.
    Door* d = nullptr;
    Note* n = nullptr;
    Vent* v = nullptr;
    Switch* s = nullptr;
    items::ItemObjectBase* k = nullptr;
    const Case cases[] = {
        {"door", [&]() -> interaction::IMapDataReceiver& { return *(d = &Make<Door>(1)); },
         Kind::Door,
         [&] {
             EXPECT_EQ(d->requiredItemName(), "Cellar Key");
             EXPECT_EQ(d->uniqueItemID(), "cellar");
             // Demanding a key is not being locked by a player.
             EXPECT_TRUE(d->requiresItem());
             EXPECT_FALSE(d->IsLockedDoor());
         }},
        {"note", [&]() -> interaction::IMapDataReceiver& { return *(n = &Make<Note>(2)); },
         Kind::Note, [&] { EXPECT_EQ(n->noteText, "run"); }},
        {"vent", [&]() -> interaction::IMapDataReceiver& { return *(v = &Make<Vent>(3)); },
         Kind::Vent, [&] { EXPECT_EQ(v->targetID, 8); }},
        {"switch", [&]() -> interaction::IMapDataReceiver& { return *(s = &Make<Switch>(4)); },
         Kind::Remote,
         [&] {
             EXPECT_EQ(s->targetID, 4);
             EXPECT_EQ(s->targetAction, "Spawn");
         }},
        {"key",
         [&]() -> interaction::IMapDataReceiver& { return *(k = &Make<items::ItemObjectBase>(5)); },
         Kind::Key,
         [&] {
             EXPECT_EQ(k->itemID(), "cellar");
             // The item was given no name, so what is left of the display name is the space and
             // the id in brackets.
             EXPECT_EQ(k->displayName(), " [cellar]");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        interaction::IMapDataReceiver& r = c.make();
        for (const mapdata::ObjectData* rec : records) {
            // Records of other kinds are refused before the own one is applied.
            if (rec->GetKind() != c.takes) {
                EXPECT_FALSE(r.ApplyMapData(*rec)) << mapdata::ObjectData::KindName(rec->GetKind());
            }
        }
        // The prop's own record comes in a second pass, which also shows that earlier refusals do
        // not keep it from being accepted.
        for (const mapdata::ObjectData* rec : records) {
            if (rec->GetKind() == c.takes) {
                EXPECT_TRUE(r.ApplyMapData(*rec));
            }
        }
        c.check();
    }
}

TEST_F(PropsTest, ADoorWithoutAKeyIdIsNotLocked) {
    Door& d = Make<Door>(1);
    mapdata::DoorData open;
    open.keyName = "named but no id";
    EXPECT_TRUE(d.ApplyMapData(open));
    // isLocked is the lock that a player sets. Whether the door demands an item is a separate
    // state, read through requiresItem.
    EXPECT_FALSE(d.isLocked);
}

TEST_F(PropsTest, TriggerAreaSizesItsBoxOutsideTheEditorOnly) {
    for (bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "editor" : "game");
        // Has to be set before ApplyMapData, which reads the flag to decide whether the box gets
        // the size of the record.
        core::Engine::isMapEditorActive = editor;
        GameObject& go = GameObject::Create("area");
        auto& box = go.AddComponent<BoxCollider2D>();
        // Starts at a size unlike the record's 3 by 2, so a box left alone in the editor can be
        // told from one that was sized.
        box.SetSize({1, 1});
        auto& area = go.AddComponent<TriggerArea>();
        mapdata::TriggerData t;
        t.oneTime = true;
        t.size = {3, 2};
        // remoteData is optional, so it has to be given a value before its fields are written;
        // access through an empty optional is undefined.
        t.remoteData.emplace();
        t.remoteData->targetID = 9;
        t.remoteData->targetAction = "Spawn";
        EXPECT_TRUE(area.ApplyMapData(t));
        EXPECT_TRUE(area.oneTime);
        EXPECT_EQ(area.targetID, 9);
        // The area keeps the record's size in both modes; the editor flag affects the collider
        // alone.
        EXPECT_EQ(area.size, (Vec2{3, 2}));
        EXPECT_EQ(box.size(), editor ? Vec2(1, 1) : Vec2(3, 2));
        EXPECT_TRUE(area.IsTriggerArea());
        EXPECT_EQ(area.objectType, interaction::InteractiveObjectType::Trigger);
    }
}

TEST_F(PropsTest, ASwitchRunsItsTargetOnceWithNoPlayerAndLocksItsTarget) {
    Target& target = Make<Target>(10, "spawner");
    Switch& sw = Make<Switch>(1, "lever");
    sw.targetID = 10;
    sw.targetAction = "spawn";
    // Initialize looks up id 10 and takes away the target's direct use, so the target has to exist
    // with its id by now. The switch can still run it.
    sw.Initialize();
    EXPECT_FALSE(target.interactable()) << "a remote's target is operated only through it";
    EXPECT_TRUE(sw.interactable());

    int events = 0;
    auto sub = sw.onInteract.Subscribe([&](const std::string& a, interaction::IInteractor*) {
        EXPECT_EQ(a, "interact");
        ++events;
    });
    // The first use runs the target, turns the switch on and makes it unusable. The second stops
    // before the target and before the event.
    sw.InvokeInteraction({}, "Interact", nullptr);
    sw.InvokeInteraction({}, "interact", nullptr);
    EXPECT_EQ(target.runs, 1);
    EXPECT_EQ(target.withPlayer, std::vector<bool>{false});
    EXPECT_TRUE(sw.isOn);
    EXPECT_FALSE(sw.interactable());
    EXPECT_EQ(events, 1) << "the second use took no effect";

    // A switch whose target does not exist still switches on.
    Switch& lonely = Make<Switch>(2, "lonely lever");
    // No object here has this id. The failed lookup must not keep the switch from changing its own
    // state.
    lonely.targetID = 404;
    lonely.InvokeInteraction({}, "Interact", nullptr);
    EXPECT_TRUE(lonely.isOn);
}

TEST_F(PropsTest, SwitchShowsItsPosition) {
    GameObject& go = GameObject::Create("lever");
    GameObject& on = GameObject::Create("on", &go.transform());
    GameObject& off = GameObject::Create("off", &go.transform());
    // The object is inactive while the component is added, so that both positions are assigned
    // before the switch becomes active.
    go.SetActive(false);
    Switch& sw = go.AddComponent<Switch>();
    sw.onTransform = on;
    sw.offTransform = off;
    go.SetActive(true);
    app.RunFrame();  // Start shows the off position
    EXPECT_FALSE(on.activeSelf());
    EXPECT_TRUE(off.activeSelf());
    // The shown child is swapped within the call, with no frame in between.
    sw.SwitchOn(true);
    EXPECT_TRUE(on.activeSelf());
    EXPECT_FALSE(off.activeSelf());
}

TEST_F(PropsTest, TriggerAreaFiresOnceOrOnEveryEntry) {
    for (bool oneTime : {true, false}) {
        SCOPED_TRACE(oneTime ? "one time" : "repeating");
        Target& target = Make<Target>(20, "target");
        TriggerArea& area = Make<TriggerArea>(21, "area");
        area.oneTime = oneTime;
        area.targetID = 20;
        area.targetAction = "Spawn";
        EXPECT_TRUE(area.ExecTrigger(nullptr));
        // The second entry is refused for a one-time area and accepted for a repeating one.
        EXPECT_EQ(area.ExecTrigger(nullptr), !oneTime);
        // A third entry, this time through the action's name, follows the same rule. The target
        // has then run once in all for a one-time area and three times for a repeating one.
        area.InvokeInteraction({}, "ExecTrigger", nullptr);
        EXPECT_EQ(target.runs, oneTime ? 1 : 3);
        // Set in both modes, so this flag blocks a further entry only together with oneTime.
        EXPECT_TRUE(area.triggered);
        // Both passes use the ids 20 and 21. The first pair has to be gone before the next is
        // made, and the frame completes the removal.
        Destroy(target.gameObject());
        Destroy(area.gameObject());
        app.RunFrame();
    }
}

TEST_F(PropsTest, TemplatesAndTheTuningTableReachTheSharedFieldsOfEveryProp) {
    // Both registrations have to come before the first Find, which looks the types up by name.
    RegisterPropComponents();
    items::ItemObjectBase::Register();
    for (const char* name :
         {"Door", "ExitDoor", "Generator", "Note", "Vent", "TriggerArea", "Switch", "HidingSpot",
          "Vaultable", "ItemObject", "InteractionGroup", "TestObject"}) {
        SCOPED_TRACE(name);
        const ComponentType* type = TypeRegistry::Instance().Find(name);
        ASSERT_NE(type, nullptr);
        for (const char* field : {"ID", "interactableByEnemy", "statKeyName", "interactionTime",
                                  "objectType", "interactable", "floorIndex"})
            EXPECT_NE(type->FindField(field), nullptr) << field;
        GameObject& go = GameObject::Create(name);
        // The cast is unchecked, so each name in the list must stand for a type derived from
        // InteractiveObjectBase; another type here would be undefined behaviour.
        auto& c = static_cast<interaction::InteractiveObjectBase&>(type->AddTo(go));
        // The values go in through the registered setters and are read back from the members,
        // which shows that a field found by name is tied to the shared one in the base class.
        type->FindField("interactableByEnemy")->set(c, FieldValue(true));
        type->FindField("interactionTime")->set(c, FieldValue(2.5f));
        type->FindField("statKeyName")->set(c, FieldValue(std::string("door_time")));
        EXPECT_TRUE(c.interactableByEnemy);
        EXPECT_FLOAT_EQ(c.interactionTime, 2.5f);
        EXPECT_EQ(c.statKeyName, "door_time");
    }
}

}  // namespace
}  // namespace hf::props
