/*
 * Builds small trees of game objects and checks how a transform combines its own position,
 * rotation and scale with its parent's, and what a change of parent does to values, tree shape and
 * active state. The fixture gives each test its own application, and the second argument of
 * GameObject::Create is the parent. No test here runs a frame, so the new values must be readable
 * as soon as a setter returns. World values are compared with a small tolerance because they pass
 * through floating-point rotation.
 */
#include "engine/core/Transform.h"

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"

#include "TestSupport.h"

namespace hf {
namespace {

using TransformTest = test::AppFixture;

void ExpectNear(Vec3 a, Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

struct ChainCase {
    const char* name;
    Vec3 parentPos;
    float parentRot;
    Vec3 parentScale;
    Vec3 childLocal;
    Vec3 expectedWorld;
    float childRot;
    float expectedWorldRot;
};

TEST_F(TransformTest, WorldValuesFollowTheParentChain) {
    // Scale comes first, then rotation, then the parent's position. In "scale then rotate" the
    // child at (1, 1) scales by (2, 3) to (2, 3), turns 90 degrees to (-3, 2) and moves by (1, 0)
    // to (-2, 2). A negative scale on one axis reverses the child's angle, so 30 becomes -30.
    const ChainCase cases[] = {
        {"translate only", {2, 3, 1}, 0, {1, 1, 1}, {1, 1, 0}, {3, 4, 1}, 10, 10},
        {"rotate 90", {0, 0, 0}, 90, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, 0, 90},
        {"scale then rotate", {1, 0, 0}, 90, {2, 3, 1}, {1, 1, 0}, {1 - 3, 2, 0}, 30, 120},
        {"mirror flips rotation", {0, 0, 0}, 0, {-1, 1, 1}, {1, 0, 0}, {-1, 0, 0}, 30, -30},
        {"z scales", {0, 0, 5}, 45, {1, 1, 2}, {0, 0, 1}, {0, 0, 7}, 0, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& p = GameObject::Create("P");
        GameObject& ch = GameObject::Create("C", &p.transform());
        p.transform().SetLocalPosition(c.parentPos);
        p.transform().SetLocalRotation(c.parentRot);
        p.transform().SetLocalScale(c.parentScale);
        ch.transform().SetLocalPosition(c.childLocal);
        ch.transform().SetLocalRotation(c.childRot);
        ExpectNear(ch.transform().position(), c.expectedWorld, "position");
        EXPECT_NEAR(ch.transform().rotation(), c.expectedWorldRot, 1e-4f);
        // Round trips through the inverse and the setters.
        ExpectNear(p.transform().InverseTransformPoint(c.expectedWorld), c.childLocal, "inverse");
        ch.transform().SetPosition({5, -2, 0.5f});
        ExpectNear(ch.transform().position(), {5, -2, 0.5f}, "set world position");
        // The setter has to undo the parent's part: under the mirrored parent a world angle of 12
        // needs a local angle of -12.
        ch.transform().SetRotation(12);
        EXPECT_NEAR(ch.transform().rotation(), 12, 1e-4f);
    }
}

TEST_F(TransformTest, SetParentKeepsWorldValuesOrLocalValues) {
    GameObject& p = GameObject::Create("P");
    p.transform().SetLocalPosition({10, 0, 0});
    p.transform().SetLocalRotation(90);
    p.transform().SetLocalScale({2, 2, 1});
    GameObject& a = GameObject::Create("A");
    a.transform().SetLocalPosition({1, 2, 0});
    a.transform().SetLocalRotation(15);

    // Keeping world values rewrites the local ones: the angle becomes 15 - 90 = -75 and the x and
    // y scale 1 / 2 = 0.5.
    a.transform().SetParent(&p.transform(), true);
    ExpectNear(a.transform().position(), {1, 2, 0}, "world position kept");
    EXPECT_NEAR(a.transform().rotation(), 15, 1e-4f);
    ExpectNear(a.transform().lossyScale(), {1, 1, 1}, "world scale kept");
    EXPECT_EQ(p.scene().rootCount(), 1u) << "no longer a root";

    GameObject& b = GameObject::Create("B");
    b.transform().SetLocalPosition({1, 0, 0});
    b.transform().SetParent(&p.transform(), false);
    ExpectNear(b.transform().localPosition(), {1, 0, 0}, "local kept");
    // The kept local (1, 0) scales to (2, 0), turns to (0, 2) and moves by (10, 0) to (10, 2).
    ExpectNear(b.transform().position(), {10, 2, 0}, "moved with the parent");

    b.transform().SetParent(nullptr);
    ExpectNear(b.transform().position(), {10, 2, 0}, "unparented keeps world position");
    EXPECT_EQ(p.transform().childCount(), 1u);
}

TEST_F(TransformTest, CyclesAreRejectedAndLeaveTheTreeUnchanged) {
    GameObject& a = GameObject::Create("A");
    GameObject& b = GameObject::Create("B", &a.transform());
    GameObject& c = GameObject::Create("C", &b.transform());
    EXPECT_THROW(a.transform().SetParent(&c.transform()), std::invalid_argument);
    EXPECT_THROW(a.transform().SetParent(&a.transform()), std::invalid_argument);
    // The refused calls must throw before they unlink anything, so A is still the root.
    EXPECT_EQ(a.transform().parent(), nullptr);
    EXPECT_EQ(&c.transform().root(), &a.transform());
}

TEST_F(TransformTest, ReparentingUnderAnInactiveParentDisablesTheSubtree) {
    GameObject& off = GameObject::Create("Off");
    off.SetActive(false);
    GameObject& a = GameObject::Create("A");
    GameObject& child = GameObject::Create("Child", &a.transform());
    a.transform().SetParent(&off.transform());
    EXPECT_FALSE(a.activeInHierarchy());
    EXPECT_FALSE(child.activeInHierarchy());
    // Neither object's own active flag was touched, so leaving the inactive parent is enough to
    // bring both back.
    a.transform().SetParent(nullptr);
    EXPECT_TRUE(child.activeInHierarchy());
}

TEST_F(TransformTest, SiblingOrderCanBeChanged) {
    GameObject& p = GameObject::Create("P");
    GameObject& a = GameObject::Create("A", &p.transform());
    GameObject& b = GameObject::Create("B", &p.transform());
    GameObject& c = GameObject::Create("C", &p.transform());
    // A, B, C becomes C, A, B here and C, B, A after the next line.
    c.transform().SetAsFirstSibling();
    a.transform().SetAsLastSibling();
    std::vector<std::string> names;
    for (Transform* t : p.transform().children())
        names.push_back(t->gameObject().name());
    EXPECT_EQ(names, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(b.transform().GetSiblingIndex(), 1u);
    EXPECT_EQ(&p.transform().GetChild(0), &c.transform());
    EXPECT_THROW(p.transform().GetChild(3), std::out_of_range);
}

TEST_F(TransformTest, ZeroScaleAxisDoesNotProduceNaN) {
    GameObject& p = GameObject::Create("P");
    p.transform().SetLocalScale({0, 1, 1});
    // Undoing a scale of 0 would divide 3 by 0; the flattened axis must give 0 while y stays 4 / 1
    // = 4.
    Vec3 local = p.transform().InverseTransformPoint({3, 4, 0});
    EXPECT_EQ(local.x, 0.0f);
    EXPECT_EQ(local.y, 4.0f);
}

}  // namespace
}  // namespace hf
