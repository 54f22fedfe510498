/*
 * Draws an application's frame: its cameras in order, each with its visible renderers sorted and a
 * light map multiplied over them if wanted, then the screen texts and the overlay callbacks.
 * Attach splits this over two steps of the render phase, so whatever draws between them is in the
 * picture before it is saved or shown. Lighting is worked out on the CPU for a screen drawn in
 * software, or drawn into a texture otherwise; DrawLightMap picks the path, and DrawLight and
 * DrawLineOfSight follow it. Both work on one list of blocking segments in world units and turn
 * their results into light map pixels.
 */
#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <cmath>

#include <SDL2/SDL.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/render/DrawContext.h"
#include "engine/render/Lighting.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderRegistry.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer2D.h"
#include "engine/render/SoftwareLightMap.h"
#include "engine/render/SpriteLibrary.h"
#include "engine/render/Text.h"
#include "engine/render/TextRenderer.h"

namespace hf {

std::vector<ScreenText*>& ScreenTextList();

namespace {

template <typename T>
bool BelongsTo(const T* c, const Application& app) {
    return &c->gameObject().application() == &app;
}

// Bit n of the mask admits layer n: mask 5 (binary 101) admits layers 0 and 2 but not 1. The layer
// must be in 0 to 31, since a wider shift is undefined.
bool OnLayer(const Component& c, std::uint32_t mask) {
    return (mask >> c.gameObject().layer()) & 1u;
}

SDL_Color ToSdl(Color c) {
    return SDL_Color{c.R8(), c.G8(), c.B8(), 255};
}

}  // namespace

// The CPU light map and the scaled sprite copies exist only for a software renderer. Later code
// tests these pointers for null to tell which path is open.
RenderSystem::RenderSystem(RenderDevice& d) : device(d) {
    if (device.IsSoftware()) {
        cpuLightMap = std::make_unique<SoftwareLightMap>();
        scaledSprites = std::make_unique<ScaledSpriteCache>(device.Renderer());
    }
}

// The textures belong to the device's renderer, and destroying a renderer frees its textures. This
// object must therefore go before the device, or these calls would act on freed memory.
RenderSystem::~RenderSystem() {
    if (lightMap)
        SDL_DestroyTexture(lightMap);
    if (sightMask)
        SDL_DestroyTexture(sightMask);
}

SubscriptionSet RenderSystem::Attach(Application& app, bool present) {
    SubscriptionSet systems;
    // Both steps hold this object, and the first also holds app, by reference, so they must stay
    // alive as long as the steps can run.
    systems += app.AddSystem(FramePhase::Render, 0, "render", [this, &app] {
        RenderFrame(app);
        // A frame of zero or less means the next one drawn. The test is "at or after", so a
        // request for frame 10 made at frame 12 is still met. The path moves to the pending slot,
        // which the finishing step saves in the same frame, and is cleared because a moved-from
        // string may keep its text and would trigger again.
        if (!frameScreenshot.empty() &&
            (frameScreenshotAt <= 0 || app.time.frameCount >= frameScreenshotAt)) {
            RequestScreenshot(std::move(frameScreenshot));
            frameScreenshot.clear();
        }
    });
    // Late in the phase, after whatever draws over the world (the interface).
    systems += app.AddSystem(FramePhase::Render, 999, "render finish", [this, present] {
        // Without presenting, the screenshot is still saved and the caches still end their frame;
        // showing the picture is left to others.
        if (present) {
            Present();
        } else {
            SaveRequestedScreenshot();
            FinishFrame();
        }
    });
    return systems;
}

void RenderSystem::ScreenshotAtFrame(std::string path, std::int64_t frame) {
    frameScreenshot = std::move(path);
    frameScreenshotAt = frame;
}

// One path is held at a time: a second request before the save replaces the first.
void RenderSystem::RequestScreenshot(std::string path) {
    pendingScreenshot = std::move(path);
}

void RenderSystem::Present() {
    // Saving comes before the device presents, because SDL does not promise that the back buffer
    // keeps its contents after that.
    SaveRequestedScreenshot();
    device.Present();
    FinishFrame();
}

void RenderSystem::FinishFrame() {
    device.Fonts().EndFrame();
    if (scaledSprites)
        scaledSprites->EndFrame();
}

// A failure is logged and kept in screenshotError instead of thrown, so it does not stop the
// frame. The path is cleared either way, so a bad one is not tried again each frame.
void RenderSystem::SaveRequestedScreenshot() {
    if (!pendingScreenshot.empty()) {
        try {
            device.SaveScreenshot(pendingScreenshot);
            screenshotError.clear();
            ++screenshotsSaved;
            Log::Info("SCREENSHOT SAVED: " + pendingScreenshot);
        } catch (const std::exception& e) {
            screenshotError = e.what();
            Log::Error(std::string("SCREENSHOT FAILED: ") + e.what());
        }
        pendingScreenshot.clear();
    }
}

void RenderSystem::RenderFrame(Application& app) {
    stats = {};
    SDL_Renderer* r = device.Renderer();
    // The whole screen is blackened first, because cameras may cover only part of it or have clear
    // switched off, and old pixels would show there.
    SDL_SetRenderTarget(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);

    std::vector<Camera*> cams;
    for (Camera* c : RenderRegistry::Instance().cameras) {
        if (BelongsTo(c, app))
            cams.push_back(c);
    }
    // Offscreen cameras first (their pictures may be shown by the screen cameras), then depth.
    std::stable_sort(cams.begin(), cams.end(), [](const Camera* a, const Camera* b) {
        // The target outranks depth: a texture camera at depth 5 is drawn before a screen camera
        // at depth 0. Equal cameras keep their registry order, as the sort is stable.
        const bool ta = a->targetTexture != nullptr, tb = b->targetTexture != nullptr;
        if (ta != tb)
            return ta;
        return a->depth < b->depth;
    });
    for (Camera* c : cams)
        RenderCamera(*c, app);

    SDL_SetRenderTarget(r, nullptr);
    SDL_RenderSetClipRect(r, nullptr);
    std::vector<ScreenText*> texts;
    for (ScreenText* t : ScreenTextList()) {
        if (BelongsTo(t, app))
            texts.push_back(t);
    }
    std::stable_sort(texts.begin(), texts.end(),
                     [](const ScreenText* a, const ScreenText* b) { return a->order < b->order; });
    // Anchors are fractions of the screen and offsets are pixels: on a screen 800 wide, anchor 0.5
    // with offset 10 puts the text at x = 410.
    const float w = static_cast<float>(device.Width()), h = static_cast<float>(device.Height());
    for (ScreenText* t : texts) {
        const Color c = t->color;
        device.Fonts().Draw(t->text, t->anchor.x * w + t->offset.x, t->anchor.y * h + t->offset.y,
                            t->pixelSize, TextColor{c.r, c.g, c.b, c.a}, t->alignment, t->bold);
    }
    // Runs after the texts, with the screen as target and no clip, so overlays land on top of
    // everything above.
    onOverlay.Invoke();
}

void RenderSystem::RenderCamera(Camera& camera, Application& app) {
    SDL_Renderer* r = device.Renderer();
    // Drawing on demand (a minimap's plan) must leave the caller's target as it was.
    SDL_Texture* callerTarget = SDL_GetRenderTarget(r);
    int outW = device.Width(), outH = device.Height();
    if (camera.targetTexture) {
        SDL_SetRenderTarget(r, camera.targetTexture->Texture());
        outW = camera.targetTexture->Width();
        outH = camera.targetTexture->Height();
    } else {
        SDL_SetRenderTarget(r, nullptr);
    }
    // The counters restart only in RenderFrame, so a camera drawn on demand adds to the figures
    // already there.
    ++stats.cameras;
    const CameraView view = camera.ComputeView(outW, outH);
    camera.lastView = view;
    const SDL_Rect vp{
        static_cast<int>(std::lround(view.px)), static_cast<int>(std::lround(view.py)),
        static_cast<int>(std::lround(view.pw)), static_cast<int>(std::lround(view.ph))};
    SDL_RenderSetClipRect(r, &vp);
    if (camera.clear) {
        const Color bg = camera.backgroundColor;
        // With blending off the background's alpha is written as it stands, so a transparent
        // background leaves a target texture transparent. The rectangle is filled instead of
        // clearing the target, which would wipe the areas of other cameras.
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, bg.R8(), bg.G8(), bg.B8(), bg.A8());
        SDL_RenderFillRect(r, &vp);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    }

    DrawContext ctx;
    ctx.renderer = r;
    ctx.sprites = &device.Sprites();
    ctx.fonts = &device.Fonts();
    ctx.scaled = scaledSprites.get();
    // Sprites may be written straight into the screen's memory only when the screen is the target,
    // its pixels are ARGB8888 and the scaled copies exist. The clip travels along because SDL's
    // clip rectangle does not hold for direct writes.
    if (directBlits && !camera.targetTexture && scaledSprites) {
        SDL_Surface* screen = device.SoftwareSurface();
        if (screen && screen->format->format == SDL_PIXELFORMAT_ARGB8888) {
            ctx.directTarget = screen;
            ctx.directClip = vp;
        }
    }
    ctx.view = view;
    ctx.worldRect = view.WorldRect();

    struct Item {
        Renderer2D* r;
        int layer;
        int order;
        std::uint64_t serial;
    };
    std::vector<Item> items;
    items.reserve(RenderRegistry::Instance().renderers.size());
    for (Renderer2D* rd : RenderRegistry::Instance().renderers) {
        if (!BelongsTo(rd, app) || !OnLayer(*rd, camera.cullingMask))
            continue;
        if (!rd->WorldBounds().Overlaps(ctx.worldRect)) {
            // A zero-size box (a point) still counts when it lies in the view.
            const Rect b = rd->WorldBounds();
            if (!(b.w == 0 && b.h == 0 && ctx.worldRect.Contains(b.Min()))) {
                ++stats.renderersCulled;
                continue;
            }
        }
        items.push_back({rd, rd->SortingLayerIndex(), rd->sortingOrder, rd->RegistrationSerial()});
    }
    // Layer first, then order, then serial: layer 1 with order -5 is drawn over layer 0 with order
    // 100. The serial settles ties, which keeps the picture from flickering between frames
    // although std::sort is not stable.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.layer != b.layer)
            return a.layer < b.layer;
        if (a.order != b.order)
            return a.order < b.order;
        return a.serial < b.serial;
    });
    for (const Item& it : items) {
        it.r->Draw(ctx);
        ++stats.renderersDrawn;
    }

    if (camera.applyLighting && lightingEnabled) {
        const LightingSystem* lighting = nullptr;
        // The first lighting system of this application wins and further ones are ignored. With
        // none, the scene keeps its full brightness.
        for (LightingSystem* l : RenderRegistry::Instance().lightingSystems) {
            if (BelongsTo(l, app)) {
                lighting = l;
                break;
            }
        }
        if (lighting)
            DrawLightMap(view, *lighting, app, ctx);
    }
    SDL_RenderSetClipRect(r, nullptr);
    if (SDL_GetRenderTarget(r) != callerTarget)
        SDL_SetRenderTarget(r, callerTarget);
}

void RenderSystem::DrawLightMap(const CameraView& view, const LightingSystem& lighting,
                                Application& app, DrawContext& ctx) {
    SDL_Renderer* r = device.Renderer();
    SDL_Texture* previous = SDL_GetRenderTarget(r);
    // A view of 800 x 600 at scale 0.5 gets a map of 400 x 300. The lower limits keep the map at
    // one pixel or more even for a tiny view.
    const float scale = Clamp(lighting.lightMapScale, 0.25f, 1.0f);
    const int lw = std::max(1, static_cast<int>(std::lround(view.pw * scale)));
    const int lh = std::max(1, static_cast<int>(std::lround(view.ph * scale)));
    // Rounded just as in RenderCamera, so the map covers the very pixels the camera drew.
    const SDL_Rect vp{
        static_cast<int>(std::lround(view.px)), static_cast<int>(std::lround(view.py)),
        static_cast<int>(std::lround(view.pw)), static_cast<int>(std::lround(view.ph))};
    const Color amb = lighting.AmbientColor();

    // The software renderer draws the screen into a surface we can reach: light it on the CPU.
    SDL_Surface* surface = previous == nullptr ? device.SoftwareSurface() : nullptr;
    // The CPU path is for the screen only: a camera drawing into a texture has a previous target
    // and goes through the drawn map, even with a software renderer.
    SoftwareLightMap* cpu = cpuLighting && cpuLightMap && SoftwareLightMap::Supports(surface)
                                ? cpuLightMap.get()
                                : nullptr;
    if (cpu) {
        cpu->Begin(lw, lh, amb);
    } else {
        // The texture is kept between calls and remade when the size changes, so cameras with
        // different view sizes remake it in turn. After a failure it stays null, which makes the
        // next call try again even at the same size.
        if (!lightMap || lw != lightMapW || lh != lightMapH) {
            if (lightMap)
                SDL_DestroyTexture(lightMap);
            lightMap =
                SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, lw, lh);
            lightMapW = lw;
            lightMapH = lh;
            if (!lightMap) {
                Log::Error(std::string("LIGHTING: cannot make the light map: ") + SDL_GetError());
                return;
            }
            // Stretched over the view with filtering: its cells must not show as blocks.
            SDL_SetTextureScaleMode(lightMap, SDL_ScaleModeLinear);
        }
        // The camera's clip is in screen pixels and would cut the map; it is set again before the
        // map is copied. The map starts at the ambient colour, and the lights add to it.
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderTarget(r, lightMap);
        SDL_SetRenderDrawColor(r, amb.R8(), amb.G8(), amb.B8(), 255);
        SDL_RenderClear(r);
    }

    // The same piece of world, but measured in map pixels from the origin: with a map at half
    // size, a point 400 pixels into the view lands at 200.
    CameraView lightView = view;
    lightView.px = 0;
    lightView.py = 0;
    lightView.pw = static_cast<float>(lw);
    lightView.ph = static_cast<float>(lh);
    DrawContext lctx = ctx;
    lctx.view = lightView;
    lctx.scaled = nullptr;  // light sprites change size with their lights; no copies

    const Rect visible = view.WorldRect();
    std::vector<VisSegment> segments;
    std::vector<CasterShape> shapes;
    bool segmentsBuilt = false;
    // Every caster of the application: a light outside the view can still shade into it.
    auto buildSegments = [&] {
        // Runs at most once per map, and not before a shadow-casting light reaches the view or
        // line of sight needs it, so scenes without shadows skip the cost.
        if (segmentsBuilt)
            return;
        for (ShadowCaster2D* sc : RenderRegistry::Instance().casters) {
            if (!BelongsTo(sc, app))
                continue;
            for (const auto& shape : sc->WorldShapes()) {
                CasterShape cs;
                cs.points.reserve(shape.size());
                // Both corners start from the first point, so a shape must hold at least one.
                Vec2 lo = shape.front(), hi = shape.front();
                for (Vec2 p : shape) {
                    cs.points.push_back({p.x, p.y});
                    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
                }
                cs.bounds = Rect::FromMinMax(lo, hi);
                // A lit caster shows light on its own surface instead of only blocking it. That
                // takes an area, hence three points or more.
                cs.lit = !sc->selfShadows && shape.size() >= 3;
                AppendPolygonEdges(cs.points, segments);
                shapes.push_back(std::move(cs));
            }
        }
        segmentsBuilt = true;
    };
    for (LightSprite2D* light : RenderRegistry::Instance().lights) {
        if (!BelongsTo(light, app))
            continue;
        light->ResolveSprite(device.Sprites());
        const Vec2 c = light->Center();
        // Slightly more than the square root of 2, the distance to the corner of a square with
        // half-side 1. A radius of 2 gives a reach of about 2.83, so a turned sprite is not
        // skipped while a corner still shows.
        const float rad = light->Radius() * 1.4143f;
        if (!Rect{c.x - rad, c.y - rad, 2 * rad, 2 * rad}.Overlaps(visible))
            continue;
        if (light->castShadows)
            buildSegments();
        DrawLight(*light, lightView, segments, shapes, lctx, cpu);
    }

    // Comes after the lights, because it darkens what they have added up in the hidden parts.
    if (lighting.lineOfSight) {
        buildSegments();
        DrawLineOfSight(lighting, view, lightView, segments, shapes, cpu);
    }

    if (cpu) {
        // The scene must be on the surface before it is multiplied.
        SDL_RenderFlush(r);
        cpu->Apply(surface, vp);
        return;
    }
    SDL_SetRenderTarget(r, previous);
    SDL_RenderSetClipRect(r, &vp);
    // Multiplies scene by map: 255 leaves a pixel as it is, while 128 turns a value of 200 into
    // about 100. The map can darken but never brighten.
    SDL_SetTextureBlendMode(lightMap, SDL_BLENDMODE_MOD);
    SDL_RenderCopy(r, lightMap, nullptr, &vp);
}

void RenderSystem::DrawLineOfSight(const LightingSystem& lighting, const CameraView& view,
                                   const CameraView& lightView,
                                   const std::vector<VisSegment>& blockers,
                                   const std::vector<CasterShape>& shapes, SoftwareLightMap* cpu) {
    const Vec2 v = lighting.viewer;
    const Rect r = view.WorldRect();
    // Takes the longest distance along either axis from the viewer to a corner of the view, so the
    // region spans the whole view even with the viewer outside it. For a view from (0, 0) to (16,
    // 9) and a viewer at (2, 3) it is 14; the extra 1 keeps the region's outer edge off the
    // picture.
    float half = 0.0f;
    for (Vec2 corner : {r.Min(), r.Max(), Vec2{r.x, r.y + r.h}, Vec2{r.x + r.w, r.y}})
        half = std::max({half, std::fabs(corner.x - v.x), std::fabs(corner.y - v.y)});
    std::vector<std::vector<VisPoint>> seenAreas;
    seenAreas.push_back(ComputeVisibilityPolygon({v.x, v.y}, half + 1.0f, blockers));
    // The faces of the casters seen from the viewer: shapes that a vertex of the visible region
    // touches (its vertices lie on the blockers it reached).
    const std::vector<VisPoint> region = seenAreas.front();
    // In world units. Computed vertices can miss the blocker they lie on by a rounding error, so
    // each box is grown a little. The test uses the box, not the exact outline.
    constexpr float TOUCH = 0.05f;
    for (const CasterShape& cs : shapes) {
        if (!cs.lit || !cs.bounds.Overlaps(r))
            continue;
        const Rect b{cs.bounds.x - TOUCH, cs.bounds.y - TOUCH, cs.bounds.w + 2 * TOUCH,
                     cs.bounds.h + 2 * TOUCH};
        const bool touched = std::any_of(region.begin(), region.end(), [&](VisPoint p) {
            return b.Contains(Vec2{p.x, p.y});
        });
        // The whole outline is added, not just the side facing the viewer. The loop reads region,
        // a copy, because growing seenAreas can move its elements and a reference to the first
        // would dangle.
        if (touched)
            seenAreas.push_back(cs.points);
    }
    stats.lineOfSightAreas = static_cast<int>(seenAreas.size());
    // From here on the areas are in map pixels, so comparisons with world positions must come
    // before this loop.
    for (auto& a : seenAreas) {
        for (VisPoint& p : a) {
            const Vec2 sp = lightView.WorldToScreen({p.x, p.y});
            p = {sp.x, sp.y};
        }
    }
    const Color amb = lighting.AmbientColor();
    if (cpu) {
        cpu->DarkenOutside(seenAreas, Rgba8{amb.R8(), amb.G8(), amb.B8(), 255},
                           lighting.hiddenLight);
        return;
    }
    // Drawn lighting: a mask of the seen areas (white) over the hidden level multiplies the map.
    SDL_Renderer* rr = device.Renderer();
    const int lw = static_cast<int>(std::lround(lightView.pw));
    const int lh = static_cast<int>(std::lround(lightView.ph));
    // Kept and remade like the light map. If it cannot be made, the map stays as the lights left
    // it, with nothing hidden.
    if (!sightMask || lw != sightMaskW || lh != sightMaskH) {
        if (sightMask)
            SDL_DestroyTexture(sightMask);
        sightMask =
            SDL_CreateTexture(rr, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, lw, lh);
        sightMaskW = lw;
        sightMaskH = lh;
        if (!sightMask)
            return;
        SDL_SetTextureScaleMode(sightMask, SDL_ScaleModeLinear);
    }
    SDL_Texture* mapTarget = SDL_GetRenderTarget(rr);
    SDL_SetRenderTarget(rr, sightMask);
    // A multiply cannot cap: the hidden part is scaled by the ambient level, which brings a fully
    // lit place down to it.
    const float level = std::max({amb.r, amb.g, amb.b}) * Clamp01(lighting.hiddenLight);
    // The brightest ambient channel counts: ambient (0.2, 0.3, 0.4) with hiddenLight 0.5 gives a
    // level of 0.2, so k is 51.
    const auto k = static_cast<Uint8>(std::lround(255.0f * Clamp01(level)));
    SDL_SetRenderDrawColor(rr, k, k, k, 255);
    SDL_RenderClear(rr);
    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;
    for (std::size_t ai = 0; ai < seenAreas.size(); ++ai) {
        const auto& ring = seenAreas[ai];
        if (ring.size() < 3)
            continue;
        const int first = static_cast<int>(verts.size());
        const SDL_Color white{255, 255, 255, 255};
        // The first area is the region around the viewer, which need not be convex, so its
        // triangles share an extra vertex at the viewer and the last one wraps round to the start.
        // The others fan out from their own first point. A ring of 4 points gives 4 triangles in
        // the first case and 2 in the second.
        if (ai == 0) {
            const Vec2 c = lightView.WorldToScreen(v);
            verts.push_back(SDL_Vertex{{c.x, c.y}, white, {0, 0}});
        }
        for (VisPoint p : ring)
            verts.push_back(SDL_Vertex{{p.x, p.y}, white, {0, 0}});
        const int n = static_cast<int>(ring.size());
        if (ai == 0) {
            for (int i = 0; i < n; ++i) {
                indices.insert(indices.end(), {first, first + 1 + i, first + 1 + (i + 1) % n});
            }
        } else {
            for (int i = 1; i + 1 < n; ++i)
                indices.insert(indices.end(), {first, first + i, first + i + 1});
        }
    }
    SDL_RenderGeometry(rr, nullptr, verts.data(), static_cast<int>(verts.size()), indices.data(),
                       static_cast<int>(indices.size()));
    SDL_SetRenderTarget(rr, mapTarget);
    SDL_SetTextureBlendMode(sightMask, SDL_BLENDMODE_MOD);
    // The target is the light map again. White parts of the mask leave it alone and the rest is
    // scaled by k.
    SDL_RenderCopy(rr, sightMask, nullptr, nullptr);
}

void RenderSystem::DrawLight(LightSprite2D& light, const CameraView& lv,
                             const std::vector<VisSegment>& blockers,
                             const std::vector<CasterShape>& shapes, DrawContext& ctx,
                             SoftwareLightMap* cpu) {
    const SpritePtr& sp = light.ResolveSprite(device.Sprites());
    if (!sp || !sp->texture)
        return;
    SDL_Renderer* r = device.Renderer();
    SDL_Texture* tex = sp->texture.get();
    const Vec3 scale = light.transform().lossyScale();
    // The size is the sprite's width in world units and the height follows its proportions: a 64 x
    // 32 sprite with size 4 covers 4 x 2 at scale 1. Mirrored scales count as positive.
    const float w = light.size * std::fabs(scale.x);
    const float h =
        light.size * std::fabs(scale.y) * (sp->w > 0 ? static_cast<float>(sp->h) / sp->w : 1.0f);
    // Also protects the divisions by w and h in vertexAt below.
    if (w <= 0 || h <= 0)
        return;
    // Intensity can only dim the colour: 3 acts like 1.
    const float k = Clamp01(light.intensity);
    const Color col{Clamp01(light.color.r * k), Clamp01(light.color.g * k),
                    Clamp01(light.color.b * k), Clamp01(light.color.a)};
    const Vec2 c = light.Center();
    const float rot = light.transform().rotation();
    const float ppu = lv.PixelsPerUnit();
    ++stats.lightsDrawn;

    // The blockers may have been gathered for another light, so the light's own flag is tested
    // too. Without shadows the whole sprite is added in one piece.
    const bool shadowed = light.castShadows && !blockers.empty();
    if (!shadowed) {
        if (cpu) {
            cpu->AddLight(*sp, lv.WorldToScreen(c), w * ppu, h * ppu, rot, col, nullptr);
        } else {
            DrawSpritePiece(ctx, *sp, sp->x, sp->y, sp->w, sp->h, -w * 0.5f, -h * 0.5f, w * 0.5f,
                            h * 0.5f, SpriteXform{c, rot, {1, 1}}, col, false, false,
                            PieceBlend::Additive);
        }
        return;
    }
    ++stats.shadowedLights;
    // The lit area: what the light sees, cut to the light's own rectangle, plus the surfaces of
    // casters that take light.
    const float half = 0.5f * std::sqrt(w * w + h * h);
    // The sprite's turned rectangle in world units, used to cut the areas. The distance from its
    // centre to a corner is half, 2.5 for a 4 x 3 light, so visibility worked out that far reaches
    // all of it.
    std::vector<VisPoint> quad;
    for (Vec2 q : {Vec2{-w * 0.5f, -h * 0.5f}, Vec2{w * 0.5f, -h * 0.5f}, Vec2{w * 0.5f, h * 0.5f},
                   Vec2{-w * 0.5f, h * 0.5f}}) {
        const Vec2 p = c + q.Rotated(rot);
        quad.push_back({p.x, p.y});
    }
    std::vector<std::vector<VisPoint>> areas;
    // Index 0 stays reserved for the visible region even when the cut leaves nothing of it,
    // because the drawing code below treats that index as the fan around the light.
    areas.push_back(ClipPolygonConvex(ComputeVisibilityPolygon({c.x, c.y}, half, blockers), quad));
    const Rect reach{c.x - half, c.y - half, 2 * half, 2 * half};
    for (const CasterShape& cs : shapes) {
        if (!cs.lit || !cs.bounds.Overlaps(reach))
            continue;
        std::vector<VisPoint> part = ClipPolygonConvex(cs.points, quad);
        if (part.size() >= 3)
            areas.push_back(std::move(part));
    }
    // An empty visible region alone does not end the work: a light inside a caster may still show
    // on the caster's surface.
    if (areas.front().size() < 3 && areas.size() == 1)
        return;
    for (const auto& a : areas)
        stats.shadowTriangles += static_cast<int>(a.size());

    if (cpu) {
        // The areas are turned into map pixels in place, which is fine because this path returns
        // before the world-unit code below. Passing them limits the light to those areas; the
        // unshadowed call passes null.
        for (auto& a : areas) {
            for (VisPoint& p : a) {
                const Vec2 s = lv.WorldToScreen({p.x, p.y});
                p = {s.x, s.y};
            }
        }
        cpu->AddLight(*sp, lv.WorldToScreen(c), w * ppu, h * ppu, rot, col, &areas);
        return;
    }

    int texW = 1, texH = 1;
    SDL_QueryTexture(tex, nullptr, nullptr, &texW, &texH);
    auto vertexAt = [&](VisPoint p) {
        // Undoes the light's position and rotation to find the point within the sprite. For an
        // unturned 4 x 2 light, a point 1 right and 0.5 up gives u = 0.75 and v = 0.25; v is
        // flipped because texture rows run downwards. The result is then placed in the sprite's
        // own rectangle of the texture, and the clamps keep rounding errors from reaching its
        // neighbours.
        const Vec2 local = (Vec2{p.x, p.y} - c).Rotated(-rot);
        const float u = Clamp01(local.x / w + 0.5f), v = Clamp01(0.5f - local.y / h);
        const Vec2 s = lv.WorldToScreen({p.x, p.y});
        SDL_Vertex vx;
        vx.position = {s.x, s.y};
        vx.color = ToSdl(col);
        vx.tex_coord = {(sp->x + u * sp->w) / texW, (sp->y + v * sp->h) / texH};
        return vx;
    };
    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;
    // The visibility polygon is a fan around the light; caster parts are convex fans.
    for (std::size_t ai = 0; ai < areas.size(); ++ai) {
        const auto& ring = areas[ai];
        if (ring.size() < 3)
            continue;
        const int first = static_cast<int>(verts.size());
        const bool aroundLight = ai == 0;
        if (aroundLight)
            verts.push_back(vertexAt({c.x, c.y}));
        for (VisPoint p : ring)
            verts.push_back(vertexAt(p));
        const int n = static_cast<int>(ring.size());
        if (aroundLight) {
            for (int i = 0; i < n; ++i) {
                indices.push_back(first);
                indices.push_back(first + 1 + i);
                indices.push_back(first + 1 + (i + 1) % n);
            }
        } else {
            for (int i = 1; i + 1 < n; ++i) {
                indices.push_back(first);
                indices.push_back(first + i);
                indices.push_back(first + i + 1);
            }
        }
    }
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, col.A8());
    // Lights sum up in the map, stopping at 255 per channel. The mode is put back after the draw
    // so that ordinary sprites using this texture are not added as well.
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_ADD);
    SDL_RenderGeometry(r, tex, verts.data(), static_cast<int>(verts.size()), indices.data(),
                       static_cast<int>(indices.size()));
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
}

}  // namespace hf
