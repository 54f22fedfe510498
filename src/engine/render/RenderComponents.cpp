/*
 * Describes the render components to the reflection system, so that their values can be read and
 * written by name. Each Reflect chain ties string keys to one component type and ends with
 * Register. Plain members go in through Field or Enum. Property is used where the exposed form
 * differs from the stored one or a setter has to run, and it carries a getter and a setter that
 * exchange a FieldValue. The setters check which type that value holds before they touch the
 * component.
 */
#include "engine/render/RenderComponents.h"

#include <algorithm>

#include "engine/core/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraShaker.h"
#include "engine/render/Lighting.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextRenderer.h"

namespace hf {

namespace {
// Accepts only a value that already holds a string; nothing is converted. ThrowFieldType has to
// throw, since no return follows it. The field name is passed along for the error.
std::string AsString(const FieldValue& v, const char* field) {
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    detail::ThrowFieldType(field, FieldKind::String);
}
// The same strict check for a Vec2, shared by the viewport and box setters.
Vec2 AsVec2(const FieldValue& v, const char* field) {
    if (const auto* s = std::get_if<Vec2>(&v))
        return *s;
    detail::ThrowFieldType(field, FieldKind::Vec2);
}
}  // namespace

// The string keys are separate from the member names: "sortingLayer", for example, is bound to
// sortingLayerName. A member can therefore be renamed without changing its key, while changing a
// key affects whoever uses it by name.
void RegisterRenderComponents() {
    Reflect<Camera>("Camera")
        .Field("orthographicSize", &Camera::orthographicSize)
        .Tooltip("Half the visible height in world units")
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("clear", &Camera::clear)
        .Field("depth", &Camera::depth)
        .Field("applyLighting", &Camera::applyLighting)
        .Property(
            "viewportPosition", FieldKind::Vec2,
            [](const Camera& c) -> FieldValue {
                // The viewport rectangle is exposed as two Vec2 values, its position here and its
                // size below.
                return Vec2{c.viewport.x, c.viewport.y};
            },
            [](Camera& c, const FieldValue& v) {
                // The type check runs before the first assignment, so a wrong value leaves the
                // viewport as it was. Only x and y are written, so position and size can be set in
                // either order.
                const Vec2 p = AsVec2(v, "viewportPosition");
                c.viewport.x = p.x;
                c.viewport.y = p.y;
            })
        .Property(
            "viewportSize", FieldKind::Vec2,
            [](const Camera& c) -> FieldValue {
                return Vec2{c.viewport.w, c.viewport.h};
            },
            [](Camera& c, const FieldValue& v) {
                const Vec2 p = AsVec2(v, "viewportSize");
                c.viewport.w = p.x;
                c.viewport.h = p.y;
            })
        .Property(
            "cullingMask", FieldKind::Int,
            [](const Camera& c) -> FieldValue { return static_cast<int>(c.cullingMask); },
            [](Camera& c, const FieldValue& v) {
                // Only an int is accepted; a float is refused even when it holds a whole number.
                const auto* p = std::get_if<int>(&v);
                if (!p)
                    detail::ThrowFieldType("cullingMask", FieldKind::Int);
                c.cullingMask = static_cast<std::uint32_t>(*p);
            })
        .Register();

    Reflect<CameraShaker>("CameraShaker")
        .Field("positionInfluence", &CameraShaker::positionInfluence)
        .Register();

    // The sprite is exposed by name, which gives a plain string to read and write in place of a
    // shared pointer. Writing goes through SetSpriteName rather than straight to a member.
    Reflect<SpriteRenderer>("SpriteRenderer")
        .Property(
            "sprite", FieldKind::String,
            [](const SpriteRenderer& r) -> FieldValue { return r.spriteName(); },
            [](SpriteRenderer& r, const FieldValue& v) { r.SetSpriteName(AsString(v, "sprite")); })
        .Field("color", &SpriteRenderer::color)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY)
        .Enum("drawMode", &SpriteRenderer::drawMode, {"Simple", "Sliced", "Tiled"})
        .Field("size", &SpriteRenderer::size)
        .Field<std::string>("sortingLayer", &SpriteRenderer::sortingLayerName)
        .Field<int>("sortingOrder", &SpriteRenderer::sortingOrder)
        .Register();

    Reflect<TextRenderer>("TextRenderer")
        .Field("text", &TextRenderer::text)
        .Field("characterSize", &TextRenderer::characterSize)
        .Field("color", &TextRenderer::color)
        .Field("bold", &TextRenderer::bold)
        .Enum("alignment", &TextRenderer::alignment, {"Left", "Center", "Right"})
        .Field<std::string>("sortingLayer", &TextRenderer::sortingLayerName)
        .Field<int>("sortingOrder", &TextRenderer::sortingOrder)
        .Register();

    // Unlike the two renderers above, this one has no sorting layer entry, just an order.
    Reflect<ScreenText>("ScreenText")
        .Field("text", &ScreenText::text)
        .Field("anchor", &ScreenText::anchor)
        .Field("offset", &ScreenText::offset)
        .Field("pixelSize", &ScreenText::pixelSize)
        .Field("color", &ScreenText::color)
        .Field("bold", &ScreenText::bold)
        .Enum("alignment", &ScreenText::alignment, {"Left", "Center", "Right"})
        .Field("order", &ScreenText::order)
        .Register();

    // The seed is not among the keys, so it is set through the member in code. playOnAwake is read
    // in Awake, so writing it later does not start emission; Play does that.
    Reflect<ParticleSystem>("ParticleSystem")
        .Field("lifetime", &ParticleSystem::lifetime)
        .Field("speedMin", &ParticleSystem::speedMin)
        .Field("speedMax", &ParticleSystem::speedMax)
        .Field("direction", &ParticleSystem::direction)
        .Field("spread", &ParticleSystem::spread)
        .Field("gravity", &ParticleSystem::gravity)
        .Field("damping", &ParticleSystem::damping)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("endSize", &ParticleSystem::endSize)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("endColor", &ParticleSystem::endColor)
        .Field("emissionRate", &ParticleSystem::emissionRate)
        .Field("maxParticles", &ParticleSystem::maxParticles)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("additive", &ParticleSystem::additive)
        .Property(
            "sprite", FieldKind::String,
            [](const ParticleSystem&) -> FieldValue { return std::string(); },
            [](ParticleSystem& p, const FieldValue& v) { p.SetSpriteName(AsString(v, "sprite")); })
        .Field<std::string>("sortingLayer", &ParticleSystem::sortingLayerName)
        .Field<int>("sortingOrder", &ParticleSystem::sortingOrder)
        .Register();

    // lineOfSight, viewer and hiddenLight have no keys here and are set through the members in
    // code.
    Reflect<LightingSystem>("LightingSystem")
        .Field("darkness", &LightingSystem::darkness)
        .Field("ambientTint", &LightingSystem::ambientTint)
        .Field("lightMapScale", &LightingSystem::lightMapScale)
        .Register();

    // Writing the sprite name drops the current sprite and defers the lookup to ResolveSprite, so
    // no SpriteLibrary is needed while values are being set. An empty name leads to the built-in
    // glow.
    Reflect<LightSprite2D>("LightSprite2D")
        .Property(
            "sprite", FieldKind::String,
            [](const LightSprite2D& l) -> FieldValue { return l.spriteName(); },
            [](LightSprite2D& l, const FieldValue& v) { l.SetSpriteName(AsString(v, "sprite")); })
        .Field("color", &LightSprite2D::color)
        .Field("intensity", &LightSprite2D::intensity)
        .Field("size", &LightSprite2D::size)
        .Field("castShadows", &LightSprite2D::castShadows)
        .Register();

    // The box is not stored as such: reading measures the polygons and writing replaces them all
    // with one box. selfShadows has no key and is set in code.
    Reflect<ShadowCaster2D>("ShadowCaster2D")
        .Property(
            "box", FieldKind::Vec2,
            [](const ShadowCaster2D& s) -> FieldValue {
                // The local extent of every shape (zero when there is none).
                bool any = false;
                Vec2 lo, hi;
                for (const auto& shape : s.Shapes()) {
                    for (Vec2 p : shape) {
                        // The first point of the first shape seeds both corners, so shapes lying
                        // away from the origin are measured by their own extent.
                        if (!any)
                            lo = hi = p;
                        any = true;
                        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
                    }
                }
                // Only the size is returned, without the offset or outline: a triangle (0,0),
                // (4,0), (0,2) reads as (4, 2). Writing that back gives a 4 x 2 box centred on the
                // object, with corners from (-2, -1) to (2, 1).
                return hi - lo;
            },
            [](ShadowCaster2D& s, const FieldValue& v) { s.SetBox(AsVec2(v, "box")); })
        .Tooltip("Sets one box-shaped caster of this size, centred on the object")
        .Register();
}

}  // namespace hf
