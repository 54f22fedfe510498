/*
 * Builds the device in one of three ways, each ending in Init, which binds the sprite library and
 * the font cache to whichever renderer was set up. The factories fill the object step by step, so
 * when one throws midway the destructor releases just what exists by then. Size queries and pixel
 * reads afterwards choose between the offscreen surface, the window and the current render target.
 */
#include "engine/render/RenderDevice.h"

#include <cstring>
#include <stdexcept>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include "engine/core/Assets.h"
#include "engine/render/Text.h"

namespace hf {

namespace {
// Reads SDL's last error at once, so build it right after the failed call, before another SDL call
// replaces the text.
std::runtime_error SdlError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + SDL_GetError());
}
}  // namespace

std::filesystem::path RenderDevice::DefaultSpriteFolder() {
    return Assets::Resolve("sprites");
}

std::unique_ptr<RenderDevice> RenderDevice::CreateWindowed(const std::string& title, int width,
                                                           int height, bool vsync) {
    std::unique_ptr<RenderDevice> d(new RenderDevice());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw SdlError("SDL_Init(VIDEO)");
    // Set as soon as the subsystem is up, so a throw from here on still gives it back in the
    // destructor.
    d->sdlInitialised = true;
    d->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!d->window)
        throw SdlError("SDL_CreateWindow");
    Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
    if (vsync)
        flags |= SDL_RENDERER_PRESENTVSYNC;
    d->renderer = SDL_CreateRenderer(d->window, -1, flags);
    // The second try drops the vsync and target flags and asks for software drawing, so a machine
    // without a usable accelerated driver still gets a picture.
    if (!d->renderer) {
        d->renderer = SDL_CreateRenderer(d->window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!d->renderer)
        throw SdlError("SDL_CreateRenderer");
    SDL_RendererInfo info;
    // Either attempt may have made the renderer, so SDL is asked which kind it is. If the query
    // fails, software stays false.
    if (SDL_GetRendererInfo(d->renderer, &info) == 0) {
        d->software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
    d->Init(DefaultSpriteFolder());
    return d;
}

std::unique_ptr<RenderDevice> RenderDevice::Wrap(SDL_Window* window, SDL_Renderer* renderer) {
    if (!window || !renderer)
        throw std::invalid_argument("RenderDevice::Wrap needs a window and its renderer");
    std::unique_ptr<RenderDevice> d(new RenderDevice());
    d->window = window;
    d->renderer = renderer;
    // Must be set before Init: if Init throws, the destructor then leaves the caller's window and
    // renderer alone.
    d->borrowed = true;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0)
        d->software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    d->Init(DefaultSpriteFolder());
    return d;
}

std::unique_ptr<RenderDevice> RenderDevice::CreateOffscreen(int width, int height) {
    if (width <= 0 || height <= 0)
        throw std::runtime_error("offscreen size must be positive");
    std::unique_ptr<RenderDevice> d(new RenderDevice());
    // Surfaces and the software renderer need no video driver; the image loaders do not either.
    d->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!d->surface)
        throw SdlError("SDL_CreateRGBSurface");
    d->renderer = SDL_CreateSoftwareRenderer(d->surface);
    if (!d->renderer)
        throw SdlError("SDL_CreateSoftwareRenderer");
    d->software = true;
    d->Init(DefaultSpriteFolder());
    return d;
}

void RenderDevice::Init(const std::filesystem::path& spriteRoot) {
    // This mode governs filled shapes; textures carry their own. RenderSystem switches it off for
    // a camera's background and returns to it afterwards.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    sprites = std::make_unique<SpriteLibrary>(renderer, spriteRoot);
    fonts = std::make_unique<FontCache>(renderer);
}

RenderDevice::~RenderDevice() {
    // Textures must go before their renderer.
    fonts.reset();
    sprites.reset();
    // The two caches belong to a wrapped device as well, so they are freed above before this early
    // return.
    if (borrowed)
        return;
    // The renderer goes before the surface or window it draws on, and the video subsystem last.
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (surface)
        SDL_FreeSurface(surface);
    if (window)
        SDL_DestroyWindow(window);
    if (sdlInitialised)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The screen's size, also while a render target is set (SDL_GetRendererOutputSize would then
// answer with the target's size).
int RenderDevice::Width() const {
    if (surface)
        return surface->w;
    int w = 0, h = 0;
    // Counts pixels, not window units: a high-DPI window 800 units wide at scale 2 gives 1600.
    SDL_GetWindowSizeInPixels(window, &w, &h);
    return w;
}

int RenderDevice::Height() const {
    if (surface)
        return surface->h;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    return h;
}

SDL_Surface* RenderDevice::SoftwareSurface() const {
    if (surface)
        return surface;
    // Asked for on each call and not kept, because SDL replaces a window's surface after a resize.
    return software && window ? SDL_GetWindowSurface(window) : nullptr;
}

Image RenderDevice::ReadPixels() const {
    int w = 0, h = 0;
    if (SDL_Texture* target = SDL_GetRenderTarget(renderer)) {
        SDL_QueryTexture(target, nullptr, nullptr, &w, &h);
    } else {
        SDL_GetRendererOutputSize(renderer, &w, &h);
    }
    Image img(w, h);
    if (w <= 0 || h <= 0)
        return img;
    // RGBA32 is four bytes per pixel in R, G, B, A memory order, so a row of 320 pixels has a
    // pitch of 1280.
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, img.Pixels().data(),
                             w * 4) != 0) {
        throw SdlError("SDL_RenderReadPixels");
    }
    return img;
}

void RenderDevice::SaveScreenshot(const std::string& path) const {
    // ReadPixels follows the current target, so the target is set aside to read the screen even in
    // the middle of drawing into a texture.
    SDL_Texture* target = SDL_GetRenderTarget(renderer);
    SDL_SetRenderTarget(renderer, nullptr);
    Image img = ReadPixels();
    SDL_SetRenderTarget(renderer, target);
    // The screen has no meaningful alpha: write it opaque.
    for (auto& p : img.Pixels())
        p.a = 255;
    img.SavePng(path);
}

void RenderDevice::Present() {
    if (!surface)
        SDL_RenderPresent(renderer);
}

}  // namespace hf
