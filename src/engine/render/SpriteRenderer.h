#pragma once
// Draws a sprite at its object's transform: simple, 9-sliced or tiled, tinted and mirrored.
#include <string>

#include "engine/render/Renderer2D.h"
#include "engine/render/Sprite.h"

namespace hf {

class SpriteLibrary;

class SpriteRenderer : public Renderer2D {
public:
    enum class DrawMode { Simple = 0, Sliced = 1, Tiled = 2 };

    // Tint multiplied with the picture (alpha included).
    Color color = Color::White();
    bool flipX = false;
    bool flipY = false;
    DrawMode drawMode = DrawMode::Simple;
    // Drawn size in world units (before the transform's scale) for Sliced and Tiled.
    Vec2 size{1, 1};

    // The sprite, or null (draws nothing).
    const SpritePtr& sprite() const { return sprite_; }
    // Sets the sprite; its name is kept for templates and the inspector.
    void SetSprite(SpritePtr s);
    // Names the sprite to show; resolved through the sprite library when first drawn.
    void SetSpriteName(std::string name);
    // The sprite's name ("" when none).
    const std::string& spriteName() const { return spriteName_; }
    // Resolves a named sprite now (no-op when already resolved or unnamed).
    void ResolveSprite(SpriteLibrary& library);

    // Local rectangle drawn, in world units before the transform: x0, y0, x1, y1.
    Rect LocalRect() const;

    Rect WorldBounds() const override;
    void Draw(DrawContext& ctx) override;

private:
    SpritePtr sprite_;
    std::string spriteName_;
    // A named sprite was looked up and not found: do not ask again each frame.
    bool missing_ = false;
};

}  // namespace hf
