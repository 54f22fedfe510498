/*
 * Creates an SDL texture that can be drawn into, copies its pixels back into an Image on request,
 * and destroys it with the object.
 */
#include "engine/render/RenderTarget.h"

#include <stdexcept>
#include <string>

#include <SDL2/SDL.h>

namespace hf {

RenderTarget::RenderTarget(SDL_Renderer* r, int w, int h) : renderer(r), width(w), height(h) {
    if (w <= 0 || h <= 0)
        throw std::runtime_error("render target size must be positive");
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!texture)
        throw std::runtime_error(std::string("SDL_CreateTexture(target): ") + SDL_GetError());
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
}

RenderTarget::~RenderTarget() {
    if (texture)
        SDL_DestroyTexture(texture);
}

Image RenderTarget::ReadPixels() const {
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    SDL_SetRenderTarget(renderer, texture);
    Image img(width, height);
    // Rows are packed at four bytes per pixel, so a target 10 pixels wide is read with a pitch of
    // 40.
    const int rc = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32,
                                        img.Pixels().data(), width * 4);
    // Restored before the result is checked, so the throw below also leaves the caller's render
    // target bound.
    SDL_SetRenderTarget(renderer, previous);
    if (rc != 0)
        throw std::runtime_error(std::string("SDL_RenderReadPixels: ") + SDL_GetError());
    return img;
}

}  // namespace hf
