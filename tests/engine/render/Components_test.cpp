#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/core/Reflection.h"
#include "engine/render/CameraShaker.h"
#include "engine/render/DrawContext.h"
#include "engine/render/Lighting.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/SoftwareLightMap.h"
#include "engine/render/TextRenderer.h"

#include "RenderFixture.h"
#include "RenderTestUtil.h"

namespace hf {
namespace {

TEST(Particles, BurstsLiveTheirLifetimeAndContinuousEmissionKeepsRate) {
    Application app;
    GameObject& go = GameObject::Create("sparks");
    go.transform().SetPosition({1, 2, 0});
    auto& ps = go.AddComponent<ParticleSystem>();
    ps.playOnAwake = false;
    ps.lifetime = 0.5f;
    ps.speedMin = ps.speedMax = 2.0f;
    ps.direction = 0;
    ps.spread = 0;
    ps.Emit(10);
    EXPECT_EQ(ps.ParticleCount(), 10);
    ps.Simulate(0.25f);
    EXPECT_EQ(ps.ParticleCount(), 10);
    // Straight along +x at 2 units per second from the emitter.
    EXPECT_NEAR(ps.Particles()[0].position.x, 1.5f, 1e-4f);
    EXPECT_NEAR(ps.Particles()[0].position.y, 2.0f, 1e-4f);
    ps.Simulate(0.25f);
    EXPECT_EQ(ps.ParticleCount(), 0);  // dead at exactly their lifetime

    ps.emissionRate = 20;
    ps.lifetime = 10;
    ps.Play();
    for (int i = 0; i < 60; ++i)
        ps.Simulate(1.0f / 60.0f);  // one second
    EXPECT_NEAR(ps.ParticleCount(), 20, 1);
    ps.Stop();
    ps.Simulate(0.5f);
    EXPECT_NEAR(ps.ParticleCount(), 20, 1);  // stopping keeps the live ones

    ps.maxParticles = 25;
    ps.Emit(100);
    EXPECT_EQ(ps.ParticleCount(), 25);
}

using ParticleDraw = test::RenderFixture;

TEST_F(ParticleDraw, ColourChangesOverLife) {
    GameObject& go = GameObject::Create("puff");
    auto& ps = go.AddComponent<ParticleSystem>();
    ps.playOnAwake = false;
    ps.speedMin = ps.speedMax = 0;
    ps.lifetime = 1;
    ps.startSize = ps.endSize = 1;
    ps.startColor = Color{1, 0, 0, 1};
    ps.endColor = Color{0, 0, 1, 1};
    ps.Emit(1);
    Rgba8 c = At(Frame(), 0, 0);
    EXPECT_GT(c.r, 240);
    EXPECT_LT(c.b, 60);  // the background is (0, 0, 40)
    ps.Simulate(0.75f);
    c = At(Frame(), 0, 0);
    EXPECT_NEAR(c.r, 64, 8);
    EXPECT_NEAR(c.b, 191, 8);
}

TEST(CameraShake, StartsOnlyWithinTheDistanceAndFadesOut) {
    Application app;
    GameObject& go = GameObject::Create("cam");
    go.transform().SetPosition({0, 0, 0});
    auto& shaker = go.AddComponent<CameraShaker>();
    struct Case {
        Vec2 source;
        float maxDistance;
        bool shakes;
    };
    const Case cases[] = {
        {{3, 4}, 5.0f, false},  // exactly at the maximum distance
        {{3, 4}, 5.01f, true},
        {{0, 0}, 0.0f, false},  // no distance at all
        {{-1, 0}, 2.0f, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shaker.Shake(1.0f, c.source, c.maxDistance), c.shakes)
            << c.source.x << "," << c.source.y << " within " << c.maxDistance;
    }
    EXPECT_EQ(shaker.ActiveShakes(), 2u);
    float peak = 0;
    for (int i = 0; i < 30; ++i) {  // 0.5 s
        shaker.Advance(1.0f / 60.0f);
        peak = std::max(peak, shaker.CurrentOffset().Length());
    }
    EXPECT_GT(peak, 0.02f);
    EXPECT_LT(peak, 2 * 0.15f + 1e-3f);  // two shakes of magnitude 1 at most
    for (int i = 0; i < 40; ++i)
        shaker.Advance(1.0f / 60.0f);  // past 0.1 s + 1 s
    EXPECT_EQ(shaker.ActiveShakes(), 0u);
    EXPECT_EQ(shaker.CurrentOffset(), Vec2{});
}

TEST(CameraShake, MovesTheCameraView) {
    Application app;
    GameObject& go = GameObject::Create("cam");
    auto& cam = go.AddComponent<Camera>();
    auto& shaker = go.AddComponent<CameraShaker>();
    shaker.ShakeOnce(5, 2, 0, 1);
    shaker.Advance(0.1f);
    const CameraView v = cam.ComputeView(100, 100);
    EXPECT_EQ(v.center, shaker.CurrentOffset());
    EXPECT_GT(v.center.Length(), 0.0f);
}

using TextDraw = test::RenderFixture;

TEST_F(TextDraw, WorldAndScreenTextLeaveInk) {
    GameObject& label = GameObject::Create("label");
    label.transform().SetPosition({-2, 1, 0});
    auto& t = label.AddComponent<TextRenderer>();
    t.text = "HOLLOW";
    t.characterSize = 0.6f;
    GameObject& hud = GameObject::Create("hud");
    auto& s = hud.AddComponent<ScreenText>();
    s.text = "Screen";
    s.anchor = {1, 1};
    s.offset = {-60, -20};
    s.alignment = TextAlign::Right;
    const Image img = Frame();
    img.SavePng(test::ArtifactPath("text.png"));
    EXPECT_GT(Luma(img, -2, 1, 0.5f), 20.0);  // white letters over the dark background
    EXPECT_LT(Luma(img, 2, -1, 0.5f), 6.0);   // nothing elsewhere
    EXPECT_GT(img.MeanLuma(W - 130, H - 35, W - 60, H - 5), 20.0);

    // Two lines are stacked: the picture is about twice as tall as one line.
    const TextImage one = device->Fonts().Render("Note", 16);
    const TextImage two = device->Fonts().Render("Note\nsecond line", 16);
    ASSERT_NE(one.texture, nullptr);
    ASSERT_NE(two.texture, nullptr);
    EXPECT_GE(two.h, 2 * one.h - 2);
    EXPECT_EQ(device->Fonts().Render("", 16).texture, nullptr);
}

TEST(SoftwareLightMapTest, SumsLightsSaturatesAndMultipliesTheScene) {
    auto device = RenderDevice::CreateOffscreen(8, 8);
    SpritePtr white = device->Sprites().Add("full", Image(4, 4, Rgba8{255, 255, 255, 255}), 4.0f);
    SpritePtr half = device->Sprites().Add("half", Image(4, 4, Rgba8{255, 255, 255, 128}), 4.0f);
    SoftwareLightMap map;
    map.Begin(8, 8, Color{0.2f, 0.2f, 0.2f, 1});
    // Left half: two full white lights on top of each other; right half: one half-alpha red.
    map.AddLight(*white, {2, 4}, 4, 8, 0, Color::White(), nullptr);
    map.AddLight(*white, {2, 4}, 4, 8, 0, Color::White(), nullptr);
    map.AddLight(*half, {6, 4}, 4, 8, 0, Color{1, 0, 0, 1}, nullptr);
    EXPECT_EQ(map.At(1, 1), (Rgba8{255, 255, 255, 255}));  // saturated, not wrapped
    const Rgba8 right = map.At(6, 4);
    EXPECT_NEAR(right.r, 51 + 128, 2);
    EXPECT_NEAR(right.g, 51, 1);
    // Only inside an area: a triangle over the left column of cells.
    SoftwareLightMap tri;
    tri.Begin(8, 8, Color::Black());
    const std::vector<std::vector<VisPoint>> areas{{{0, 0}, {2, 0}, {0, 8}}};
    tri.AddLight(*white, {4, 4}, 8, 8, 0, Color::White(), &areas);
    EXPECT_EQ(tri.At(0, 0).r, 255);
    EXPECT_EQ(tri.At(5, 0).r, 0);
    // Cells on the edge take the share of them that lies inside: seven eighths of cell (1, 0),
    // an eighth of cell (0, 7) at the narrowing end, nothing of (2, 0) beyond the corner.
    EXPECT_NEAR(tri.At(1, 0).r, 255 * 7 / 8, 3);
    EXPECT_NEAR(tri.At(0, 7).r, 255 / 8, 3);
    EXPECT_EQ(tri.At(2, 0).r, 0);

    // The scene is multiplied: a grey surface under the first map.
    SDL_Surface* s = device->SoftwareSurface();
    ASSERT_TRUE(SoftwareLightMap::Supports(s));
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 200, 100, 50));
    map.Apply(s, SDL_Rect{0, 0, 8, 8});
    const Image img = device->ReadPixels();
    EXPECT_EQ(img.At(1, 1), (Rgba8{200, 100, 50, 255}));  // full light keeps the colour
    EXPECT_NEAR(img.At(6, 4).r, 200 * 179 / 255, 2);
    EXPECT_NEAR(img.At(6, 4).g, 100 * 51 / 255, 2);
}

TEST(ScaledSprites, CopiesAreReusedAndDroppedWhenUnused) {
    auto device = RenderDevice::CreateOffscreen(8, 8);
    SpritePtr s = device->Sprites().Add("s", Image(4, 4, Rgba8{1, 2, 3, 255}), 4.0f);
    ScaledSpriteCache cache(device->Renderer());
    SDL_Texture* a = cache.Get(*s, 0, 0, 4, 4, 10, 6);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cache.Get(*s, 0, 0, 4, 4, 10, 6), a);
    EXPECT_NE(cache.Get(*s, 0, 0, 4, 4, 11, 6), a);
    int w = 0, h = 0;
    EXPECT_NE(cache.GetRotated(*s, 0, 0, 4, 4, 10, 6, 90, 0, &w, &h), nullptr);
    EXPECT_EQ(w, 6 + 2);  // a quarter turn swaps the sides (plus a pixel of margin each way)
    EXPECT_EQ(h, 10 + 2);
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_EQ(cache.Get(*s, 0, 0, 4, 4, 0, 6), nullptr);
    for (int i = 0; i < 30; ++i) {
        cache.Get(*s, 0, 0, 4, 4, 10, 6);  // kept in use
        cache.EndFrame();
    }
    for (int i = 0; i < 40; ++i)
        cache.EndFrame();
    EXPECT_EQ(cache.Size(), 1u);  // only the copy used in the last 60 frames remains
    for (int i = 0; i < 61; ++i)
        cache.EndFrame();
    EXPECT_EQ(cache.Size(), 0u);
}

TEST(RenderReflection, TemplatesSetSpritesAndFieldsByName) {
    Application app;
    RegisterRenderComponents();
    RegisterRenderComponents();  // twice is harmless
    const ComponentType* type = TypeRegistry::Instance().Find("spriterenderer");
    ASSERT_NE(type, nullptr);
    GameObject& go = GameObject::Create("templated");
    Component& c = type->AddTo(go);
    type->FindField("sprite")->set(c, std::string("Demo/Floor"));
    type->FindField("drawMode")->set(c, 2);
    type->FindField("sortingOrder")->set(c, 7);
    auto& sr = static_cast<SpriteRenderer&>(c);
    EXPECT_EQ(sr.spriteName(), "Demo/Floor");
    EXPECT_EQ(sr.drawMode, SpriteRenderer::DrawMode::Tiled);
    EXPECT_EQ(sr.sortingOrder, 7);
    EXPECT_THROW(type->FindField("sprite")->set(c, 3), std::invalid_argument);

    const ComponentType* caster = TypeRegistry::Instance().Find("ShadowCaster2D");
    ASSERT_NE(caster, nullptr);
    Component& sc = caster->AddTo(go);
    caster->FindField("box")->set(sc, Vec2{2, 3});
    EXPECT_EQ(std::get<Vec2>(caster->FindField("box")->get(sc)), (Vec2{2, 3}));
    for (const char* name : {"Camera", "CameraShaker", "TextRenderer", "ScreenText",
                             "ParticleSystem", "LightingSystem", "LightSprite2D"}) {
        EXPECT_NE(TypeRegistry::Instance().Find(name), nullptr) << name;
    }
}

}  // namespace
}  // namespace hf
