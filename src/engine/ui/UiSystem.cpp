/*
 * Runs one ImGui context: it loads the fonts and theme, turns hf::Input state into ImGui input
 * each frame, and draws through the SDL_Renderer backend when there is one. BeginFrame feeds
 * input, rebuilds fonts if the wanted size changed, then opens the frame; EndFrame adds the
 * toasts, renders and closes it. AttachTo hooks both calls to the application's phases. ImGui
 * works on a global current context, so the entry points make their own context current first.
 * Font changes must stay between frames.
 */
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/i18n/Localization.h"
#include "engine/input/Input.h"
#include "engine/ui/Theme.h"

namespace hf {

namespace {

// The constructor saves the old value in previous_ and the destructor puts it back, so interfaces
// nest like a stack.
UiSystem* gCurrent = nullptr;

constexpr const char* SYSTEM_FONT_DIR = "/usr/share/fonts/truetype/dejavu";

// The keys ImGui needs for editing and navigation; the index into this table is the key's slot
// in ImGuiIO::KeysDown.
struct KeyBinding {
    ImGuiKey imgui;
    Key key;
};
// The constructor writes these indices to KeyMap and FeedInput fills KeysDown in the same order,
// so both must walk this one table. The letters serve ImGui's select all, copy, paste, cut, redo
// and undo shortcuts.
constexpr KeyBinding KEYS[] = {
    {ImGuiKey_Tab, Key::Tab},
    {ImGuiKey_LeftArrow, Key::Left},
    {ImGuiKey_RightArrow, Key::Right},
    {ImGuiKey_UpArrow, Key::Up},
    {ImGuiKey_DownArrow, Key::Down},
    {ImGuiKey_PageUp, Key::PageUp},
    {ImGuiKey_PageDown, Key::PageDown},
    {ImGuiKey_Home, Key::Home},
    {ImGuiKey_End, Key::End},
    {ImGuiKey_Insert, Key::Insert},
    {ImGuiKey_Delete, Key::Delete},
    {ImGuiKey_Backspace, Key::Backspace},
    {ImGuiKey_Space, Key::Space},
    {ImGuiKey_Enter, Key::Return},
    {ImGuiKey_Escape, Key::Escape},
    {ImGuiKey_KeyPadEnter, Key::KeypadEnter},
    {ImGuiKey_A, Key::A},
    {ImGuiKey_C, Key::C},
    {ImGuiKey_V, Key::V},
    {ImGuiKey_X, Key::X},
    {ImGuiKey_Y, Key::Y},
    {ImGuiKey_Z, Key::Z},
};

// Taking the key-down event as well as the held state keeps a tap that began and ended between two
// frames.
bool Pressed(const Input& in, Key k) {
    return in.GetKey(k) || in.GetKeyDown(k);
}

// Owns the text behind the pointer GetClipboard returns, which stays valid until the next copy or
// paste. All interfaces share it.
std::string gClipboard;

// SDL's string is copied and freed at once. With no video subsystem, or no text in the system
// clipboard, the last text kept here is returned, so copy and paste also work headless.
const char* GetClipboard(void*) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_HasClipboardText()) {
        if (char* text = SDL_GetClipboardText()) {
            gClipboard = text;
            SDL_free(text);
        }
    }
    return gClipboard.c_str();
}

void SetClipboard(void*, const char* text) {
    gClipboard = text ? text : "";
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_SetClipboardText(gClipboard.c_str());
}

}  // namespace

// The context must exist and be current before GetIO, the theme and the fonts, because those calls
// all act on the current context.
UiSystem::UiSystem(UiOptions options) : options_(std::move(options)) {
    previous_ = gCurrent;
    gCurrent = this;
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // window layouts are the game's, not a file next to the binary
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.BackendPlatformName = "hollowfen-input";
    io.SetClipboardTextFn = SetClipboard;
    io.GetClipboardTextFn = GetClipboard;
    for (int i = 0; i < static_cast<int>(std::size(KEYS)); ++i)
        io.KeyMap[KEYS[i].imgui] = i;
    if (options_.mobile)
        io.ConfigFlags |= ImGuiConfigFlags_IsTouchScreen;

    // Must come before the theme, since Scale() divides this by 16: a 24-pixel font gives sizes
    // multiplied by 1.5. LoadFonts reads it too.
    fontSize_ = ui::InterfaceFontSize(options_.mobile, options_.dpi);
    ui::ApplyDarkTheme(ImGui::GetStyle(), Scale(), options_.mobile);
    LoadFonts();
}

// The backend shuts down while its context still exists. The glyph ranges are a member, so they
// are released after DestroyContext has freed the atlas that points to them.
UiSystem::~UiSystem() {
    ImGui::SetCurrentContext(context_);
    if (inFrame_)
        ImGui::EndFrame();
    if (backendReady_)
        ImGui_ImplSDLRenderer_Shutdown();
    ImGui::DestroyContext(context_);
    if (gCurrent == this)
        gCurrent = previous_;
    if (gCurrent != nullptr)
        ImGui::SetCurrentContext(gCurrent->context_);
}

UiSystem* UiSystem::Current() {
    return gCurrent;
}

void UiSystem::MakeCurrent() const {
    ImGui::SetCurrentContext(context_);
}

// Needs the current context and an atlas without earlier fonts. Each missing font falls back to
// the one before it: title to heading, heading to body, body to ImGui's built-in font.
void UiSystem::LoadFonts() {
    ImGuiIO& io = ImGui::GetIO();
    // Latin and Cyrillic (both built-in languages) plus the punctuation texts use (… – « »).
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(io.Fonts->GetGlyphRangesCyrillic());
    // Pairs of first and last code point, both included, ended by a zero.
    static const ImWchar extra[] = {0x2010, 0x2044, 0x00A0, 0x00FF, 0x2190, 0x2193, 0};
    builder.AddRanges(extra);
    // The atlas keeps a pointer to these ranges instead of a copy, so Rebuild clears the atlas
    // before this line frees the old ones.
    glyphRanges_ = std::make_unique<ImVector<ImWchar>>();
    builder.BuildRanges(glyphRanges_.get());

    std::filesystem::path body = options_.fontFile;
    if (body.empty())
        body = std::filesystem::path(SYSTEM_FONT_DIR) / "DejaVuSans.ttf";
    // Searched for beside the body font, even when that is a custom file in another directory.
    std::filesystem::path heading = options_.headingFontFile;
    if (heading.empty())
        heading = body.parent_path() / "DejaVuSans-Bold.ttf";

    std::error_code ec;
    // ImGui asserts on a font file it can't open, so the file is checked first. The error_code
    // overload reports failure as false instead of throwing.
    if (std::filesystem::is_regular_file(body, ec)) {
        bodyFont_ = io.Fonts->AddFontFromFileTTF(body.string().c_str(), fontSize_, nullptr,
                                                 glyphRanges_->Data);
    }
    if (bodyFont_ == nullptr) {
        Log::Warning("UI: font " + body.string() + " not found; using the built-in font");
        ImFontConfig cfg;
        cfg.SizePixels = fontSize_;
        bodyFont_ = io.Fonts->AddFontDefault(&cfg);
    }
    if (std::filesystem::is_regular_file(heading, ec)) {
        headingFont_ = io.Fonts->AddFontFromFileTTF(heading.string().c_str(), fontSize_ * 1.4f,
                                                    nullptr, glyphRanges_->Data);
    }
    if (headingFont_ == nullptr)
        headingFont_ = bodyFont_;
    if (std::filesystem::is_regular_file(heading, ec)) {
        // Rasterised separately for sharp titles: a 16-pixel body gives 56 pixels here and 22.4
        // for headings.
        titleFont_ = io.Fonts->AddFontFromFileTTF(heading.string().c_str(), fontSize_ * TITLE_SCALE,
                                                  nullptr, glyphRanges_->Data);
    }
    if (titleFont_ == nullptr)
        titleFont_ = headingFont_;
    io.FontDefault = bodyFont_;
    // Headless frames need a built atlas too (the renderer backend makes its texture later).
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Called for its side effect of building the atlas, which NewFrame requires; the pixels are
    // not used here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

// 1080 pixels give 1.5; 480 would give 0.67 and is raised to 0.75. The negated test also sends NaN
// to 1, along with zero and negative heights.
float UiSystem::AutoScale(float heightPixels) {
    if (!(heightPixels > 0.0f))
        return 1.0f;
    return std::clamp(heightPixels / REFERENCE_HEIGHT, MIN_AUTO_SCALE, MAX_SCALE);
}

// AUTO_SCALE is 0 and must be tested before clamping, which would turn it into MIN_SCALE. Only the
// request is stored; BeginFrame applies it.
void UiSystem::SetScale(float scale) {
    scaleSet_ = true;
    requestedScale_ = scale == AUTO_SCALE ? AUTO_SCALE : std::clamp(scale, MIN_SCALE, MAX_SCALE);
}

void UiSystem::ClearScale() {
    scaleSet_ = false;
    requestedScale_ = 1.0f;
}

// Once a scale is set, a desktop starts from 16 pixels and ignores density, while a phone starts
// from its density's size. Automatic scale on an 800-pixel-high desktop gives 16 * 1.11 = 17.8,
// rounded to 18.
float UiSystem::TargetFontSize(float heightPixels) const {
    const float own = ui::InterfaceFontSize(options_.mobile, options_.dpi);
    if (!scaleSet_)
        return own;
    const float base = options_.mobile ? own : 16.0f;
    float scale = requestedScale_;
    if (scale == AUTO_SCALE)
        scale = options_.mobile ? 1.0f : AutoScale(heightPixels);
    return std::round(base * scale);
}

// Call only between frames. Clearing the atlas destroys the old ImFont objects, so pointers taken
// from BodyFont() and the like must be fetched again. The backend's texture is dropped before the
// clear and made again after loading.
void UiSystem::Rebuild(float fontSize) {
    ImGuiIO& io = ImGui::GetIO();
    ImGuiStyle& style = ImGui::GetStyle();
    // SetRenderer chose these for the renderer in use, so they are carried across the theme reset.
    const bool aaFill = style.AntiAliasedFill;
    const bool aaLines = style.AntiAliasedLines;
    if (backendReady_)
        ImGui_ImplSDLRenderer_DestroyFontsTexture();
    io.Fonts->Clear();
    bodyFont_ = headingFont_ = titleFont_ = nullptr;
    fontSize_ = fontSize;
    ui::ApplyDarkTheme(style, Scale(), options_.mobile);
    style.AntiAliasedFill = aaFill;
    style.AntiAliasedLines = aaLines;
    LoadFonts();
    if (backendReady_)
        ImGui_ImplSDLRenderer_CreateFontsTexture();
}

void UiSystem::SetRenderer(SDL_Renderer* renderer) {
    MakeCurrent();
    if (renderer == renderer_)
        return;
    // The backend holds state for one renderer, so it must shut down before it can be initialised
    // on another.
    if (backendReady_) {
        ImGui_ImplSDLRenderer_Shutdown();
        backendReady_ = false;
    }
    renderer_ = renderer;
    if (renderer_ != nullptr)
        backendReady_ = ImGui_ImplSDLRenderer_Init(renderer_);
    // The soft edges of shapes are thin triangles the software renderer draws one at a time;
    // drawn by a graphics card they cost nothing.
    SDL_RendererInfo info{};
    // With no renderer, or when the query fails, this is false and smooth edges stay on.
    const bool software = renderer_ != nullptr && SDL_GetRendererInfo(renderer_, &info) == 0 &&
                          (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    ImGui::GetStyle().AntiAliasedFill = !software;
    ImGui::GetStyle().AntiAliasedLines = !software;
}

void UiSystem::FeedInput(Input& input, float deltaSeconds) {
    ImGuiIO& io = ImGui::GetIO();
    int w = input.ScreenWidth(), h = input.ScreenHeight();
    // The renderer's output size is in real pixels, which can differ from the window size on dense
    // displays.
    if (renderer_ != nullptr)
        SDL_GetRendererOutputSize(renderer_, &w, &h);
    io.DisplaySize = ImVec2(static_cast<float>(std::max(1, w)), static_cast<float>(std::max(1, h)));
    // ImGui asserts on a time step that is not positive; a paused frame or NaN becomes 1e-5 here.
    io.DeltaTime = deltaSeconds > 1e-5f ? deltaSeconds : 1e-5f;

    // The pointer: the mouse, or on touch screens the first finger. A press and release within
    // one frame still shows as a press for this frame (the release follows in the next).
    bool mouseActive = false;
    for (MouseButton b : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
        bool down = input.GetMouseButton(b) || input.GetMouseButtonDown(b);
        io.MouseDown[static_cast<int>(b)] = down;
        // The release counts as mouse activity too, so a finger can't take over the pointer in the
        // frame where the button goes up.
        mouseActive = mouseActive || down || input.GetMouseButtonUp(b);
    }
    io.MousePos = ImVec2(input.MousePosition().x, input.MousePosition().y);
    const Touch* finger = nullptr;
    for (const Touch& t : input.Touches()) {
        if (t.fingerId != Input::MOUSE_FINGER_ID) {
            finger = &t;
            break;
        }
    }
    // An ended finger still sets the position, so the release lands where it lifted. One that
    // began and ended this frame counts as pressed.
    if (!mouseActive && finger != nullptr) {
        io.MousePos = ImVec2(finger->position.x, finger->position.y);
        io.MouseDown[0] = finger->beganThisFrame || (finger->phase != TouchPhase::Ended &&
                                                     finger->phase != TouchPhase::Canceled);
    }
    io.MouseWheel = input.MouseScrollDelta().y;
    io.MouseWheelH = input.MouseScrollDelta().x;

    for (int i = 0; i < static_cast<int>(std::size(KEYS)); ++i) {
        io.KeysDown[i] = Pressed(input, KEYS[i].key);
    }
    io.KeyCtrl = Pressed(input, Key::LeftControl) || Pressed(input, Key::RightControl);
    io.KeyShift = Pressed(input, Key::LeftShift) || Pressed(input, Key::RightShift);
    io.KeyAlt = Pressed(input, Key::LeftAlt) || Pressed(input, Key::RightAlt);
    io.KeySuper = Pressed(input, Key::LeftSuper) || Pressed(input, Key::RightSuper);
    if (!input.TypedText().empty())
        io.AddInputCharactersUTF8(input.TypedText().c_str());
}

// Input goes in before NewFrame, which works out from it whether the interface wants the pointer
// or text; only then can that be passed back to `input`.
void UiSystem::BeginFrame(Input& input, float deltaSeconds) {
    MakeCurrent();
    // A frame nobody finished is closed here, as ImGui can't start another inside it.
    if (inFrame_)
        EndFrame();
    lastDelta_ = deltaSeconds;
    bool wantedText = ImGui::GetIO().WantTextInput;
    FeedInput(input, deltaSeconds);
    // A new scale, or a display of another height while following it, takes effect here,
    // between frames.
    const float wanted = TargetFontSize(ImGui::GetIO().DisplaySize.y);
    // The half-pixel margin ignores float noise. It runs before NewFrame because the atlas is
    // locked during a frame.
    if (std::abs(wanted - fontSize_) >= 0.5f)
        Rebuild(wanted);
    if (backendReady_)
        ImGui_ImplSDLRenderer_NewFrame();
    ImGui::NewFrame();
    inFrame_ = true;
    const ImGuiIO& io = ImGui::GetIO();
    input.SetInterfaceCapture(io.WantCaptureMouse, io.WantTextInput);
    // Phones show their keyboard only while a text field wants it.
    if (renderer_ != nullptr && io.WantTextInput != wantedText) {
        if (io.WantTextInput) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
    }
}

// The guard makes a second call harmless, which lets AttachTo hook both the overlay and the Render
// phase.
void UiSystem::EndFrame() {
    if (!inFrame_)
        return;
    MakeCurrent();
    // Must precede Render(), which closes the draw lists.
    toasts_.Draw(lastDelta_);
    ImGui::Render();
    inFrame_ = false;
    if (backendReady_)
        ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

SubscriptionSet UiSystem::AttachTo(Application& app, Input& input, Event<>* overlay) {
    SubscriptionSet hooks;
    Application* a = &app;
    Input* in = &input;
    // The lambdas keep `this`, `app` and `input` by pointer, so this interface must also outlive
    // the returned subscriptions.
    hooks += app.AddSystem(FramePhase::Poll, UI_POLL_ORDER, "ui-begin",
                           [this, a, in] { BeginFrame(*in, a->time.unscaledDeltaTime); });
    if (overlay != nullptr)
        hooks += overlay->Subscribe([this] { EndFrame(); });
    // Without an overlay (headless), or if the overlay did not run this frame.
    hooks += app.AddSystem(FramePhase::Render, 10000, "ui-end", [this] { EndFrame(); });
    return hooks;
}

// Reads context_ directly, so it works whichever context is current. WasActive refers to the last
// frame, so the answer doesn't depend on which windows this frame has built so far.
bool UiSystem::IsOverInterface(float x, float y) const {
    for (ImGuiWindow* w : context_->Windows) {
        if (!w->WasActive || w->Hidden || (w->Flags & ImGuiWindowFlags_NoMouseInputs) != 0 ||
            (w->Flags & ImGuiWindowFlags_Tooltip) != 0) {
            continue;
        }
        if (w->OuterRectClipped.Contains(ImVec2(x, y)))
            return true;
    }
    return false;
}

// `fallback` must not be null, as it is converted to std::string.
std::string UiSystem::Text(const char* key, const char* fallback) const {
    if (localization_ != nullptr) {
        if (auto t = localization_->Text(key))
            return *t;
    }
    return fallback;
}

}  // namespace hf
