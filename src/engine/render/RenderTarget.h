#pragma once
// An offscreen texture a camera draws into, readable back into an Image (minimaps, previews).
#include "engine/render/Image.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace hf {

class RenderTarget {
public:
    // A width x height RGBA target texture on `renderer` (borrowed; must outlive this).
    // Throws std::runtime_error when the renderer cannot make target textures.
    RenderTarget(SDL_Renderer* renderer, int width, int height);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Size in pixels.
    int Width() const { return width; }
    int Height() const { return height; }
    // The texture, for drawing the target's picture elsewhere (owned by this target).
    SDL_Texture* Texture() const { return texture; }
    // Reads the whole target into an image (flushes pending drawing first).
    Image ReadPixels() const;

private:
    SDL_Renderer* renderer;
    SDL_Texture* texture = nullptr;
    int width;
    int height;
};

}  // namespace hf
