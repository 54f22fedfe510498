#pragma once
// What a renderer needs while drawing one camera's view, and the sprite drawing helper.
#include "engine/core/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"

struct SDL_Renderer;

namespace hf {

class SpriteLibrary;
class FontCache;

struct DrawContext {
    SDL_Renderer* renderer = nullptr;
    SpriteLibrary* sprites = nullptr;
    FontCache* fonts = nullptr;
    CameraView view;
    // The visible world rectangle of `view` (for culling).
    Rect worldRect;
};

// A placement of local coordinates in the world: world = position + rotate(local * scale).
struct SpriteXform {
    Vec2 position;
    // Degrees counter-clockwise.
    float rotation = 0.0f;
    Vec2 scale{1, 1};
};

// Draws the source rectangle (sx, sy, sw, sh) of `sprite`'s texture over the local rectangle
// [x0, x1] x [y0, y1] (world units before `xf`), tinted by `color`, optionally mirrored.
void DrawSpritePiece(const DrawContext& ctx, const Sprite& sprite, int sx, int sy, int sw, int sh,
                     float x0, float y0, float x1, float y1, const SpriteXform& xf, Color color,
                     bool flipX = false, bool flipY = false);

// The world-space bounding box of the local rectangle [x0, x1] x [y0, y1] placed by xf.
Rect TransformedBounds(float x0, float y0, float x1, float y1, const SpriteXform& xf);

}  // namespace hf
