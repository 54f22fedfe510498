/*
 * Steps a headless application by hand and compares where bodies and colliders end up with
 * positions worked out from speed and time: at 0.02 seconds per frame, Steps(50) is one second of
 * motion. The Bodies tests share the fixture's setup and create, move and destroy objects through
 * it. The determinism test instead builds two applications, one after the other, and compares
 * their results exactly. The layer name test works on static state, which it resets at both ends.
 */
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Reflection.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsTestSupport.h"
#include "engine/physics/PolygonCollider2D.h"

namespace hf {
namespace {

using Bodies = test::PhysicsFixture;
using Type = Rigidbody2D::BodyType;

struct Ball {
    GameObject* go;
    Rigidbody2D* rb;
    CircleCollider2D* circle;
};

Ball MakeBall(Vec2 at, Type type, float radius = 0.5f) {
    GameObject& go = GameObject::Create("Ball");
    go.transform().SetPosition(at);
    auto& circle = go.AddComponent<CircleCollider2D>();
    circle.SetRadius(radius);
    auto& rb = go.AddComponent<Rigidbody2D>();
    rb.SetBodyType(type);
    return {&go, &rb, &circle};
}

TEST_F(Bodies, VelocityMovesTheObjectByKind) {
    struct Case {
        Type type;
        float expectedX;  // after one second at 3 units per second
    };
    for (Case c :
         {Case{Type::Dynamic, 3.0f}, Case{Type::Kinematic, 3.0f}, Case{Type::Static, 0.0f}}) {
        Ball ball = MakeBall({0, 0}, c.type);
        ball.rb->SetVelocity({3, 0});
        // Fifty steps of 0.02 seconds at speed 3 give 3 units; the static body is given the same
        // velocity and has to ignore it.
        Steps(50);
        EXPECT_NEAR(ball.go->transform().position().x, c.expectedX, 1e-3f)
            << static_cast<int>(c.type);
        EXPECT_NEAR(ball.go->transform().position().y, 0.0f, 1e-4f) << "no gravity by default";
        Destroy(*ball.go);
        Steps(1);
    }
}

TEST_F(Bodies, BodyTypeSwitchesAtRunTime) {
    Ball ball = MakeBall({0, 0}, Type::Dynamic);
    ball.rb->SetVelocity({2, 0});
    Steps(25);
    EXPECT_NEAR(ball.rb->position().x, 1.0f, 1e-3f);
    ball.rb->SetBodyType(Type::Static);
    // A body that kept its speed of 2 would reach x = 2 in this time.
    Steps(25);
    EXPECT_NEAR(ball.rb->position().x, 1.0f, 1e-3f);
    ball.rb->SetBodyType(Type::Kinematic);
    // Set again after the switch: 25 steps at speed 4 bring y to 2, whatever became of the earlier
    // velocity.
    ball.rb->SetVelocity({0, 4});
    Steps(25);
    EXPECT_NEAR(ball.rb->position().y, 2.0f, 1e-3f);
    EXPECT_TRUE(ball.rb->isKinematic());
}

TEST_F(Bodies, MovePositionArrivesInOneStepAndKeepsTheVelocity) {
    for (Type type : {Type::Kinematic, Type::Dynamic}) {
        Ball ball = MakeBall({0, 0}, type);
        // Covering this way in one step amounts to 50 units per second in x. None of it may remain
        // as velocity: over the five steps below it would carry the ball another 5 units.
        ball.rb->MovePosition({1.0f, 2.0f});
        Steps(1);
        EXPECT_NEAR(ball.go->transform().position().x, 1.0f, 1e-4f);
        EXPECT_NEAR(ball.go->transform().position().y, 2.0f, 1e-4f);
        EXPECT_NEAR(ball.rb->velocity().SqrLength(), 0.0f, 1e-8f);
        Steps(5);
        EXPECT_NEAR(ball.go->transform().position().x, 1.0f, 1e-4f) << "no drift afterwards";
        Destroy(*ball.go);
        Steps(1);
    }
}

TEST_F(Bodies, DynamicBodyStopsAtAWallUnlessTheLayersIgnoreEachOther) {
    for (bool ignore : {false, true}) {
        GameObject& wall = Box("Wall", {3, 0}, {1, 4}, /*layer=*/5);
        Ball ball = MakeBall({0, 0}, Type::Dynamic);
        ball.go->SetLayer(6);
        physics.IgnoreLayerCollision(5, 6, ignore);
        ball.rb->SetVelocity({5, 0});
        // Two seconds at speed 5 would end at x = 10. The limit of 9 lies well behind the wall's
        // far face at 3.5, so exceeding it shows that the ball went through.
        Steps(100);
        float x = ball.go->transform().position().x;
        if (ignore) {
            EXPECT_GT(x, 9.0f);
        } else {
            EXPECT_NEAR(x, 2.0f, 0.02f);  // the ball's edge rests on the wall's face at 2.5
        }
        Destroy(wall);
        Destroy(*ball.go);
        Steps(1);
    }
}

TEST_F(Bodies, ObjectMovedByHandTakesItsBodyAlong) {
    Ball ball = MakeBall({0, 0}, Type::Dynamic);
    ball.rb->SetVelocity({1, 0});
    Steps(1);
    ball.go->transform().SetPosition(Vec3{10, 10, 2});
    // The jump must not clear the velocity: one second at speed 1 leads from 10 to 11.
    Steps(50);
    Vec3 p = ball.go->transform().position();
    EXPECT_NEAR(p.x, 11.0f, 1e-2f);
    EXPECT_NEAR(p.y, 10.0f, 1e-4f);
    EXPECT_EQ(p.z, 2.0f) << "depth is not the simulation's";
    EXPECT_EQ(physics.OverlapPoint({11, 10}), ball.circle);
    // No step runs between this call and the checks, so both the query and the transform must see
    // the new position at once.
    ball.rb->SetPosition({-4, 0});
    EXPECT_EQ(physics.OverlapPoint({-4, 0}), ball.circle);
    EXPECT_EQ(ball.go->transform().position().x, -4.0f);
}

TEST_F(Bodies, KinematicBodyMovedByHandKeepsItsExactRotation) {
    Ball ball = MakeBall({0, 0}, Type::Kinematic);
    for (float angle : {90.0f, 33.3f, -170.0f}) {
        ball.go->transform().SetRotation(angle);
        Steps(3);
        // Compared without tolerance: an angle converted for the simulation and read back, such as
        // 33.3, could differ in its last digits.
        EXPECT_EQ(ball.go->transform().rotation(), angle);
    }
    // Turning starts from the loop's last angle: -170 plus 90 degrees in one second gives -80.
    ball.rb->SetAngularVelocity(90.0f);
    Steps(50);
    EXPECT_NEAR(ball.go->transform().rotation(), -80.0f, 0.01f);
}

TEST_F(Bodies, CollidersJoinTheNearestEnabledBody) {
    GameObject& root = GameObject::Create("Root");
    GameObject& child = GameObject::Create("Child", &root.transform());
    child.transform().SetLocalPosition({1, 0, 0});
    auto& circle = child.AddComponent<CircleCollider2D>();
    Steps(1);
    EXPECT_EQ(circle.attachedRigidbody(), nullptr);

    // A body added to the parent afterwards carries the child's collider.
    auto& rb = root.AddComponent<Rigidbody2D>();
    rb.SetBodyType(Type::Kinematic);
    rb.SetVelocity({2, 0});
    // Half a second at speed 2 moves the root from 0 to 1, and the child, one unit ahead of it, to
    // 2.
    Steps(25);
    EXPECT_EQ(circle.attachedRigidbody(), &rb);
    EXPECT_NEAR(child.transform().position().x, 2.0f, 1e-3f);
    EXPECT_EQ(physics.OverlapPoint({2.2f, 0}), &circle);

    // Without the body the collider is static where it stands.
    rb.SetEnabled(false);
    // A body still moving would take the child on to x = 3 in this time.
    Steps(25);
    EXPECT_EQ(circle.attachedRigidbody(), nullptr);
    EXPECT_EQ(physics.OverlapPoint({2.2f, 0}), &circle);
    EXPECT_NEAR(child.transform().position().x, 2.0f, 1e-3f);
    rb.SetEnabled(true);
    Steps(1);
    EXPECT_EQ(circle.attachedRigidbody(), &rb);
    EXPECT_GT(child.transform().position().x, 2.0f) << "the velocity survives the pause";
}

TEST_F(Bodies, ReflectionTableSetsColliderAndBodyFields) {
    RegisterPhysicsComponents();
    // The lower-case spelling checks that type lookup ignores case.
    const ComponentType* box = TypeRegistry::Instance().Find("boxcollider2d");
    const ComponentType* poly = TypeRegistry::Instance().Find("PolygonCollider2D");
    const ComponentType* body = TypeRegistry::Instance().Find("Rigidbody2D");
    ASSERT_TRUE(box && poly && body);
    GameObject& go = GameObject::Create("Templated");
    auto& b = static_cast<BoxCollider2D&>(box->AddTo(go));
    box->FindField("size")->set(b, Vec2{3, 4});
    box->FindField("isTrigger")->set(b, true);
    EXPECT_EQ(b.size(), (Vec2{3, 4}));
    EXPECT_TRUE(b.isTrigger());

    auto& p = static_cast<PolygonCollider2D&>(poly->AddTo(go));
    const FieldInfo* points = poly->FindField("points");
    // Points travel as text, one "x,y" string per point. The exponent form -1e1 is read as -10 and
    // comes back written as -10, so a round trip keeps the values but not the spelling.
    points->set(p, std::vector<std::string>{"0,0", "2,0", "1.5,-1e1"});
    EXPECT_EQ(p.points(), (std::vector<Vec2>{{0, 0}, {2, 0}, {1.5f, -10}}));
    EXPECT_EQ(std::get<std::vector<std::string>>(points->get(p)),
              (std::vector<std::string>{"0,0", "2,0", "1.5,-10"}));
    for (const char* bad : {"1", "1,", "a,2", "1,2,3", ""}) {
        EXPECT_THROW(points->set(p, std::vector<std::string>{bad}), std::invalid_argument) << bad;
    }

    auto& rb = static_cast<Rigidbody2D&>(body->AddTo(go));
    // Enum fields are set by number: 1 is Kinematic, while 7 stands for no body type and is
    // refused.
    body->FindField("bodyType")->set(rb, 1);
    EXPECT_EQ(rb.bodyType(), Type::Kinematic);
    EXPECT_THROW(body->FindField("bodyType")->set(rb, 7), std::invalid_argument);
    EXPECT_THROW(body->FindField("mass")->set(rb, 0.0f), std::invalid_argument);
}

// The same scene and inputs give bit-identical motion in a fresh application (peers that
// replay the same calls must agree).
TEST(PhysicsDeterminism, SameSceneSameStepsSameBits) {
    // Returns plain floats, because the application and the bodies that balls points to are gone
    // once it returns. The second run therefore starts after the first application has been
    // destroyed.
    auto run = [] {
        Application app(
            ApplicationOptions{.headless = true, .fixedFrameTime = 0.02f, .fixedDeltaTime = 0.02f});
        // Four walls centred 6 units from the origin and 1 thick, so their inner faces are at 5.5.
        // Their length of 13 spans -6.5 to 6.5 and closes the corners.
        for (int i = 0; i < 4; ++i) {
            GameObject& wall = GameObject::Create("Wall");
            wall.transform().SetPosition(
                Vec2{i < 2 ? (i ? 6.0f : -6.0f) : 0.0f, i < 2 ? 0.0f : (i == 2 ? 6.0f : -6.0f)});
            wall.AddComponent<BoxCollider2D>().SetSize(i < 2 ? Vec2{1, 13} : Vec2{13, 1});
        }
        std::vector<Rigidbody2D*> balls;
        for (int i = 0; i < 8; ++i) {
            GameObject& go = GameObject::Create("Ball");
            go.transform().SetPosition(Vec2{-4.0f + i, 0.3f * i - 1.0f});
            go.AddComponent<CircleCollider2D>().SetRadius(0.4f);
            auto& rb = go.AddComponent<Rigidbody2D>();
            // The x speeds fall from 3 for the leftmost ball to -4 for the rightmost, so the balls
            // run towards each other and the comparison covers collisions, not just free flight.
            rb.SetVelocity({3.0f - i, 1.5f * (i % 3) - 1.0f});
            balls.push_back(&rb);
        }
        for (int step = 0; step < 300; ++step)
            app.RunFrame(0.02f);
        std::vector<float> state;
        for (Rigidbody2D* rb : balls) {
            Vec3 p = rb->transform().position();
            state.insert(state.end(), {p.x, p.y, rb->transform().rotation(), rb->velocity().x});
        }
        return state;
    };
    std::vector<float> first = run();
    std::vector<float> second = run();
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(first, second);
    // The balls really moved (six seconds at up to 4 units per second) and stayed inside
    // the walls.
    for (std::size_t i = 0; i < first.size(); i += 4) {
        // Each ball fills four entries, so i / 4 is its index, from which the start is worked out
        // again.
        const float startX = -4.0f + static_cast<float>(i / 4);
        const float startY = 0.3f * static_cast<float>(i / 4) - 1.0f;
        EXPECT_GT(std::fabs(first[i] - startX) + std::fabs(first[i + 1] - startY), 0.5f);
        EXPECT_LT(std::fabs(first[i]), 6.0f);
        EXPECT_LT(std::fabs(first[i + 1]), 6.0f);
    }
}

TEST(LayerMaskNames, NamesAreUniqueIgnoringCaseAndBuildMasks) {
    // Names are static, so ones set earlier in the process could clash with those below; the reset
    // at the end spares later tests the same.
    LayerMask::ResetNames();
    LayerMask::SetLayerName(8, "Walls");
    LayerMask::SetLayerName(9, "Enemy");
    EXPECT_EQ(LayerMask::NameToLayer("walls"), 8);
    EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
    EXPECT_EQ(LayerMask::NameToLayer("Nowhere"), -1);
    EXPECT_EQ(LayerMask::LayerToName(9), "Enemy");
    EXPECT_EQ(LayerMask::GetMask({"Walls", "enemy"}), (1u << 8) | (1u << 9));
    // An unknown name makes GetMask throw, where NameToLayer returns -1. Layers run from 0 to 31,
    // one per mask bit, which puts 32 out of range.
    EXPECT_THROW(LayerMask::GetMask({"Nowhere"}), std::invalid_argument);
    EXPECT_THROW(LayerMask::SetLayerName(10, "WALLS"), std::invalid_argument);
    EXPECT_THROW(LayerMask::SetLayerName(32, "X"), std::out_of_range);
    LayerMask::SetLayerName(8, "");
    EXPECT_EQ(LayerMask::NameToLayer("Walls"), -1);
    LayerMask::ResetNames();
}

}  // namespace
}  // namespace hf
