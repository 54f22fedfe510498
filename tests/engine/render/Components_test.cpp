#include <gtest/gtest.h>

#include "engine/core/Reflection.h"
#include "engine/render/CameraShaker.h"
#include "engine/render/Lighting.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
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
