#pragma once
// What a renderer needs while drawing one camera's view, and the sprite drawing helper.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <SDL2/SDL_rect.h>

#include "engine/core/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace hf {

class SpriteLibrary;
class FontCache;

// Copies of sprites already scaled to the size they are drawn at. SDL's software renderer
// scales on every draw, slowly; with these it only copies. Main thread only.
class ScaledSpriteCache {
public:
    // Textures are made on `renderer` (borrowed).
    explicit ScaledSpriteCache(SDL_Renderer* renderer);
    ~ScaledSpriteCache();
    ScaledSpriteCache(const ScaledSpriteCache&) = delete;
    ScaledSpriteCache& operator=(const ScaledSpriteCache&) = delete;

    // A texture of the source rectangle of `sprite` scaled to w x h (linear filtering), or null
    // when the sprite has no pixel copy or the size is out of range. Owned by the cache.
    SDL_Texture* Get(const Sprite& sprite, int sx, int sy, int sw, int sh, int w, int h);
    // A texture of the source rectangle scaled to w x h, mirrored by flip (SDL_RendererFlip)
    // and turned by degrees clockwise on screen (whole degrees), on a transparent ground of
    // outW x outH pixels centred like the original. Null when it cannot be made.
    SDL_Texture* GetRotated(const Sprite& sprite, int sx, int sy, int sw, int sh, int w, int h,
                            int degrees, int flip, int* outW, int* outH);
    // A run-length encoded surface of the source rectangle scaled to w x h, for blitting
    // straight into the software renderer's screen surface: transparent runs cost nothing and
    // opaque runs are plain copies. Null when it cannot be made. Owned by the cache.
    SDL_Surface* GetSurface(const Sprite& sprite, int sx, int sy, int sw, int sh, int w, int h);
    // Drops copies unused for a while (call once a frame).
    void EndFrame();
    // Copies held.
    std::size_t Size() const { return entries.size(); }

private:
    struct Key {
        const Image* image;
        int sx, sy, sw, sh, w, h;
        // -1 for a plain copy; else whole degrees 0..359.
        int degrees;
        int flip;
        // 0 texture, 1 surface.
        int kind;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Entry {
        SDL_Texture* texture = nullptr;
        SDL_Surface* surface = nullptr;
        // Size of the copy (the rotated bounds for a turned copy).
        int texW = 0, texH = 0;
        std::uint64_t lastUsed = 0;
        // Keeps the source pixels alive while the copy exists (the key holds its address).
        std::shared_ptr<const Image> keepAlive;
    };
    Entry* Find(const Key& k);
    void Release(Entry& e);

    SDL_Renderer* renderer;
    std::unordered_map<Key, Entry, KeyHash> entries;
    std::uint64_t frame = 0;
    // Sum of texW * texH over the entries.
    std::size_t pixels = 0;
};

// How a sprite piece is combined with what is below it.
enum class PieceBlend {
    // Alpha blending (opaque sprites are copied without blending).
    Alpha,
    // Added to what is below (lights, glows).
    Additive,
};

struct DrawContext {
    SDL_Renderer* renderer = nullptr;
    SpriteLibrary* sprites = nullptr;
    FontCache* fonts = nullptr;
    // Set with the software renderer: draw scaled sprites from pre-scaled copies.
    ScaledSpriteCache* scaled = nullptr;
    // Set when drawing the software renderer's screen: plain sprites are blitted straight into
    // this surface, clipped to `directClip`.
    SDL_Surface* directTarget = nullptr;
    SDL_Rect directClip{0, 0, 0, 0};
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
                     bool flipX = false, bool flipY = false, PieceBlend blend = PieceBlend::Alpha);

// The world-space bounding box of the local rectangle [x0, x1] x [y0, y1] placed by xf.
Rect TransformedBounds(float x0, float y0, float x1, float y1, const SpriteXform& xf);

}  // namespace hf
