/*
 * Holds the scene's side of 2D lighting: components that list themselves in the RenderRegistry
 * while enabled and answer questions about colour, position and shape. A light may hold just a
 * sprite name; ResolveSprite turns it into a sprite on first use, with a generated round glow as
 * fallback. Radius reads that sprite's proportions, so it is exact only after resolving. Shadow
 * casters keep their polygons in local space and transform them anew on each query.
 */
#include "engine/render/Lighting.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/render/RenderRegistry.h"
#include "engine/render/SpriteLibrary.h"

namespace hf {

namespace {
// A soft round light: full in the middle, falling smoothly to nothing at the rim.
SpritePtr BuiltInSoftCircle(SpriteLibrary& lib) {
    // The glow is stored in the library under this name, so later lights share it instead of
    // building it again.
    if (SpritePtr s = lib.Get("$softlight", true))
        return s;
    constexpr int N = 128;
    Image img(N, N);
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            // Maps pixel centres to -1..1: column 0 gives about -0.996 and column 127 about 0.996,
            // which keeps the glow symmetric. Corners lie farther than 1 from the middle and end
            // up black.
            const float dx = (x + 0.5f) / N * 2 - 1, dy = (y + 0.5f) / N * 2 - 1;
            const float d = std::sqrt(dx * dx + dy * dy);
            float v = Clamp01(1.0f - d);
            // Smoothstep flattens the slope at the middle and the rim: 0.25 becomes 0.0625 * 2.5 =
            // 0.156, stored as 40. The falloff sits in the colour channels, as black adds nothing
            // in additive drawing.
            v = v * v * (3 - 2 * v);
            const auto b = static_cast<std::uint8_t>(std::lround(v * 255));
            img.Set(x, y, Rgba8{b, b, b, 255});
        }
    }
    return lib.Add("$softlight", img, static_cast<float>(N));
}
}  // namespace

Color LightingSystem::AmbientColor() const {
    const float k = 1.0f - Clamp01(darkness);
    return {Clamp01(ambientTint.r * k), Clamp01(ambientTint.g * k), Clamp01(ambientTint.b * k), 1};
}

void LightingSystem::OnEnable() {
    RenderRegistry::Add(RenderRegistry::Instance().lightingSystems, this);
}
void LightingSystem::OnDisable() {
    RenderRegistry::Remove(RenderRegistry::Instance().lightingSystems, this);
}

void LightSprite2D::SetSprite(SpritePtr s) {
    sprite_ = std::move(s);
    spriteName_ = sprite_ ? sprite_->name : std::string();
    // Stays false for null, so the next ResolveSprite picks the built-in glow.
    resolved_ = sprite_ != nullptr;
}

void LightSprite2D::SetSpriteName(std::string name) {
    spriteName_ = std::move(name);
    sprite_.reset();
    resolved_ = false;
}

const SpritePtr& LightSprite2D::ResolveSprite(SpriteLibrary& library) {
    if (!resolved_) {
        if (!spriteName_.empty())
            sprite_ = library.Get(spriteName_);
        if (!sprite_)
            sprite_ = BuiltInSoftCircle(library);
        // Set after a fallback too, so a missing name is not looked up again until the sprite or
        // its name is set anew.
        resolved_ = true;
    }
    return sprite_;
}

Vec2 LightSprite2D::Center() const {
    return transform().position().XY();
}

float LightSprite2D::Radius() const {
    const Vec3 s = transform().lossyScale();
    // A tall shape sprite is drawn taller than wide (its width is the size).
    const float aspect = sprite_ && sprite_->w > 0
                             ? std::max(1.0f, static_cast<float>(sprite_->h) / sprite_->w)
                             : 1.0f;
    // A 64 x 128 sprite has aspect 2, so size 2 at scale 1 gives a radius of 2.
    return 0.5f * size * std::max(std::fabs(s.x), std::fabs(s.y) * aspect);
}

void LightSprite2D::OnEnable() {
    RenderRegistry::Add(RenderRegistry::Instance().lights, this);
}
void LightSprite2D::OnDisable() {
    RenderRegistry::Remove(RenderRegistry::Instance().lights, this);
}

void ShadowCaster2D::SetPolygon(std::vector<Vec2> points) {
    shapes.clear();
    AddPolygon(std::move(points));
}

void ShadowCaster2D::SetBox(Vec2 size, Vec2 offset) {
    const Vec2 h = size * 0.5f;
    SetPolygon({offset + Vec2{-h.x, -h.y}, offset + Vec2{h.x, -h.y}, offset + Vec2{h.x, h.y},
                offset + Vec2{-h.x, h.y}});
}

void ShadowCaster2D::AddPolygon(std::vector<Vec2> points) {
    // Fewer than two points form no edge and are dropped; when called from SetPolygon, the caster
    // is then left without shapes.
    if (points.size() >= 2)
        shapes.push_back(std::move(points));
}

std::vector<std::vector<Vec2>> ShadowCaster2D::WorldShapes() const {
    std::vector<std::vector<Vec2>> out;
    out.reserve(shapes.size());
    const Transform& t = transform();
    for (const auto& s : shapes) {
        std::vector<Vec2> w;
        w.reserve(s.size());
        for (Vec2 p : s)
            w.push_back(t.TransformPoint(Vec3(p)).XY());
        out.push_back(std::move(w));
    }
    return out;
}

Rect ShadowCaster2D::WorldBounds() const {
    bool any = false;
    Vec2 lo, hi;
    for (const auto& s : WorldShapes()) {
        for (Vec2 p : s) {
            // The first point seeds both corners; starting at the origin would stretch the box to
            // include it.
            if (!any) {
                lo = hi = p;
                any = true;
            }
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
    }
    return any ? Rect::FromMinMax(lo, hi) : Rect{};
}

void ShadowCaster2D::OnEnable() {
    RenderRegistry::Add(RenderRegistry::Instance().casters, this);
}
void ShadowCaster2D::OnDisable() {
    RenderRegistry::Remove(RenderRegistry::Instance().casters, this);
}

}  // namespace hf
