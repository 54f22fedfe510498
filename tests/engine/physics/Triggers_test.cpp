/*
 * Checks which enter and exit events reach scripts when a moving body's collider meets a door's
 * trigger area, and that each event is reported once. The scripts write lines to one shared log,
 * which the tests read and empty through Take(). Build() must come before Enter(), which moves the
 * body into the door and leaves the overlap standing with an empty log, so whatever a test reads
 * next comes from its own action.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/PhysicsTestSupport.h"

namespace hf {
namespace {

using Strings = std::vector<std::string>;

// Makes comparisons ignore delivery order while keeping duplicates, so an event reported twice
// still fails.
Strings Sorted(Strings s) {
    std::sort(s.begin(), s.end());
    return s;
}

// A door's trigger area and a monster whose body collider sits on a child of its rigid body.
struct TriggerScene : test::PhysicsFixture {
    GameObject* door = nullptr;
    GameObject* enemy = nullptr;
    GameObject* body = nullptr;

    // The collider sits on Body and the rigid body on its parent Enemy, and both carry a log. One
    // overlap therefore gives three lines: Door hears of Body, while Body and Enemy each hear of
    // Door.
    void Build(Rigidbody2D::BodyType type) {
        door = &Box("Door", {0, 0}, {2, 2}, 0, /*trigger=*/true);
        door->AddComponent<test::TriggerLog>(&log);
        enemy = &GameObject::Create("Enemy");
        enemy->transform().SetPosition(Vec2{5, 0});
        enemy->AddComponent<Rigidbody2D>().SetBodyType(type);
        enemy->AddComponent<test::TriggerLog>(&log);
        body = &GameObject::Create("Body", &enemy->transform());
        body->AddComponent<CircleCollider2D>().SetRadius(0.3f);
        body->AddComponent<test::TriggerLog>(&log);
        // Without gravity a dynamic body stays where it was put, so both body types can share the
        // same expectations.
        physics.SetGravity({0, 0});
    }
    void Enter() {
        // The first step runs with the enemy at x = 5, clear of the door, to show that nothing is
        // reported before the move.
        Steps(1);
        ASSERT_TRUE(Take().empty());
        enemy->transform().SetPosition(Vec2{0.5f, 0});  // moved by hand, as a path follower does
        Steps(1);
        ASSERT_EQ(Sorted(Take()),
                  Sorted({"Door enter Body", "Body enter Door", "Enemy enter Door"}));
        Steps(3);
        ASSERT_TRUE(Take().empty()) << "staying inside reports nothing";
    }
};

TEST_F(TriggerScene, EnterAndExitReachBothSidesOnceHoweverTheOverlapEnds) {
    struct Case {
        const char* name;
        // Must leave the exit events already in the log. The disabling cases run no step, so they
        // require the exit to be reported during SetEnabled(false) itself.
        std::function<void(TriggerScene&)> end;
        Strings exits;
    };
    const Case cases[] = {
        {"walks out",
         [](TriggerScene& s) {
             s.enemy->transform().SetPosition(Vec2{5, 0});
             s.Steps(1);
         },
         {"Door exit Body", "Body exit Door", "Enemy exit Door"}},
        {"body collider disabled",
         [](TriggerScene& s) { s.body->GetComponent<CircleCollider2D>()->SetEnabled(false); },
         {"Door exit Body", "Body exit Door", "Enemy exit Door"}},
        {"door trigger disabled",
         [](TriggerScene& s) { s.door->GetComponent<BoxCollider2D>()->SetEnabled(false); },
         {"Door exit Body", "Body exit Door", "Enemy exit Door"}},
        // Destruction waits for the end of the frame; the dying side's scripts that are still
        // enabled when its collider goes hear the exit too.
        {"body destroyed",
         [](TriggerScene& s) {
             Destroy(*s.body);
             s.Steps(1);
         },
         {"Door exit Body", "Body exit Door", "Enemy exit Door"}},
        {"door destroyed",
         [](TriggerScene& s) {
             Destroy(*s.door);
             s.Steps(1);
         },
         {"Door exit Body", "Body exit Door", "Enemy exit Door"}},
        {"monster destroyed with its child",
         [](TriggerScene& s) {
             // Enemy's own line is absent here: its script no longer listens when the child's
             // collider goes, whereas Body's still does.
             Destroy(*s.enemy);
             s.Steps(1);
         },
         {"Door exit Body", "Body exit Door"}},
        {"layers stop meeting",
         [](TriggerScene& s) {
             s.body->SetLayer(3);
             s.physics.IgnoreLayerCollision(0, 3);
             s.Steps(1);
         },
         {"Door exit Body", "Body exit Door", "Enemy exit Door"}},
    };
    for (Rigidbody2D::BodyType type :
         {Rigidbody2D::BodyType::Kinematic, Rigidbody2D::BodyType::Dynamic}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.name
                         << (type == Rigidbody2D::BodyType::Dynamic ? " dynamic" : " kinematic"));
            // A fresh scene per case: destroy what the last case left.
            for (GameObject* go : app.AllObjects())
                Destroy(*go);
            // The step carries out the pending destruction, and Take() then discards any exits it
            // caused, so they cannot leak into the next case.
            Steps(1);
            Take();
            Build(type);
            Enter();
            // A failed ASSERT inside Enter() returns only from Enter(), so the test has to stop
            // itself here.
            if (HasFatalFailure())
                return;
            c.end(*this);
            EXPECT_EQ(Sorted(Take()), Sorted(c.exits));
            Steps(3);
            EXPECT_TRUE(Take().empty()) << "the exit is delivered once";
            // Catches a pair still being tracked after its exit, which an empty log alone would
            // not reveal.
            EXPECT_EQ(physics.TriggerPairCount(), 0);
        }
    }
}

TEST_F(TriggerScene, ReenteringAfterAnExitReportsEnterAgain) {
    Build(Rigidbody2D::BodyType::Kinematic);
    Enter();
    auto* circle = body->GetComponent<CircleCollider2D>();
    circle->SetEnabled(false);
    // Reading the three exits also empties the log, so the later check sees only the new enter
    // events.
    EXPECT_EQ(Take().size(), 3u);
    circle->SetEnabled(true);
    Steps(1);
    EXPECT_EQ(Sorted(Take()), Sorted({"Door enter Body", "Body enter Door", "Enemy enter Door"}));
}

TEST_F(TriggerScene, StaticCollidersAndSolidPairsReportNoTriggers) {
    // Enter() is not called: the enemy stays at x = 5, where its circle of radius 0.3 overlaps the
    // wall at x = 5.2 but not the door.
    Build(Rigidbody2D::BodyType::Kinematic);
    // A collider without a rigid body standing in the trigger is not reported (nothing moves).
    Box("Crate", {0.2f, 0.2f}, {0.5f, 0.5f}).AddComponent<test::TriggerLog>(&log);
    // Two solid colliders overlapping are a contact, not a trigger.
    Box("Wall", {5.2f, 0}, {0.5f, 0.5f}).AddComponent<test::TriggerLog>(&log);
    Steps(3);
    EXPECT_TRUE(Take().empty());
}

TEST_F(TriggerScene, ExitHookThatDisablesAnotherColliderIsSafe) {
    Build(Rigidbody2D::BodyType::Dynamic);
    Enter();
    // The door's script switches the trigger off as soon as the body leaves.
    struct CloseOnExit : Component {
        // Changes the collider set while an exit is being delivered. Disabling the door would end
        // the same pair again, so the three expected lines also prove that no second exit is sent.
        void OnTriggerExit2D(Collider2D&) override {
            if (auto* box = GetComponent<BoxCollider2D>())
                box->SetEnabled(false);
        }
    };
    door->AddComponent<CloseOnExit>();
    body->GetComponent<CircleCollider2D>()->SetEnabled(false);
    EXPECT_EQ(Sorted(Take()), Sorted({"Door exit Body", "Body exit Door", "Enemy exit Door"}));
    Steps(2);
    EXPECT_TRUE(Take().empty());
    // Confirms that the hook really ran; otherwise the checks above could pass without it.
    EXPECT_FALSE(door->GetComponent<BoxCollider2D>()->IsEnabled());
}

}  // namespace
}  // namespace hf
