#pragma once
// 2D lighting: a darkness level, light sprites added into a light map that multiplies the
// scene, and shadow casters that light cannot pass.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Sprite.h"

namespace hf {

class SpriteLibrary;

// Switches lighting on for the application while it is enabled (disable it to see the scene
// unlit, as the editor's lighting preview does). When several exist, the first one enabled wins.
class LightingSystem : public Component {
public:
    // How dark unlit areas are: 0 = unlit scene as drawn, 1 = black.
    float darkness = 0.9f;
    // Tint of the remaining ambient light (multiplied by 1 - darkness).
    Color ambientTint = Color::White();
    // Light map resolution as a fraction of the view (0.25..1); lower is faster and softer.
    float lightMapScale = 0.5f;
    // Line of sight: what cannot be seen from `viewer` (behind shadow casters) keeps no more
    // light than the ambient level, scaled by `hiddenLight`. The faces of casters seen from the
    // viewer stay as lit.
    bool lineOfSight = false;
    Vec2 viewer;
    float hiddenLight = 1.0f;

    // The colour the light map is cleared to before lights are added.
    Color AmbientColor() const;

    void OnEnable() override;
    void OnDisable() override;
};

// A light: its shape sprite drawn additively into the light map, centred on the object.
class LightSprite2D : public Component {
public:
    Color color = Color::White();
    // Brightness multiplier of the colour (0..1 adds the colour scaled; above 1 saturates).
    float intensity = 1.0f;
    // Drawn diameter in world units before the transform's scale.
    float size = 1.0f;
    // Light stops at shadow casters (its area is the visibility polygon around the light).
    bool castShadows = true;

    // The shape sprite (null until resolved when only named).
    const SpritePtr& sprite() const { return sprite_; }
    // Sets the shape sprite; null falls back to the built-in soft circle when drawn.
    void SetSprite(SpritePtr s);
    // Names the shape sprite; resolved when first drawn. Empty: the built-in soft circle.
    void SetSpriteName(std::string name);
    // The shape sprite's name ("" for the built-in soft circle).
    const std::string& spriteName() const { return spriteName_; }
    // Resolves the named sprite now; unnamed or missing sprites use the built-in soft circle.
    const SpritePtr& ResolveSprite(SpriteLibrary& library);

    // World centre of the light.
    Vec2 Center() const;
    // Half of the drawn size in world units along its longest side (exact once the sprite is
    // resolved; the render system resolves it before culling).
    float Radius() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    SpritePtr sprite_;
    std::string spriteName_;
    bool resolved_ = false;
};

// Blocks light: closed polygons in the object's local space (a collider's outline fed by game
// code, or explicit shapes). Edges are transformed by the object's transform each frame.
class ShadowCaster2D : public Component {
public:
    // False: the caster's own shapes are lit by the lights that reach them (a wall shows its top
    // while hiding what lies behind it); shapes should then be convex. True: the caster stays
    // dark inside.
    bool selfShadows = false;

    // Replaces the shapes with one closed polygon (at least 2 points; a 2-point shape is a line).
    void SetPolygon(std::vector<Vec2> points);
    // Replaces the shapes with one box of `size` centred at `offset`.
    void SetBox(Vec2 size, Vec2 offset = {});
    // Adds another closed polygon.
    void AddPolygon(std::vector<Vec2> points);
    // Removes every shape (the caster then blocks nothing).
    void ClearShapes() { shapes.clear(); }
    // The shapes in local space.
    const std::vector<std::vector<Vec2>>& Shapes() const { return shapes; }
    // The shapes in world space.
    std::vector<std::vector<Vec2>> WorldShapes() const;
    // World bounds of every shape (empty rect when there is none).
    Rect WorldBounds() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    std::vector<std::vector<Vec2>> shapes;
};

}  // namespace hf
