// World-space labels (the distance fade), the parallax layers and the menu's background scene.
#include "game/ui/world/WorldUI.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Camera.h"

#include "game/ui/world/ParallaxEffect.h"

namespace hf::ui::worldui {
namespace {

// Opacity is full up to and including the minimum, 1 - d² / max² beyond it, and the label is
// hidden past the maximum. At a distance of 6 that gives 1 - 36 / 144 = 0.75. The opacity jumps
// just past the minimum, where the formula gives about 0.89, and a label at exactly 12 still
// counts as shown with opacity 0.
TEST(WorldUI, OpacityFallsWithTheSquaredDistanceBeyondTheMinimum) {
    struct Case {
        float distance;
        bool shown;
        float alpha;
    };
    // minDistance 4, maxDistance 12.
    const std::vector<Case> cases = {
        {0.0f, true, 1.0f},
        {3.0f, true, 1.0f},
        {4.0f, true, 1.0f},
        {6.0f, true, 0.75f},
        {8.0f, true, 1.0f - 64.0f / 144.0f},
        {12.0f, true, 0.0f},
        {12.5f, false, 0.0f},
        {100.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        // The distance goes in squared but the two limits go in plain; passing a plain distance
        // would keep labels opaque too far out.
        const LabelFade f = WorldUIBase::Fade(c.distance * c.distance, 4.0f, 12.0f);
        EXPECT_EQ(f.shown, c.shown) << "at " << c.distance;
        if (c.shown) {
            EXPECT_NEAR(f.alpha, c.alpha, 1e-5) << "at " << c.distance;
        }
    }
}

class WorldUIScene : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject& cam = GameObject::Create("Main Camera");
        cam.AddComponent<Camera>();
        camera = cam;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            app.RunFrame(1.0f / 60.0f);
    }
    Application app;
    Ref<GameObject> camera;
};

TEST_F(WorldUIScene, ALabelFollowsItsDistanceToTheCamera) {
    GameObject& owner = GameObject::Create("Owner");
    owner.transform().SetPosition(Vec3(2, 0, 0));
    auto& label = owner.AddComponent<WorldUIBase>();
    label.minDistance = 4;
    label.maxDistance = 12;
    camera->transform().SetPosition(Vec3(2, -6, 0));  // 6 units below: half the maximum
    Frames(2);
    EXPECT_TRUE(label.mainTransform);
    EXPECT_NEAR(label.canvasGroup, 0.75f, 1e-5);
    camera->transform().SetPosition(Vec3(-11, 0, 0));  // 13 to the left
    Frames(1);
    EXPECT_FALSE(label.mainTransform);
    // One unit away is well within the minimum of 4, so only isEnabled can hide the label here.
    camera->transform().SetPosition(Vec3(2, 1, 0));
    label.isEnabled = false;
    Frames(1);
    EXPECT_FALSE(label.mainTransform) << "a disabled label is hidden however near";
    label.isEnabled = true;
    Frames(1);
    EXPECT_TRUE(label.mainTransform);
    EXPECT_FLOAT_EQ(label.canvasGroup, 1.0f);
}

// With the camera at the origin the offset is the layers' position times the multiplier: (3, 2) *
// 0.5 = (1.5, 1). The result tells whether the camera is near enough on both axes, to either side;
// the x limit lies between 7.9 and 8.5.
TEST(Parallax, LayersShiftWhereverTheCameraIsNearAndKeepStillFarAway) {
    struct Case {
        const char* what;
        Vec2 own;
        bool moves;
        Vec2 expected;  // multiplier 0.5, no wind
    };
    const std::vector<Case> cases = {
        {"right and above", {3, 2}, true, {1.5f, 1.0f}},
        {"left and below", {-3, -2}, true, {-1.5f, -1.0f}},
        {"left, near the edge", {-7.9f, 0}, true, {-3.95f, 0}},
        {"far to the left", {-9, 0}, false, {}},
        {"far below", {0, -8}, false, {}},
        {"far to the right", {8.5f, 1}, false, {}},
    };
    for (const Case& c : cases) {
        // Starts from values no case expects, so a call that returns true without writing the
        // offset fails the checks below.
        Vec2 out{99, 99};
        EXPECT_EQ(ParallaxEffect::Offset(c.own, {0, 0}, 0.5f, 0.0f, 1.0f, 0.3f, false, out),
                  c.moves)
            << c.what;
        if (c.moves) {
            EXPECT_NEAR(out.x, c.expected.x, 1e-5) << c.what;
            EXPECT_NEAR(out.y, c.expected.y, 1e-5) << c.what;
        }
    }
    // The wind adds sin(t * amplitude) * interval * multiplier on both axes.
    Vec2 out;
    // A quarter turn at amplitude 1 makes the sine 1, so the wind adds 1 * 0.4 * 0.5 = 0.2 to the
    // 0.5 that comes from the position.
    const float t = 3.14159265f / 2.0f;
    ASSERT_TRUE(ParallaxEffect::Offset({1, 1}, {0, 0}, 0.5f, t, 1.0f, 0.4f, true, out));
    EXPECT_NEAR(out.x, 0.5f + 0.2f, 1e-5);
    EXPECT_NEAR(out.y, 0.5f + 0.2f, 1e-5);
}

TEST_F(WorldUIScene, ParallaxDrawsFromItsOwnGeneratorAndMovesItsChildren) {
    auto make = [](unsigned seed) -> ParallaxEffect& {
        GameObject& go = GameObject::Create("Layers");
        for (int i = 0; i < 3; ++i)
            GameObject::Create("Child", &go.transform());
        auto& p = go.AddComponent<ParallaxEffect>();
        p.seed = seed;
        p.multiplier = {0.1f, 0.2f, 0.3f};
        // Keeps the sine out of the offset so that the positions checked below depend on the
        // multiplier alone; amplitude and interval are still drawn.
        p.windEffect = false;
        return p;
    };
    // Notes the first number that follows seed 1234, then seeds again to rewind the generator. A
    // component that drew from it or reseeded it, on creation or during the frame, would change
    // what the later std::rand() returns.
    std::srand(1234);
    const int expected = std::rand();
    std::srand(1234);
    ParallaxEffect& a = make(7);
    ParallaxEffect& b = make(7);
    ParallaxEffect& c = make(8);
    a.transform().SetPosition(Vec3(-2, -1, 0));
    Frames(1);
    EXPECT_EQ(std::rand(), expected) << "the shared generator is neither reseeded nor drawn from";
    ASSERT_EQ(a.children.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const float ra = a.children[i]->transform().localRotation();
        EXPECT_FLOAT_EQ(ra, b.children[i]->transform().localRotation()) << "same seed";
        EXPECT_GE(ra, -100.0f);
        EXPECT_LE(ra, 100.0f);
    }
    EXPECT_NE(a.children[0]->transform().localRotation(),
              c.children[0]->transform().localRotation());
    EXPECT_GE(a.amplitude, 0.8f);
    EXPECT_LE(a.amplitude, 1.3f);
    EXPECT_GE(a.interval, 0.08f);
    EXPECT_LE(a.interval, 0.6f);
    // Camera at the origin, layers at (-2, -1): the third child moves by 0.3 of that.
    EXPECT_NEAR(a.children[2]->transform().localPosition().x, -0.6f, 1e-5);
    EXPECT_NEAR(a.children[2]->transform().localPosition().y, -0.3f, 1e-5);
}

// The component loads its scene by itself within the first two frames, as LoadScene is called only
// further down. Destroying the menu object takes the scene away by the next frame, and bg must not
// be used from then on.
TEST_F(WorldUIScene, TheMenuBackgroundIsAddedAndRemovedWithItsComponent) {
    GameObject& menu = GameObject::Create("Menu");
    auto& bg = menu.AddComponent<MenuBackgroundScene>();
    Frames(2);
    ASSERT_TRUE(bg.Loaded());
    const Scene* scene = app.scenes().GetSceneByName(MenuBackgroundScene::DEFAULT_SCENE);
    ASSERT_NE(scene, nullptr);
    EXPECT_NE(app.scenes().GetActiveScene().name(), MenuBackgroundScene::DEFAULT_SCENE)
        << "added on top: the menu's scene stays active";
    EXPECT_FALSE(app.FindObjectsOfType<ParallaxEffect>().empty());
    // A repeated call must not add a second copy: the two loaded scenes are the active one and the
    // background.
    bg.LoadScene();
    EXPECT_EQ(app.scenes().GetLoadedScenes().size(), 2u) << "loaded once";
    Destroy(menu);
    Frames(1);
    EXPECT_EQ(app.scenes().GetSceneByName(MenuBackgroundScene::DEFAULT_SCENE), nullptr);
}

}  // namespace
}  // namespace hf::ui::worldui
