/*
 * Checks that a floor derives its outline, wall and surrounding frames from its size, and that it
 * can be tested for containing a point and moved along x. The fixture builds the object tree by
 * hand, with FloorData added last, and the tests then call Initialize, which stores the values and
 * lays the children out. Outline and frames follow the true half of the size, while the wall uses
 * the half rounded down, so the two differ for odd sizes.
 */
#include "game/world/FloorData.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/render/SpriteRenderer.h"

namespace hf::world {
namespace {

// A floor object built like the floor template, with an outline sprite on a child of "Bounds".
struct FloorDataTest : ::testing::Test {
    Application app{ApplicationOptions{.headless = true}};
    GameObject* root = nullptr;
    SpriteRenderer* outline = nullptr;
    SpriteRenderer* frames[4] = {};
    FloorData* floor = nullptr;
    EdgeCollider2D* wall = nullptr;

    void SetUp() override {
        root = &GameObject::Create("Floor");
        GameObject& bounds = GameObject::Create("Bounds", &root->transform());
        GameObject& framesObject = GameObject::Create("Frames", &bounds.transform());
        for (int i = 0; i < 4; ++i) {
            // The names come from FloorData because the layout looks the frames up by name; index
            // i here is the same frame as frames[i], with "Right" last.
            GameObject& f =
                GameObject::Create(FloorData::FRAME_NAMES[i], &framesObject.transform());
            frames[i] = &f.AddComponent<SpriteRenderer>();
        }
        GameObject& outlineObject = GameObject::Create("Outline", &bounds.transform());
        // The scales 3, 2 and 4 given to the outline, Bounds and the wall are deliberately not 1,
        // so that a layout which forgets to reset them is noticed.
        outlineObject.transform().SetLocalScale({3, 3, 1});
        outline = &outlineObject.AddComponent<SpriteRenderer>();
        bounds.transform().SetLocalScale({2, 2, 2});
        GameObject& wallObject = GameObject::Create("Wall", &bounds.transform());
        wallObject.transform().SetLocalScale({4, 4, 1});
        wall = &wallObject.AddComponent<EdgeCollider2D>();
        for (const char* group : {"Props", "Decals", "Overlays", "Tiles"})
            GameObject::Create(group, &root->transform());
        floor = &root->AddComponent<FloorData>();
    }
};

// A 7 x 5 floor gets halves of 3 and 2, not 3.5 and 2.5, and a 1 x 1 floor shrinks to a single
// point at the origin. The fifth point repeats the first to close the outline.
TEST(FloorLayout, WallHalvesUseIntegerDivision) {
    struct Case {
        FloorSize size;
        float hw, hh;
    };
    const Case cases[] = {{{7, 5}, 3, 2}, {{8, 6}, 4, 3}, {{1, 1}, 0, 0}, {{80, 79}, 40, 39}};
    for (const Case& c : cases) {
        auto p = FloorLayout::WallPoints(c.size);
        const Vec2 expected[5] = {
            {-c.hw, -c.hh}, {-c.hw, c.hh}, {c.hw, c.hh}, {c.hw, -c.hh}, {-c.hw, -c.hh}};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(p[i].x, expected[i].x) << c.size.x << "x" << c.size.y << " point " << i;
            EXPECT_EQ(p[i].y, expected[i].y) << c.size.x << "x" << c.size.y << " point " << i;
        }
    }
}

TEST_F(FloorDataTest, SevenByFiveFloorIsLaidOut) {
    floor->Initialize({7, 5}, 2, true, "wind");
    EXPECT_EQ(floor->floorIndex, 2);
    EXPECT_TRUE(floor->hiddenFloor);
    EXPECT_EQ(floor->ambientName, "wind");

    EXPECT_EQ(outline->size.x, 7.0f);
    EXPECT_EQ(outline->size.y, 5.0f);
    EXPECT_EQ(outline->transform().localScale().x, 1.0f);
    EXPECT_EQ(outline->transform().parent()->localScale().x, 1.0f) << "Bounds scale reset";
    // The wall rectangle from (-3, -2) to (3, 2), closed.
    const Vec2 corners[5] = {{-3, -2}, {-3, 2}, {3, 2}, {3, -2}, {-3, -2}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(floor->wallPoints[i].x, corners[i].x) << i;
        EXPECT_EQ(floor->wallPoints[i].y, corners[i].y) << i;
    }
    ASSERT_EQ(wall->points().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(wall->points()[i].x, corners[i].x) << i;
        EXPECT_EQ(wall->points()[i].y, corners[i].y) << i;
    }
    EXPECT_EQ(wall->transform().localScale().x, 1.0f);

    // Frames: Top, Bottom, Left, Right with the default differences 5 and 10.
    struct Expect {
        float x, y, w, h;
    };
    // Each frame is 10 thick and its centre lies 5 beyond the floor's true edge: Top is at 5 / 2 +
    // 5 = 7.5, so its inner side touches the edge at 2.5. Along the edge it is twice the floor's
    // size, 2 * 7 = 14.
    const Expect e[4] = {
        {0, 7.5f, 14, 10}, {0, -7.5f, 14, 10}, {-8.5f, 0, 10, 10}, {8.5f, 0, 10, 10}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(FloorData::FRAME_NAMES[i]);
        Vec3 p = frames[i]->transform().localPosition();
        EXPECT_EQ(p.x, e[i].x);
        EXPECT_EQ(p.y, e[i].y);
        EXPECT_EQ(frames[i]->size.x, e[i].w);
        EXPECT_EQ(frames[i]->size.y, e[i].h);
        EXPECT_TRUE(frames[i]->gameObject().activeSelf());
    }
}

TEST_F(FloorDataTest, FramesHideButStillLayOutWhenTheEditorSaysSo) {
    floor->showFrames = false;
    floor->Initialize({10, 4}, 0, false, "");
    for (auto* f : frames)
        EXPECT_FALSE(f->gameObject().activeSelf());
    // Hidden frames are still placed: 4 / 2 + 5 = 7. The call after this shows them through its
    // argument, although showFrames was set to false above.
    EXPECT_EQ(frames[0]->transform().localPosition().y, 7.0f);
    floor->UpdateFloorBounds(true);
    for (auto* f : frames)
        EXPECT_TRUE(f->gameObject().activeSelf());
}

TEST_F(FloorDataTest, MissingPartsOfTheTemplate) {
    // No outline sprite: that step is skipped.
    Destroy(outline->gameObject());
    // The frame lets the destruction finish, so that Initialize no longer finds the child.
    app.RunFrame(0.1f);
    EXPECT_NO_THROW(floor->Initialize({3, 3}, 0, false, ""));
    // A missing frame is a template error that names the child.
    Destroy(frames[3]->gameObject());
    app.RunFrame(0.1f);
    try {
        floor->Initialize();
        // Reached only if nothing was thrown; without it a layout that ignores the missing frame
        // would pass.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("\"Right\""), std::string::npos) << e.what();
    }
}

TEST_F(FloorDataTest, InsideIncludesTheEdges) {
    floor->size = {7, 5};
    root->transform().SetPosition({20, 10, 0});
    struct Case {
        Vec3 p;
        bool inside;
    };
    const Case cases[] = {{{20, 10, 0}, true},      {{23.5f, 12.5f, 0}, true},
                          {{16.5f, 7.5f, 0}, true}, {{23.51f, 10, 0}, false},
                          {{20, 12.51f, 0}, false}, {{20, 10, 0.05f}, true},
                          {{20, 10, 0.06f}, false}, {{0, 0, 0}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(floor->IsInside(c.p), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;
}

// Floor 0 ignores the argument and goes to x = 0, while floor 3 takes 120 as it is, not multiplied
// by its index. The returned position matches where the object ends up in x. Starting at (5, 5)
// shows that the old position is replaced, not added to.
TEST_F(FloorDataTest, MovePositionKeepsTheGroundFloorAtTheOrigin) {
    root->transform().SetPosition({5, 5, 0});
    floor->floorIndex = 0;
    Vec3 p = floor->MovePosition(120);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(root->transform().position().x, 0.0f);
    floor->floorIndex = 3;
    p = floor->MovePosition(120);
    EXPECT_EQ(p.x, 120.0f);
    EXPECT_EQ(root->transform().position().x, 120.0f);
    EXPECT_EQ(root->transform().position().y, 0.0f);
}

}  // namespace
}  // namespace hf::world
