#include <filesystem>
#include <fstream>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer2D.h"

#include "RenderFixture.h"
#include "RenderTestUtil.h"

namespace hf {
namespace {

using test::RenderFixture;

constexpr Rgba8 RED{255, 0, 0, 255};
constexpr Rgba8 GREEN{0, 255, 0, 255};
constexpr Rgba8 BLUE{0, 0, 255, 255};
constexpr Rgba8 BLACK{0, 0, 0, 255};
constexpr Rgba8 WHITE{255, 255, 255, 255};

bool Near(Rgba8 a, Rgba8 b, int tol = 8) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

using RenderScene = RenderFixture;

TEST_F(RenderScene, SortingLayerThenOrderDecidesWhatIsOnTop) {
    SortingLayers::Set({"Background", "Default", "Foreground"});
    struct Case {
        const char* redLayer;
        int redOrder;
        const char* blueLayer;
        int blueOrder;
        bool redOnTop;
    };
    const Case cases[] = {
        {"Default", 1, "Default", 0, true},       {"Default", 0, "Default", 1, false},
        {"Foreground", -5, "Default", 100, true},  // the layer wins over the order
        {"background", 9, "Default", 0, false},    // layer names ignore case
        {"NoSuchLayer", 1, "Default", 0, true},    // unknown layers draw as Default
    };
    auto& red = Place("red", Solid("red", RED), 0, 0);
    auto& blue = Place("blue", Solid("blue", BLUE), 0, 0);
    // Straight blits into the screen surface and drawing through SDL agree.
    for (const bool direct : {true, false}) {
        render.directBlits = direct;
        for (const Case& c : cases) {
            red.sortingLayerName = c.redLayer;
            red.sortingOrder = c.redOrder;
            blue.sortingLayerName = c.blueLayer;
            blue.sortingOrder = c.blueOrder;
            const Rgba8 centre = At(Frame(), 0, 0);
            EXPECT_TRUE(Near(centre, c.redOnTop ? RED : BLUE))
                << c.redLayer << "/" << c.redOrder << " vs " << c.blueLayer << "/" << c.blueOrder
                << (direct ? " (direct)" : " (through SDL)");
        }
    }
    SortingLayers::Set({});
}

// A 4 x 4 sprite (1 x 1 unit) with a one-pixel black rim around a white middle.
SpritePtr RimSprite(SpriteLibrary& lib) {
    Image img(4, 4, BLACK);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x)
            img.Set(x, y, WHITE);
    SpritePtr base = lib.Add("rim", img, 4.0f);
    auto s = std::make_shared<Sprite>(*base);
    s->borderLeft = s->borderRight = s->borderTop = s->borderBottom = 1;
    return s;
}

TEST_F(RenderScene, SlicedKeepsBordersWhileSimpleStretchesThem) {
    // Drawn 3 units wide at x in [-1.5, 1.5]; the rim is 1/4 unit (10 px) when sliced.
    auto& sliced = Place("sliced", RimSprite(device->Sprites()), 0, 1.5f);
    sliced.drawMode = SpriteRenderer::DrawMode::Sliced;
    sliced.size = {3, 1};
    auto& simple = Place("simple", RimSprite(device->Sprites()), 0, -1.5f);
    simple.transform().SetLocalScale({3, 1, 1});
    const Image img = Frame();
    img.SavePng(test::ArtifactPath("sliced_vs_simple.png"));
    // 0.1 units in from the left edge: on the rim in both.
    EXPECT_TRUE(Near(At(img, -1.4f, 1.5f), BLACK));
    EXPECT_TRUE(Near(At(img, -1.4f, -1.5f), BLACK));
    // 0.32 units in: the middle when sliced (its rim ends at 0.25), still the stretched rim
    // (0.75 wide, pure black for its first half texel even with linear filtering) when simple.
    EXPECT_TRUE(Near(At(img, -1.18f, 1.5f), WHITE, 40));
    EXPECT_TRUE(Near(At(img, -1.18f, -1.5f), BLACK, 40));
    // The top rim stays 1/4 unit high in both (the height is not stretched).
    EXPECT_TRUE(Near(At(img, 0.0f, 1.95f), BLACK));
    EXPECT_TRUE(Near(At(img, 0.0f, 1.6f), WHITE));
}

TEST_F(RenderScene, TiledRepeatsAndFlipMirrors) {
    // 2 x 1 pixels, red then green, 2 px per unit: a tile 1 unit wide and 0.5 high.
    Image img(2, 1, RED);
    img.Set(1, 0, GREEN);
    SpritePtr two = device->Sprites().Add("two", img, 2.0f);
    auto& tiled = Place("tiled", two, 0, 1);
    tiled.drawMode = SpriteRenderer::DrawMode::Tiled;
    tiled.size = {2, 0.5f};  // x in [-1, 1]
    auto& flipped = Place("flipped", two, 0, -1);
    flipped.flipX = true;  // x in [-0.5, 0.5]
    for (const bool direct : {true, false}) {
        render.directBlits = direct;
        const Image out = Frame();
        out.SavePng(
            test::ArtifactPath(direct ? "tiled_and_flipped.png" : "tiled_and_flipped_sdl.png"));
        struct Probe {
            float x, y;
            Rgba8 c;
        };
        const Probe probes[] = {
            {-0.75f, 1, RED},  {-0.25f, 1, GREEN},  {0.25f, 1, RED},
            {0.75f, 1, GREEN}, {-0.25f, -1, GREEN}, {0.25f, -1, RED},
        };
        for (const Probe& p : probes) {
            EXPECT_TRUE(Near(At(out, p.x, p.y), p.c))
                << p.x << "," << p.y << (direct ? " direct" : "");
        }
    }
}

TEST_F(RenderScene, TintAndRotation) {
    auto& s = Place("tinted", Solid("white", WHITE, 8, 2, 4.0f), 0, 0);  // 2 x 0.5 units
    s.color = Color{1, 0, 0, 1};
    s.transform().SetRotation(90);  // now 0.5 wide and 2 high
    const Image img = Frame();
    EXPECT_TRUE(Near(At(img, 0, 0.8f), RED));
    EXPECT_FALSE(Near(At(img, 0.8f, 0), RED));
}

TEST_F(RenderScene, CameraConvertsBetweenWorldAndScreen) {
    struct Case {
        Rect viewport;
        float ortho;
        Vec3 position;
        Vec2 world;
        Vec2 screen;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, 3, {0, 0, 0}, {0, 0}, {160, 120}},
        {{0, 0, 1, 1}, 3, {0, 0, 0}, {4, 3}, {320, 0}},
        {{0, 0, 1, 1}, 3, {2, 1, 0}, {2, 1}, {160, 120}},
        {{0, 0, 1, 1}, 6, {0, 0, 0}, {-4, -3}, {80, 180}},
        {{0.5f, 0, 0.5f, 1}, 3, {0, 0, 0}, {0, 0}, {240, 120}},
    };
    for (const Case& c : cases) {
        camera->viewport = c.viewport;
        camera->orthographicSize = c.ortho;
        camera->transform().SetPosition(c.position);
        camera->SetOutputSize(W, H);
        const Vec2 s = camera->WorldToScreenPoint(c.world);
        EXPECT_NEAR(s.x, c.screen.x, 1e-3f);
        EXPECT_NEAR(s.y, c.screen.y, 1e-3f);
        const Vec3 back = camera->ScreenToWorldPoint(c.screen);
        EXPECT_NEAR(back.x, c.world.x, 1e-4f);
        EXPECT_NEAR(back.y, c.world.y, 1e-4f);
    }
}

TEST_F(RenderScene, CullingSkipsWhatIsOutOfViewOrOffTheMask) {
    Place("in view", Solid("a", RED), 0, 0);
    Place("far away", Solid("b", RED), 50, 0);
    auto& hidden = Place("other layer", Solid("c", GREEN), 1, 1);
    hidden.gameObject().SetLayer(5);
    camera->cullingMask = ~(1u << 5);
    const Image img = Frame();
    EXPECT_EQ(render.Stats().renderersDrawn, 1);
    EXPECT_EQ(render.Stats().renderersCulled, 1);
    EXPECT_FALSE(Near(At(img, 1, 1), GREEN));
}

TEST_F(RenderScene, RenderTargetIsReadBackIntoAnImage) {
    // A plan camera drawing only layer 7 into a 64 x 32 target: 4 x 2 units around (10, 0).
    RenderTarget target(device->Renderer(), 64, 32);
    GameObject& planGo = GameObject::Create("plan camera");
    planGo.transform().SetPosition({10, 0, 0});
    auto& plan = planGo.AddComponent<Camera>();
    plan.orthographicSize = 1;
    plan.targetTexture = &target;
    plan.applyLighting = false;
    plan.cullingMask = 1u << 7;
    plan.backgroundColor = Color::FromBytes(255, 255, 255);
    auto& wall = Place("plan wall", Solid("w", WHITE), 9, 0);  // 1 unit square, left half
    wall.color = Color::Black();                               // drawn as a black silhouette
    wall.gameObject().SetLayer(7);
    camera->cullingMask = ~(1u << 7);

    render.RenderFrame(app);
    const Image plan32 = target.ReadPixels();
    plan32.SavePng(test::ArtifactPath("render_target.png"));
    ASSERT_EQ(plan32.Width(), 64);
    ASSERT_EQ(plan32.Height(), 32);
    EXPECT_TRUE(Near(plan32.At(16, 16), BLACK));
    EXPECT_TRUE(Near(plan32.At(48, 16), WHITE));
    EXPECT_TRUE(Near(plan32.At(16, 2), WHITE));  // above the wall
    // A plan camera is usually kept disabled and drawn on demand, once per floor.
    plan.SetEnabled(false);
    wall.transform().SetPosition({11, 0, 0});  // now in the right half
    render.RenderFrame(app);
    EXPECT_TRUE(Near(target.ReadPixels().At(16, 16), BLACK));  // not redrawn while disabled
    render.RenderCamera(plan, app);
    EXPECT_EQ(SDL_GetRenderTarget(device->Renderer()), nullptr);  // back on the screen
    const Image again = target.ReadPixels();
    EXPECT_TRUE(Near(again.At(16, 16), WHITE));
    EXPECT_TRUE(Near(again.At(48, 16), BLACK));
    render.RenderFrame(app);
    // The screen camera did not see the plan's objects.
    const Rgba8 screen = device->ReadPixels().At(W / 2, H / 2);
    EXPECT_TRUE(Near(screen, Rgba8{0, 0, 40, 255}))
        << int(screen.r) << "," << int(screen.g) << "," << int(screen.b);
}

TEST_F(RenderScene, ScreenshotIsWrittenAsPngOrTheFailureReported) {
    Place("red", Solid("r", RED), 0, 0);
    const std::string path = test::ArtifactPath("screenshot.png");
    std::filesystem::remove(path);
    render.RequestScreenshot(path);
    render.RenderFrame(app);
    render.Present();
    EXPECT_EQ(render.LastScreenshotError(), "");
    const Image shot = Image::LoadFile(path);
    EXPECT_EQ(shot.Width(), W);
    EXPECT_EQ(shot.Height(), H);
    EXPECT_TRUE(Near(shot.At(W / 2, H / 2), RED));

    // A file where a folder should be: nothing can be written there.
    const std::string notAFolder = test::ArtifactPath("not-a-folder");
    std::ofstream(notAFolder) << "x";
    render.RequestScreenshot(notAFolder + "/shot.png");
    render.RenderFrame(app);
    render.Present();
    EXPECT_NE(render.LastScreenshotError(), "");
    EXPECT_EQ(render.ScreenshotsSaved(), 1);
    // Saving again replaces the picture whole and leaves no temporary file behind.
    render.RequestScreenshot(path);
    render.RenderFrame(app);
    render.Present();
    EXPECT_EQ(render.ScreenshotsSaved(), 2);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

}  // namespace
}  // namespace hf
