#pragma once
// Sprites: a rectangle of a texture with its size in world units, pivot and 9-slice borders.
#include <memory>
#include <string>

#include "engine/render/Image.h"

struct SDL_Texture;

namespace hf {

// One drawable picture. Immutable once made; shared by every renderer that shows it.
struct Sprite {
    // Lower-case lookup name ("demo/floor").
    std::string name;
    // The texture the sprite lives in; shared by the sprites cut from one sheet.
    std::shared_ptr<SDL_Texture> texture;
    // Source rectangle in texture pixels.
    int x = 0, y = 0, w = 0, h = 0;
    // Texture pixels per world unit (one tile cell); > 0.
    float pixelsPerUnit = 64.0f;
    // Pivot as a fraction of the size, (0, 0) bottom-left, (0.5, 0.5) centre.
    float pivotX = 0.5f, pivotY = 0.5f;
    // 9-slice borders in texture pixels (sliced draw mode); all >= 0.
    int borderLeft = 0, borderBottom = 0, borderRight = 0, borderTop = 0;
    // A CPU copy of the whole texture (shared by a sheet's frames), for the software renderer's
    // scaled copies and lighting; may be null for sprites made elsewhere.
    std::shared_ptr<const Image> pixels;
    // Every pixel of the source rectangle is fully opaque (drawn without blending).
    bool opaque = false;

    // Width in world units at scale 1.
    float WorldWidth() const { return static_cast<float>(w) / pixelsPerUnit; }
    // Height in world units at scale 1.
    float WorldHeight() const { return static_cast<float>(h) / pixelsPerUnit; }
};

using SpritePtr = std::shared_ptr<const Sprite>;

}  // namespace hf
