#pragma once
// Draws an application's cameras: sorted renderers, the light map, then screen overlays.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/render/Camera.h"
#include "engine/render/Visibility.h"

struct SDL_Texture;

namespace hf {

class Application;
class RenderDevice;
class LightingSystem;
class LightSprite2D;
struct DrawContext;
class SoftwareLightMap;
class ScaledSpriteCache;

// Counts of the last frame, for tests, benchmarks and the debug overlay.
struct RenderStats {
    int cameras = 0;
    int renderersDrawn = 0;
    int renderersCulled = 0;
    int lightsDrawn = 0;
    int shadowedLights = 0;
    // Triangles of the visibility polygons drawn.
    int shadowTriangles = 0;
    // Areas kept lit by the line of sight (0: no line of sight in this frame).
    int lineOfSightAreas = 0;
};

class RenderSystem {
public:
    // Draws with `device` (borrowed; must outlive this system).
    explicit RenderSystem(RenderDevice& device);
    ~RenderSystem();
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    // Registers RenderFrame(app) in app's Render phase at order 0 and, at order 999 (after
    // interface drawing), the requested screenshot and Present() (only the screenshot when
    // `present` is false because someone else presents later), while the returned
    // subscriptions live.
    [[nodiscard]] SubscriptionSet Attach(Application& app, bool present = true);
    // Saves the frame drawn by the attached system when app's frame count reaches `frame`
    // (frame <= 0: the next frame drawn).
    void ScreenshotAtFrame(std::string path, std::int64_t frame);
    // Draws one frame of app: cameras with target textures, then the screen cameras by depth,
    // then screen text and the overlay event. Does not present.
    void RenderFrame(Application& app);
    // Draws one camera's view now (into its target or the screen), enabled or not; the
    // renderer's current target is the same afterwards.
    void RenderCamera(Camera& camera, Application& app);
    // Shows the frame; takes a requested screenshot first.
    void Present();
    // Saves the next frame drawn (just before it is presented) as a PNG at path.
    void RequestScreenshot(std::string path);
    // Screenshots written so far.
    int ScreenshotsSaved() const { return screenshotsSaved; }
    // Error text of the last failed screenshot ("" after a success).
    const std::string& LastScreenshotError() const { return screenshotError; }

    // Global lighting switch (on top of the LightingSystem component): false draws every camera
    // unlit.
    bool lightingEnabled = true;
    // With the software renderer, compute the light map on the CPU where the output allows
    // (much faster than SDL's blend modes there); false always uses SDL's blend modes.
    bool cpuLighting = true;
    // With the software renderer, blit plain sprites straight into the screen surface from
    // run-length encoded copies (skips their transparent pixels); false draws through SDL.
    bool directBlits = true;

    // The device drawn with.
    RenderDevice& Device() { return device; }
    // Counts of the last frame drawn.
    const RenderStats& Stats() const { return stats; }
    // Raised after the cameras and screen text, with the screen as the target (interface
    // overlays draw here).
    Event<> onOverlay;

private:
    void SaveRequestedScreenshot();
    // Per-frame clean-up of the caches (text lines, scaled copies).
    void FinishFrame();
    void DrawLightMap(const CameraView& view, const LightingSystem& lighting, Application& app,
                      DrawContext& ctx);
    // One caster shape in world space, gathered once per light map.
    struct CasterShape {
        std::vector<VisPoint> points;
        Rect bounds;
        // The shape itself takes light (the caster's selfShadows is off).
        bool lit = false;
    };
    // Darkens the light map outside what the lighting's viewer sees.
    void DrawLineOfSight(const LightingSystem& lighting, const CameraView& view,
                         const CameraView& lightView, const std::vector<VisSegment>& blockers,
                         const std::vector<CasterShape>& shapes, SoftwareLightMap* cpu);
    void DrawLight(LightSprite2D& light, const CameraView& lightView,
                   const std::vector<VisSegment>& blockers, const std::vector<CasterShape>& shapes,
                   DrawContext& ctx, SoftwareLightMap* cpu);

    RenderDevice& device;
    RenderStats stats;
    SDL_Texture* lightMap = nullptr;
    // The CPU light map used with the software renderer.
    std::unique_ptr<SoftwareLightMap> cpuLightMap;
    std::unique_ptr<ScaledSpriteCache> scaledSprites;
    int lightMapW = 0, lightMapH = 0;
    SDL_Texture* sightMask = nullptr;
    int sightMaskW = 0, sightMaskH = 0;
    std::string pendingScreenshot;
    std::string frameScreenshot;
    std::int64_t frameScreenshotAt = -1;
    std::string screenshotError;
    int screenshotsSaved = 0;
};

}  // namespace hf
