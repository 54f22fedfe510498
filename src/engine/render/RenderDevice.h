#pragma once
// The drawing surface of an application: a window, or an offscreen surface drawn by SDL's
// software renderer (headless runs, screenshot tests, benchmarks).
#include <filesystem>
#include <memory>
#include <string>

#include "engine/render/Image.h"
#include "engine/render/SpriteLibrary.h"

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Surface;

namespace hf {

class FontCache;

// Owns the SDL renderer, the sprite library and the font cache bound to it.
class RenderDevice {
public:
    // Opens a window of width x height pixels with an accelerated renderer when there is one,
    // else the software renderer. Throws std::runtime_error when no window can be made.
    static std::unique_ptr<RenderDevice> CreateWindowed(const std::string& title, int width,
                                                        int height, bool vsync = true);
    // An offscreen width x height surface drawn with the software renderer; needs no display.
    static std::unique_ptr<RenderDevice> CreateOffscreen(int width, int height);
    // Draws through a window and renderer made elsewhere (borrowed; they must outlive the
    // device). Throws std::invalid_argument when either is null.
    static std::unique_ptr<RenderDevice> Wrap(SDL_Window* window, SDL_Renderer* renderer);
    // The folder sprites are read from: $HF_ASSETS_DIR/sprites, else the built-in assets folder.
    static std::filesystem::path DefaultSpriteFolder();

    ~RenderDevice();
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    // The SDL renderer and window (null offscreen); owned unless wrapped.
    SDL_Renderer* Renderer() const { return renderer; }
    SDL_Window* Window() const { return window; }
    // True for an offscreen surface.
    bool IsOffscreen() const { return surface != nullptr; }
    // True for SDL's software renderer.
    bool IsSoftware() const { return software; }
    // The surface the software renderer draws the screen into (offscreen, or a window drawn in
    // software), or null with an accelerated renderer.
    SDL_Surface* SoftwareSurface() const;
    // Output size in pixels.
    int Width() const;
    int Height() const;

    // The sprites and fonts bound to this device's renderer.
    SpriteLibrary& Sprites() { return *sprites; }
    FontCache& Fonts() { return *fonts; }

    // Reads the pixels of the current render target (the screen when none is set).
    Image ReadPixels() const;
    // Writes what has been drawn this frame as a PNG; throws std::runtime_error on failure.
    void SaveScreenshot(const std::string& path) const;
    // Shows the frame (a window) or does nothing (offscreen).
    void Present();

private:
    RenderDevice() = default;
    void Init(const std::filesystem::path& spriteRoot);

    SDL_Window* window = nullptr;
    // Offscreen target; null for a window.
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool software = false;
    // This device's share of SDL_Init(SDL_INIT_VIDEO) / TTF_Init, released in the destructor.
    bool sdlInitialised = false;
    // The window and renderer belong to someone else (Wrap).
    bool borrowed = false;
    std::unique_ptr<SpriteLibrary> sprites;
    std::unique_ptr<FontCache> fonts;
};

}  // namespace hf
