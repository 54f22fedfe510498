#include "engine/render/Lighting.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "RenderTestUtil.h"

namespace hf {
namespace {

// The test scene: a floor of demo tiles over the whole view, a wall along x = 0.5 (0.5 wide,
// 4 high) that casts shadows, and a light of radius 5 at (-1.5, 0) in a darkness of 0.95.
class LightingScene : public test::RenderFixture {
protected:
    LightingScene() {
        auto& floor = Place("floor", nullptr, 0, 0);
        floor.SetSpriteName("demo/floor");
        floor.drawMode = SpriteRenderer::DrawMode::Tiled;
        floor.size = {8, 6};
        floor.sortingOrder = -10;

        auto& wall = Place("wall", nullptr, 0.5f, 0);
        wall.SetSpriteName("demo/wall");
        wall.drawMode = SpriteRenderer::DrawMode::Sliced;
        wall.size = {0.5f, 4};
        wall.gameObject().AddComponent<ShadowCaster2D>().SetBox({0.5f, 4});

        auto& crate = Place("crate", nullptr, -2.5f, 1.5f);
        crate.SetSpriteName("demo/crate");

        GameObject& lightGo = GameObject::Create("lamp");
        lightGo.transform().SetPosition({-1.5f, 0, 0});
        light = &lightGo.AddComponent<LightSprite2D>();
        light->SetSpriteName("lights/soft");
        light->size = 10;
        light->color = Color::FromBytes(255, 240, 220);

        GameObject& sys = GameObject::Create("lighting");
        lighting = &sys.AddComponent<LightingSystem>();
        lighting->darkness = 0.95f;
    }

    LightSprite2D* light = nullptr;
    LightingSystem* lighting = nullptr;
};

// Both light map paths: computed on the CPU, and through SDL's blend modes (what accelerated
// renderers use).
TEST_F(LightingScene, LightWithShadowsBehindAWall) {
    for (const bool cpu : {true, false}) {
        SCOPED_TRACE(cpu ? "CPU light map" : "SDL blend modes");
        const std::string suffix = cpu ? "" : "_blend";
        render.cpuLighting = cpu;
        lighting->SetEnabled(true);
        light->castShadows = true;
        const Image shadowed = Frame();
        shadowed.SavePng(test::ArtifactPath("lighting_shadows" + suffix + ".png"));
        EXPECT_EQ(render.Stats().shadowedLights, 1);

        light->castShadows = false;
        const Image open = Frame();
        open.SavePng(test::ArtifactPath("lighting_no_shadows" + suffix + ".png"));

        lighting->SetEnabled(false);
        const Image unlit = Frame();
        unlit.SavePng(test::ArtifactPath("lighting_off" + suffix + ".png"));

        const double litSide = Luma(shadowed, -0.5f, -1.0f);
        const double behindWall = Luma(shadowed, 2.0f, 0.0f);
        const double behindWallOpen = Luma(open, 2.0f, 0.0f);
        const double farCorner = Luma(shadowed, 3.7f, 2.7f);
        const double farCornerUnlit = Luma(unlit, 3.7f, 2.7f);
        // The lit side of the wall is much brighter than its shadowed side.
        EXPECT_GT(litSide, 4 * behindWall + 20) << litSide << " vs " << behindWall;
        // Without shadow casting the light passes the wall.
        EXPECT_GT(behindWallOpen, 3 * behindWall + 10) << behindWallOpen << " vs " << behindWall;
        // Outside every light it is dark; with lighting off the same spot shows the floor.
        EXPECT_LT(farCorner, 12.0);
        EXPECT_GT(farCornerUnlit, 50.0);
        // The shadow ends where the wall ends: light passes over the wall's top end.
        EXPECT_GT(Luma(shadowed, 0.5f, 2.75f, 0.1f), 2 * behindWall);
        // The wall's own top takes the light that reaches it.
        EXPECT_GT(Luma(shadowed, 0.5f, 0.0f, 0.1f), 2 * behindWall);
    }
}

TEST_F(LightingScene, SelfShadowingCastersStayDarkInside) {
    light->castShadows = true;
    auto* caster = app.Find("wall")->GetComponent<ShadowCaster2D>();
    const double litTop = Luma(Frame(), 0.5f, 0.0f, 0.1f);
    caster->selfShadows = true;
    const double darkTop = Luma(Frame(), 0.5f, 0.0f, 0.1f);
    EXPECT_GT(litTop, 3 * darkTop + 10) << litTop << " vs " << darkTop;
}

TEST_F(LightingScene, GlobalSwitchAndPerCameraOptOutDrawUnlit) {
    const double lit = Luma(Frame(), 3.7f, 2.7f);
    render.lightingEnabled = false;
    const double globalOff = Luma(Frame(), 3.7f, 2.7f);
    render.lightingEnabled = true;
    camera->applyLighting = false;
    const double cameraOff = Luma(Frame(), 3.7f, 2.7f);
    EXPECT_LT(lit, 12.0);
    EXPECT_GT(globalOff, 50.0);
    EXPECT_NEAR(cameraOff, globalOff, 1.0);
}

TEST_F(LightingScene, DarknessSetsTheUnlitLevel) {
    light->gameObject().SetActive(false);
    lighting->darkness = 0.0f;
    const double none = Luma(Frame(), 0, 0);
    lighting->darkness = 0.5f;
    const double half = Luma(Frame(), 0, 0);
    lighting->darkness = 1.0f;
    const double full = Luma(Frame(), 0, 0);
    EXPECT_GT(none, 50.0);
    EXPECT_NEAR(half, none * 0.5, none * 0.1);
    EXPECT_LT(full, 2.0);
}

TEST_F(LightingScene, ConeLightShinesOnlyWhereItPoints) {
    for (const bool cpu : {true, false}) {
        SCOPED_TRACE(cpu ? "CPU light map" : "SDL blend modes");
        render.cpuLighting = cpu;
        light->SetSpriteName("lights/cone");
        light->castShadows = false;
        light->size = 6;
        light->transform().SetPosition({-2, 0, 0});
        light->transform().SetRotation(90);  // the cone opens towards +y
        const Image img = Frame();
        img.SavePng(test::ArtifactPath(cpu ? "lighting_cone.png" : "lighting_cone_blend.png"));
        EXPECT_GT(Luma(img, -2, 1.2f), 40.0);
        EXPECT_LT(Luma(img, -2, -1.2f), 12.0);
        EXPECT_LT(Luma(img, -0.8f, 0), 12.0);
    }
}

TEST_F(LightingScene, LightsOutOfViewAreSkipped) {
    light->transform().SetPosition({40, 0, 0});
    Frame();
    EXPECT_EQ(render.Stats().lightsDrawn, 0);
    light->transform().SetPosition({6, 0, 0});  // outside, but its radius reaches in
    Frame();
    EXPECT_EQ(render.Stats().lightsDrawn, 1);
}

// A shadow's edge drawn through the half-resolution light map: a flat light over a white floor,
// and a box whose shadow's left edge runs up and to the right, about 24 degrees from upright.
// Along the edge the drawn border must be a straight line, not a staircase of light map cells,
// and across it the light must fall off over a few pixels, not jump.
TEST_F(LightingScene, ShadowEdgeIsSmoothNotSteppedByTheLightMapCells) {
    app.Find("floor")->SetActive(false);
    app.Find("crate")->SetActive(false);
    app.Find("wall")->SetActive(false);
    SpriteRenderer& white = Place("white", Solid("white", Rgba8{255, 255, 255, 255}), 0, 0);
    white.transform().SetLocalScale({8, 6, 1});
    white.sortingOrder = -20;
    GameObject& box = GameObject::Create("box");
    box.transform().SetPosition({-2.2f, -0.4f, 0});
    box.AddComponent<ShadowCaster2D>().SetBox({0.6f, 0.2f});
    box.GetComponent<ShadowCaster2D>()->selfShadows = true;
    light->SetSprite(Solid("flat", Rgba8{255, 255, 255, 255}, 8, 8, 8.0f));
    light->transform().SetPosition({-3.5f, -2.5f, 0});
    light->size = 14;
    light->castShadows = true;
    lighting->darkness = 1.0f;
    ASSERT_EQ(lighting->lightMapScale, 0.5f);  // two screen pixels per light map cell
    const Image img = Frame();
    img.SavePng(test::ArtifactPath("lighting_shadow_edge.png"));

    // The edge leaves the box's corner (-2.5, -0.3) along (1, 2.2). Rows from y = 0.5 to 2.0.
    double lit = 0, dark = 0;
    {
        const Vec2 a = PixelOf(-2.6f, 1.2f), b = PixelOf(-1.6f, 1.2f);
        lit = img.At(static_cast<int>(a.x), static_cast<int>(a.y)).r;
        dark = img.At(static_cast<int>(b.x), static_cast<int>(b.y)).r;
    }
    ASSERT_GT(lit, 200.0);
    ASSERT_LT(dark, 10.0);
    const double half = (lit + dark) / 2;
    std::vector<double> rows, crossings;
    double steepest = 0;  // largest change between neighbouring pixels, as a share of the contrast
    for (float y = 0.5f; y <= 2.0f; y += 1.0f / 40) {
        const Vec2 p = PixelOf(-2.5f + (y + 0.3f) / 2.2f, y);
        const int py = static_cast<int>(p.y), px = static_cast<int>(p.x);
        double crossing = -1;
        for (int x = px - 12; x < px + 12; ++x) {
            const double a = img.At(x, py).r, b = img.At(x + 1, py).r;
            steepest = std::max(steepest, std::fabs(a - b) / (lit - dark));
            if (crossing < 0 && a >= half && b < half)
                crossing = x + 0.5 + (a - half) / (a - b);  // between the two pixel centres
        }
        ASSERT_GE(crossing, 0) << "no edge on row " << py;
        rows.push_back(py);
        crossings.push_back(crossing);
    }
    // The crossings' deviation from their straight fitted line.
    const double n = static_cast<double>(rows.size());
    double my = 0, mx = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        my += rows[i] / n;
        mx += crossings[i] / n;
    }
    double syy = 0, syx = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        syy += (rows[i] - my) * (rows[i] - my);
        syx += (rows[i] - my) * (crossings[i] - mx);
    }
    const double slope = syx / syy;
    double worst = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        worst = std::max(worst, std::fabs(crossings[i] - (mx + slope * (rows[i] - my))));
    EXPECT_NEAR(slope, -40.0 / 2.2 / 40.0, 0.05);  // pixels right per pixel row up
    EXPECT_LT(worst, 0.5) << "the edge steps";
    EXPECT_LT(steepest, 0.6) << "the edge jumps from lit to dark";
}

TEST(LightingData, AmbientColourFollowsDarknessAndTint) {
    Application app;
    GameObject& go = GameObject::Create("l");
    auto& l = go.AddComponent<LightingSystem>();
    l.darkness = 0.75f;
    l.ambientTint = Color{1, 0.5f, 0, 1};
    const Color a = l.AmbientColor();
    EXPECT_NEAR(a.r, 0.25f, 1e-5f);
    EXPECT_NEAR(a.g, 0.125f, 1e-5f);
    EXPECT_NEAR(a.b, 0.0f, 1e-5f);
    l.darkness = 3.0f;  // clamped
    EXPECT_NEAR(l.AmbientColor().r, 0.0f, 1e-5f);
}

}  // namespace
}  // namespace hf

namespace hf {
namespace {

// A window (the dummy video driver in tests) drawn by the software renderer: the light map is
// computed on the CPU straight in the window's surface, as in a windowed game without a GPU.
TEST(WindowedLighting, LightsTheWindowSurface) {
    // Only the dummy video driver and the software renderer: nothing of the machine's own
    // graphics stack is loaded.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    std::unique_ptr<RenderDevice> device;
    try {
        device = RenderDevice::CreateWindowed("lighting test", 160, 120, false);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no window here: " << e.what();
    }
    Application app;
    RenderSystem render(*device);
    GameObject& camGo = GameObject::Create("camera");
    auto& cam = camGo.AddComponent<Camera>();
    cam.orthographicSize = 1.5f;  // 40 pixels per unit
    cam.backgroundColor = Color::FromBytes(200, 200, 200);
    GameObject::Create("lighting").AddComponent<LightingSystem>().darkness = 1.0f;
    GameObject& lamp = GameObject::Create("lamp");
    lamp.transform().SetPosition({-1, 0, 0});
    auto& light = lamp.AddComponent<LightSprite2D>();
    light.size = 1.5f;
    render.RenderFrame(app);
    const Image img = device->ReadPixels();
    EXPECT_GT(img.At(40, 60).r, 120);  // under the lamp
    EXPECT_LT(img.At(120, 60).r, 5);   // dark elsewhere
}

}  // namespace
}  // namespace hf

namespace hf {
namespace {

// A lit room behind a wall with a doorway, seen by a viewer outside it: the line of sight darkens
// what the viewer cannot see.
class LineOfSightScene : public test::RenderFixture {
protected:
    LineOfSightScene() {
        auto& floor = Place("floor", nullptr, 0, 0);
        floor.SetSpriteName("demo/floor");
        floor.drawMode = SpriteRenderer::DrawMode::Tiled;
        floor.size = {8, 6};
        floor.sortingOrder = -10;
        // The wall along x = 0.5 with a doorway between y = -0.5 and 0.5.
        for (const float y : {-1.75f, 1.75f}) {
            GameObject& w = GameObject::Create("wall");
            w.transform().SetPosition({0.5f, y, 0});
            w.AddComponent<ShadowCaster2D>().SetBox({0.5f, 2.5f});
        }
        GameObject& d = GameObject::Create("door");
        d.transform().SetPosition({0.5f, 0, 0});
        door = &d.AddComponent<ShadowCaster2D>();
        door->SetBox({0.5f, 1.0f});

        GameObject& lightGo = GameObject::Create("room lamp");
        lightGo.transform().SetPosition({2.5f, 0, 0});
        auto& light = lightGo.AddComponent<LightSprite2D>();
        light.SetSpriteName("lights/soft");
        light.size = 8;
        light.color = Color::FromBytes(255, 240, 220);

        GameObject& sys = GameObject::Create("lighting");
        lighting = &sys.AddComponent<LightingSystem>();
        lighting->darkness = 0.8f;
        lighting->viewer = {-2.5f, 0.0f};
    }

    ShadowCaster2D* door = nullptr;
    LightingSystem* lighting = nullptr;
};

TEST_F(LineOfSightScene, LitRoomBehindAWallIsDarkAndSeenThroughAnOpenDoorIsLit) {
    for (const bool cpu : {true, false}) {
        SCOPED_TRACE(cpu ? "CPU light map" : "SDL blend modes");
        const std::string suffix = cpu ? "" : "_blend";
        render.cpuLighting = cpu;

        lighting->lineOfSight = false;
        door->SetEnabled(true);
        const Image free = Frame();
        lighting->lineOfSight = true;
        const Image closed = Frame();
        closed.SavePng(test::ArtifactPath("line_of_sight_closed" + suffix + ".png"));
        EXPECT_GE(render.Stats().lineOfSightAreas, 1);
        door->SetEnabled(false);
        const Image open = Frame();
        open.SavePng(test::ArtifactPath("line_of_sight_open" + suffix + ".png"));
        lighting->lineOfSight = false;
        const Image openFree = Frame();

        const double roomLit = Luma(free, 2.5f, 0.0f);
        // Through the closed door nothing of the lit room shows.
        EXPECT_LT(Luma(closed, 2.5f, 0.0f), roomLit / 3) << roomLit;
        // Through the open door the room is lit as without the line of sight.
        EXPECT_NEAR(Luma(open, 2.5f, 0.0f), Luma(openFree, 2.5f, 0.0f), 12.0);
        EXPECT_GT(Luma(open, 2.5f, 0.0f), 3 * Luma(closed, 2.5f, 0.0f));
        // Beside the doorway, behind the wall, it stays dark.
        EXPECT_LT(Luma(open, 2.5f, 2.2f), Luma(openFree, 2.5f, 2.2f) / 2);
        // The viewer's own side is untouched.
        EXPECT_NEAR(Luma(open, -2.5f, 1.0f), Luma(openFree, -2.5f, 1.0f), 4.0);
    }
}

}  // namespace
}  // namespace hf
