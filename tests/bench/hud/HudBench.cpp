// Frame time of a match's view at 1280 x 720 on SDL's software renderer: 3,000 sprites, 12
// lights (4 casting shadows among 40 walls), the line of sight and the HUD of a local survivor;
// and the HUD alone (its views, their layout and drawing over an empty screen) beside the same
// empty screen without it.
#include <chrono>
#include <memory>
#include <random>

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/UiSystem.h"

#include "game/player/PlayerCharacter.h"
#include "game/ui/hud/HUDWindow.h"
#include "game/world/WorldManager.h"

#include "bench/common/BenchMain.h"

namespace {

using namespace hf;

// One scene with everything needed to draw it. The constructor creates the objects, attaches the
// render system and then the interface to the application's frame, and runs a few frames, so
// Frame() measures a scene that is already loaded.
struct Match {
    Match(bool world, bool lineOfSight, bool hud = true)
        : device(RenderDevice::CreateOffscreen(1280, 720)), render(*device) {
        ui.SetRenderer(device->Renderer());
        GameObject& camGo = GameObject::Create("camera");
        auto& cam = camGo.AddComponent<Camera>();
        // Half the height of the view: 11.25 units over 720 pixels is 64 pixels per unit.
        cam.orthographicSize = 5.625f;
        if (world)
            BuildWorld(lineOfSight);
        // The local survivor and its HUD.
        GameObject& pc = GameObject::Create("player");
        pc.AddComponent<player::PlayerCharacter>();
        if (hud)
            ui::hud::BuildHUDWindows(GameObject::Create("HUD"));
        // The interface comes second because it draws through the render system's onOverlay.
        renderSystems = render.Attach(app, false);
        uiSystems = ui.AttachTo(app, input, &render.onOverlay);
        for (int i = 0; i < 5; ++i)
            app.RunFrame(1.0f / 60.0f);  // loads every sprite and the HUD once
    }
    // Fills exactly the camera's view, so the random positions of walls, props and lights all fall
    // inside it. The running sprite count carries over from tiles to walls to props.
    void BuildWorld(bool lineOfSight) {
        // Has to match the camera's orthographicSize; at 16:9 the half width is 5.625 * 16 / 9 =
        // 10.
        const float hh = 5.625f, hw = hh * 16.0f / 9.0f;
        // A fixed seed gives every Match the same layout, which keeps the benchmarks comparable.
        // The draws share one generator, so one more draw anywhere moves everything placed after
        // it.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> ux(-hw, hw), uy(-hh, hh);
        int sprites = 0;
        // 12 rows (y from -5.625 to 5.375) of 20 columns make 240 floor tiles.
        for (float y = -hh; y < hh; y += 1) {
            for (float x = -hw; x < hw; x += 1, ++sprites) {
                GameObject& t = GameObject::Create("tile");
                t.transform().SetPosition({x + 0.5f, y + 0.5f, 0});
                auto& sr = t.AddComponent<SpriteRenderer>();
                sr.SetSpriteName("demo/floor");
                // Far below the props' orders of 0 to 3, so the floor stays behind them.
                sr.sortingOrder = -100;
            }
        }
        for (int i = 0; i < 40; ++i, ++sprites) {
            GameObject& w = GameObject::Create("wall");
            w.transform().SetPosition({ux(rng), uy(rng), 0});
            auto& sr = w.AddComponent<SpriteRenderer>();
            sr.SetSpriteName("demo/wall");
            sr.drawMode = SpriteRenderer::DrawMode::Sliced;
            // Odd walls lie flat and even ones stand upright; the shadow box below takes the same
            // size.
            sr.size = (i % 2) ? Vec2{3, 0.5f} : Vec2{0.5f, 3};
            w.AddComponent<ShadowCaster2D>().SetBox(sr.size);
        }
        const char* props[] = {"demo/crate", "demo/character", "demo/blood", "demo/lamp_post"};
        // Tops the count up to 3,000: after 240 tiles and 40 walls, 2,720 props are left. A change
        // to the tiles or walls is made up for here.
        for (int i = 0; sprites < 3000; ++i, ++sprites) {
            GameObject& p = GameObject::Create("prop");
            p.transform().SetPosition({ux(rng), uy(rng), 0});
            auto& sr = p.AddComponent<SpriteRenderer>();
            sr.SetSpriteName(props[i % 4]);
            sr.sortingOrder = i % 4;
        }
        GameObject& sys = GameObject::Create("lighting");
        auto& lighting = sys.AddComponent<LightingSystem>();
        lighting.darkness = 0.9f;
        lighting.lineOfSight = lineOfSight;
        lighting.viewer = {0.2f, 0.1f};
        // Lights 2, 5, 8 and 11 are cones and the rest soft; sizes cycle through 6, 7, 8 and 9.
        // Lights 0 to 3 cast shadows, so one of the four casters is a cone.
        for (int i = 0; i < 12; ++i) {
            GameObject& l = GameObject::Create("light");
            l.transform().SetPosition({ux(rng), uy(rng), 0});
            auto& light = l.AddComponent<LightSprite2D>();
            light.SetSpriteName(i % 3 == 2 ? "lights/cone" : "lights/soft");
            light.size = 6 + static_cast<float>(i % 4);
            light.castShadows = i < 4;
            light.color = Color::FromBytes(255, 230, 200);
        }
    }

    // Members are initialized in this order whatever the constructor lists, and render is built
    // from *device, so device must stay above it.
    std::unique_ptr<RenderDevice> device;
    Application app;
    RenderSystem render;
    Input input;
    UiSystem ui;
    // Kept last so that the subscriptions are destroyed first, while the application, input and
    // both systems are still alive.
    SubscriptionSet renderSystems;
    SubscriptionSet uiSystems;
};

// The timed loop shared by the three benchmarks, so their times differ only by what the Match
// contains.
void Frame(benchmark::State& state, Match& m) {
    for (auto _ : state) {
        m.app.RunFrame(1.0f / 60.0f);
        // SDL may queue draw commands; flushing makes the software renderer do the work inside the
        // timed iteration instead of a later one.
        SDL_RenderFlush(m.device->Renderer());
    }
    // Read after the loop, so these describe the last frame and not a sum over all of them.
    state.counters["lineOfSightAreas"] = m.render.Stats().lineOfSightAreas;
    state.counters["lights"] = m.render.Stats().lightsDrawn;
}

// Argument: line of sight on (1) or off (0).
void MatchFrameWithHud(benchmark::State& state) {
    // Each benchmark registers the components itself, before building its Match, because a
    // command-line filter may run it without the others.
    RegisterRenderComponents();
    player::PlayerCharacter::RegisterComponents();
    Match m(true, state.range(0) != 0);
    Frame(state, m);
}
// The warm-up of half a second runs before measuring, on top of the five frames in the
// constructor.
BENCHMARK(MatchFrameWithHud)->Arg(1)->Arg(0)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

void HudAlone(benchmark::State& state) {
    RegisterRenderComponents();
    player::PlayerCharacter::RegisterComponents();
    // No world and no line of sight; the HUD is on by default.
    Match m(false, false);
    Frame(state, m);
}
BENCHMARK(HudAlone)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

// The same empty screen without the HUD: what a frame costs before the HUD draws anything (the
// HUD's own share is HudAlone minus this).
void EmptyFrame(benchmark::State& state) {
    RegisterRenderComponents();
    player::PlayerCharacter::RegisterComponents();
    // Still has the camera and the player, so the HUD windows are the one difference from
    // HudAlone.
    Match m(false, false, false);
    Frame(state, m);
}
BENCHMARK(EmptyFrame)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

}  // namespace

HF_BENCHMARK_MAIN()
