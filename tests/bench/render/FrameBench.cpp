// Frame time of a full view: 3,000 sprites and 12 lights (4 casting shadows among 40 walls)
// drawn by SDL's software renderer into a 1280 x 720 offscreen surface.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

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

// The light map's per-frame cost on the screen: a 640 x 360 map (12 lights) stretched with
// filtering over a 1280 x 720 surface and multiplied into it, timed alternately with the plain
// stretch it replaced (each pixel takes its nearest cell; NearestApply below) so that both meet
// the same machine load. Reports both in microseconds and the filter's extra cost.
void NearestApply(const std::vector<std::uint32_t>& light, int mw, int mh, SDL_Surface* s) {
    std::vector<int> column(static_cast<std::size_t>(s->w));
    for (int x = 0; x < s->w; ++x)
        column[static_cast<std::size_t>(x)] = std::min(x * mw / s->w, mw - 1) * 3;
    std::vector<std::uint16_t> factors(static_cast<std::size_t>(s->w) * 4);
    int builtRow = -1;
    for (int y = 0; y < s->h; ++y) {
        const int my = std::min(y * mh / s->h, mh - 1);
        if (my != builtRow) {
            const std::uint32_t* l = &light[static_cast<std::size_t>(my) * mw * 3];
            for (int x = 0; x < s->w; ++x) {
                const std::uint32_t* c = l + column[static_cast<std::size_t>(x)];
                std::uint16_t* f = &factors[static_cast<std::size_t>(x) * 4];
                f[0] = static_cast<std::uint16_t>(std::min<std::uint32_t>(c[2], 255) + 1);
                f[1] = static_cast<std::uint16_t>(std::min<std::uint32_t>(c[1], 255) + 1);
                f[2] = static_cast<std::uint16_t>(std::min<std::uint32_t>(c[0], 255) + 1);
                f[3] = 256;
            }
            builtRow = my;
        }
        std::uint8_t* bytes = static_cast<std::uint8_t*>(s->pixels) + y * s->pitch;
        const std::uint16_t* f = factors.data();
        const int n = s->w * 4;
        for (int i = 0; i < n; ++i)
            bytes[i] =
                static_cast<std::uint8_t>((static_cast<std::uint16_t>(bytes[i]) * f[i]) >> 8);
    }
}

void LightMapApply(benchmark::State& state) {
    auto device = RenderDevice::CreateOffscreen(1280, 720);
    SpritePtr soft = device->Sprites().Get("lights/soft");
    SoftwareLightMap map;
    const int mw = 640, mh = 360;
    map.Begin(mw, mh, Color{0.1f, 0.1f, 0.1f, 1});
    for (int i = 0; i < 12; ++i)
        map.AddLight(*soft, {50.0f + 50 * i, 180}, 240, 240, 0, Color{1, 0.9f, 0.8f, 1}, nullptr);
    std::vector<std::uint32_t> light(static_cast<std::size_t>(mw) * mh * 3);
    for (int y = 0; y < mh; ++y) {
        for (int x = 0; x < mw; ++x) {
            const Rgba8 c = map.At(x, y);
            std::uint32_t* l = &light[(static_cast<std::size_t>(y) * mw + x) * 3];
            l[0] = c.r;
            l[1] = c.g;
            l[2] = c.b;
        }
    }
    SDL_Surface* surface = device->SoftwareSurface();
    const SDL_Rect vp{0, 0, 1280, 720};
    double filtered = 0, nearest = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        map.Apply(surface, vp);
        const auto t1 = std::chrono::steady_clock::now();
        NearestApply(light, mw, mh, surface);
        const auto t2 = std::chrono::steady_clock::now();
        filtered += std::chrono::duration<double, std::micro>(t1 - t0).count();
        nearest += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["filtered_us"] = filtered / n;
    state.counters["nearest_us"] = nearest / n;
    state.counters["extra_us"] = (filtered - nearest) / n;
}
BENCHMARK(LightMapApply)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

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
