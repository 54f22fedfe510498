// Frame time of a full view: 3,000 sprites and 12 lights (4 casting shadows among 40 walls)
// drawn by SDL's software renderer into a 1280 x 720 offscreen surface.
#include <chrono>
#include <memory>
#include <random>

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SoftwareLightMap.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Visibility.h"

#include "bench/common/BenchMain.h"

namespace {

using namespace hf;

struct Scene {
    // orthographicSize 5.625 shows 64 pixels per unit: the sprites' own resolution.
    Scene(float orthographicSize, bool lighting, int shadowCasting = 4)
        : device(RenderDevice::CreateOffscreen(1280, 720)), render(*device) {
        GameObject& camGo = GameObject::Create("camera");
        auto& cam = camGo.AddComponent<Camera>();
        cam.orthographicSize = orthographicSize;
        const float hh = orthographicSize, hw = orthographicSize * 16.0f / 9.0f;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> ux(-hw, hw), uy(-hh, hh), angle(0, 360);
        int sprites = 0;
        // Floor tiles over the whole view, one sprite each.
        for (float y = -hh; y < hh && sprites < 3000; y += 1) {
            for (float x = -hw; x < hw && sprites < 3000; x += 1, ++sprites) {
                GameObject& t = GameObject::Create("tile");
                t.transform().SetPosition({x + 0.5f, y + 0.5f, 0});
                auto& sr = t.AddComponent<SpriteRenderer>();
                sr.SetSpriteName("demo/floor");
                sr.sortingOrder = -100;
            }
        }
        // Walls that cast shadows.
        for (int i = 0; i < 40 && sprites < 3000; ++i, ++sprites) {
            GameObject& w = GameObject::Create("wall");
            w.transform().SetPosition({ux(rng), uy(rng), 0});
            auto& sr = w.AddComponent<SpriteRenderer>();
            sr.SetSpriteName("demo/wall");
            sr.drawMode = SpriteRenderer::DrawMode::Sliced;
            sr.size = (i % 2) ? Vec2{3, 0.5f} : Vec2{0.5f, 3};
            w.AddComponent<ShadowCaster2D>().SetBox(sr.size);
        }
        // Props and characters, a tenth of them rotated.
        const char* props[] = {"demo/crate", "demo/character", "demo/blood", "demo/lamp_post"};
        for (int i = 0; sprites < 3000; ++i, ++sprites) {
            GameObject& p = GameObject::Create("prop");
            p.transform().SetPosition({ux(rng), uy(rng), 0});
            if (i % 10 == 0)
                p.transform().SetRotation(angle(rng));
            auto& sr = p.AddComponent<SpriteRenderer>();
            sr.SetSpriteName(props[i % 4]);
            sr.sortingOrder = i % 4;
        }
        if (lighting) {
            GameObject& sys = GameObject::Create("lighting");
            sys.AddComponent<LightingSystem>().darkness = 0.9f;
            for (int i = 0; i < 12; ++i) {
                GameObject& l = GameObject::Create("light");
                l.transform().SetPosition({ux(rng), uy(rng), 0});
                auto& light = l.AddComponent<LightSprite2D>();
                light.SetSpriteName(i % 3 == 2 ? "lights/cone" : "lights/soft");
                light.size = 6 + static_cast<float>(i % 4);
                light.castShadows = i < shadowCasting;
                light.color = Color::FromBytes(255, 230, 200);
            }
        }
        render.RenderFrame(app);  // loads every sprite once
    }

    std::unique_ptr<RenderDevice> device;
    Application app;
    RenderSystem render;
};

// Arguments: lights on (1) or off (0), and how many of the 12 lights cast shadows.
void FrameAtNativeScale(benchmark::State& state) {
    Scene scene(5.625f, state.range(0) != 0, static_cast<int>(state.range(1)));
    double queued = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        scene.render.RenderFrame(scene.app);
        queued += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count();
        // The software renderer draws when its command queue is flushed.
        SDL_RenderFlush(scene.device->Renderer());
    }
    // Milliseconds spent before the final flush (culling, sorting, lights; and the drawing
    // flushed early by the lighting pass).
    state.counters["beforeFlush_ms"] = queued / static_cast<double>(state.iterations());
    const RenderStats& s = scene.render.Stats();
    state.counters["sprites"] = s.renderersDrawn;
    state.counters["lights"] = s.lightsDrawn;
    state.counters["shadowed"] = s.shadowedLights;
}
BENCHMARK(FrameAtNativeScale)
    ->Args({1, 4})
    ->Args({1, 0})
    ->Args({1, 12})
    ->Args({0, 0})
    ->MinWarmUpTime(0.5)
    ->Unit(benchmark::kMillisecond);

// Zoomed out: every sprite is scaled on the fly.
void FrameZoomedOut(benchmark::State& state) {
    Scene scene(7.0f, true);
    for (auto _ : state) {
        scene.render.RenderFrame(scene.app);
        SDL_RenderFlush(scene.device->Renderer());
    }
    state.counters["sprites"] = scene.render.Stats().renderersDrawn;
}
BENCHMARK(FrameZoomedOut)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

// The parts of the software light map: 12 lights summed into a 640 x 360 map, then the map
// multiplied into a 1280 x 720 surface.
void SoftwareLightMapParts(benchmark::State& state) {
    auto device = RenderDevice::CreateOffscreen(1280, 720);
    SpritePtr soft = device->Sprites().Get("lights/soft");
    SoftwareLightMap map;
    const SDL_Rect vp{0, 0, 1280, 720};
    for (auto _ : state) {
        map.Begin(640, 360, Color{0.1f, 0.1f, 0.1f, 1});
        for (int i = 0; i < 12; ++i) {
            map.AddLight(*soft, {50.0f + 50 * i, 180}, 240, 240, 0, Color{1, 0.9f, 0.8f, 1},
                         nullptr);
        }
        if (state.range(0))
            map.Apply(device->SoftwareSurface(), vp);
    }
}
BENCHMARK(SoftwareLightMapParts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One visibility polygon among 40 walls (160 edges) around a light of half-size 5.
void VisibilityPolygon(benchmark::State& state) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-10, 10);
    std::vector<VisSegment> segs;
    for (int i = 0; i < 40; ++i) {
        const float x = u(rng), y = u(rng);
        AppendPolygonEdges({{x, y}, {x + 0.5f, y}, {x + 0.5f, y + 3}, {x, y + 3}}, segs);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeVisibilityPolygon({0, 0}, 5, segs));
}
BENCHMARK(VisibilityPolygon)->Unit(benchmark::kMicrosecond);

}  // namespace

HF_BENCHMARK_MAIN()
