#pragma once
// Dear ImGui for one application: its context, fonts and theme, input taken from hf::Input,
// and drawing with SDL_Renderer. Without a renderer it runs headless (tests, servers, bots):
// frames are built and laid out the same way, only nothing is drawn.
//
// Frame order with AttachTo: Poll phase order 100 starts the interface frame (after Input has
// this frame's events, before the gestures read whether the interface took the pointer);
// anything may then build windows during Update and LateUpdate; the frame is finished and drawn
// on the render overlay (over the scene, before present) or, without one, at the end of the
// Render phase.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Event.h"
#include "engine/ui/Widgets.h"

struct ImGuiContext;
struct ImFont;
struct SDL_Renderer;

namespace hf {

class Application;
class Input;
class Localization;

inline constexpr int UI_POLL_ORDER = 100;

struct UiOptions {
    // Phone layout: text sized for a hand-held screen and larger touch targets.
    bool mobile = false;
    // Display density; the font follows it (Input::Dpi() is a good source).
    float dpi = 96.0f;
    // The body font; empty: DejaVu Sans from the system fonts (ImGui's own font if missing).
    std::filesystem::path fontFile;
    // The heading font; empty: DejaVu Sans Bold next to the body font.
    std::filesystem::path headingFontFile;
};

class UiSystem {
public:
    // Creates an ImGui context of its own (made current) with the theme and the fonts.
    explicit UiSystem(UiOptions options = {});
    ~UiSystem();
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    // The most recently created live interface, or nullptr.
    static UiSystem* Current();

    // Draws with `renderer` from now on (borrowed; null returns to headless).
    void SetRenderer(SDL_Renderer* renderer);
    bool IsHeadless() const { return renderer_ == nullptr; }
    // The renderer drawn with (textures shown in the interface belong to it); null headless.
    SDL_Renderer* Renderer() const { return renderer_; }

    // Starts and finishes the interface frame on `app`'s frames, fed from `input` (both must
    // outlive the result). Pass the render system's overlay event to draw over the scene.
    [[nodiscard]] SubscriptionSet AttachTo(Application& app, Input& input,
                                           Event<>* overlay = nullptr);

    // Starts a frame: feeds pointer, keys and text from `input`, lays out for its screen size,
    // and tells `input` whether the interface holds the pointer or the keyboard.
    void BeginFrame(Input& input, float deltaSeconds);
    // Finishes the frame (toasts on top) and draws it when there is a renderer. No effect
    // outside a frame.
    void EndFrame();
    // True between BeginFrame and EndFrame.
    bool InFrame() const { return inFrame_; }
    // True when the screen point (pixels) lies on a window of the interface shown in the last
    // frame (tooltips and windows that take no mouse input do not count). Tells a gesture at
    // any location apart from one on the interface, not just the pointer's current one.
    bool IsOverInterface(float x, float y) const;

    ImGuiContext* Context() const { return context_; }
    // Makes this interface's context the current ImGui context.
    void MakeCurrent() const;
    ImFont* BodyFont() const { return bodyFont_; }
    ImFont* HeadingFont() const { return headingFont_; }
    // The bold font rasterised at TITLE_SCALE times the body size, for titles drawn at their
    // size (never scaled up from a smaller raster).
    ImFont* TitleFont() const { return titleFont_; }
    static constexpr float TITLE_SCALE = 3.5f;
    // Body font size in pixels and the factor every size of the theme was multiplied by.
    float FontSize() const { return fontSize_; }
    float Scale() const { return fontSize_ / 16.0f; }

    // SetScale's value that follows the display: its height over REFERENCE_HEIGHT.
    static constexpr float AUTO_SCALE = 0.0f;
    static constexpr float REFERENCE_HEIGHT = 720.0f;
    static constexpr float MIN_SCALE = 0.5f;
    static constexpr float MAX_SCALE = 4.0f;
    // Auto never makes text smaller than this on a small window (12-pixel body text).
    static constexpr float MIN_AUTO_SCALE = 0.75f;
    // Sets the interface scale: 1 is the theme's own sizes (16-pixel text on a desktop, the
    // density's size on a phone), AUTO_SCALE follows the display (on a desktop 1 at 720 pixels
    // high, 2 at 1440; a phone keeps the density's size); other values are clamped to
    // MIN_SCALE..MAX_SCALE. The fonts and every size of the theme are rebuilt at the start of
    // the next frame whenever the body font's whole pixel size changes. Until SetScale is
    // called the interface keeps the size UiOptions gave it.
    void SetScale(float scale);
    // Back to the size UiOptions gave, as before any SetScale (from the next frame).
    void ClearScale();
    // The last value given to SetScale (1 before any).
    float RequestedScale() const { return requestedScale_; }
    // The scale AUTO_SCALE gives a desktop display `heightPixels` high (MIN_AUTO_SCALE at
    // the least).
    static float AutoScale(float heightPixels);
    // The body font size in pixels SetScale asks for on a display `heightPixels` high.
    float TargetFontSize(float heightPixels) const;
    const UiOptions& Options() const { return options_; }

    // Short messages at the bottom of the screen, drawn at the end of every frame.
    ui::Toasts& Toasts() { return toasts_; }

    // Texts of the engine's own labels (OK, Cancel, ...); English literals when unset.
    void SetLocalization(const Localization* localization) { localization_ = localization; }
    // The engine text `key`, or `fallback` when there is no table or no such key.
    std::string Text(const char* key, const char* fallback) const;

private:
    void LoadFonts();
    // Rebuilds the fonts and the theme's sizes for a body font of `fontSize` pixels.
    void Rebuild(float fontSize);
    void FeedInput(Input& input, float deltaSeconds);

    UiOptions options_;
    UiSystem* previous_ = nullptr;
    ImGuiContext* context_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool backendReady_ = false;  // the SDL_Renderer backend is initialised on renderer_
    bool inFrame_ = false;
    ImFont* bodyFont_ = nullptr;
    ImFont* headingFont_ = nullptr;
    ImFont* titleFont_ = nullptr;
    float fontSize_ = 16.0f;
    bool scaleSet_ = false;
    float requestedScale_ = 1.0f;
    // Glyph ranges handed to the font atlas (must outlive it).
    std::unique_ptr<ImVector<ImWchar>> glyphRanges_;
    ui::Toasts toasts_;
    float lastDelta_ = 1.0f / 60.0f;
    const Localization* localization_ = nullptr;
};

}  // namespace hf
