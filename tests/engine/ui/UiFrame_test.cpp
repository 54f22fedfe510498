// The interface inside the application's frames, and drawn through SDL_Renderer.
#include <algorithm>
#include <memory>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/i18n/Localization.h"
#include "engine/input/InputSystem.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"

namespace hf {
namespace {

// A panel in the top-left corner: 300 × 200 pixels.
void DrawPanel(int* clicks) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("Panel", nullptr, ImGuiWindowFlags_NoDecoration);
    if (ui::Button("Start", ImVec2(280, 180)) && clicks)
        ++*clicks;
    ImGui::End();
}

TEST(UiFrames, HooksRunInTheApplicationLoopAndGesturesSeeTheInterface) {
    Application app;
    InputSystem input;
    input.pollSdl = false;
    input.input.SetScreenSize(800, 600);
    UiSystem ui;
    SubscriptionSet inputHooks = input.AttachTo(app);
    SubscriptionSet uiHooks = ui.AttachTo(app, input.input);
    int clicks = 0;
    Subscription build = app.AddSystem(FramePhase::Update, 0, "panel", [&] { DrawPanel(&clicks); });

    auto tap = std::make_shared<TapGesture>();
    input.gestures.Add(tap);
    std::vector<bool> tapsOverInterface;
    Subscription s = tap->onTapped.Subscribe(
        [&](const TapGesture& g) { tapsOverInterface.push_back(g.StartedOverInterface()); });

    auto click = [&](Vec2 p) {
        input.Inject([p](Input& in) { in.MoveMouse(p); });
        app.RunFrame();
        input.Inject([](Input& in) { in.PressMouseButton(MouseButton::Left); });
        app.RunFrame();
        input.Inject([](Input& in) { in.ReleaseMouseButton(MouseButton::Left); });
        app.RunFrame();
    };
    app.RunFrame();
    click({150, 100});  // on the button
    click({600, 400});  // on the world
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(tapsOverInterface, (std::vector<bool>{true, false}));
    EXPECT_FALSE(ui.InFrame());  // every frame was finished

    // Dropping the hooks stops the interface frames; the pointer then belongs to the world.
    uiHooks.Clear();
    build.Reset();
    click({150, 100});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(input.input.IsPointerOverInterface());
    EXPECT_EQ(tapsOverInterface.size(), 3u);
}

TEST(UiFrames, EngineLabelsComeFromTheLocalisationTables) {
    UiSystem ui;
    EXPECT_EQ(ui.Text("Engine.Cancel", "Cancel"), "Cancel");
    Localization loc;
    loc.LoadText(R"({"language": "ru", "texts": {"Engine.Cancel": "Отмена"}})", "");
    loc.SetCurrentLanguage("ru");
    ui.SetLocalization(&loc);
    EXPECT_EQ(ui.Text("engine.cancel", "Cancel"), "Отмена");
    EXPECT_EQ(ui.Text("Engine.Missing", "fallback"), "fallback");
    // Widget labels left empty take the engine text; a caller's own label wins.
    EXPECT_EQ(ui::EngineText("", "Engine.Cancel", "Cancel"), "Отмена");
    EXPECT_EQ(ui::EngineText("Keep editing", "Engine.Cancel", "Cancel"), "Keep editing");
}

TEST(UiFrames, DrawsTheDarkThemeThroughSdlRenderer) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 400, 300, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    {
        UiSystem ui;
        ui.SetRenderer(renderer);
        EXPECT_FALSE(ui.IsHeadless());
        Input input;
        for (int frame = 0; frame < 3; ++frame) {
            SDL_SetRenderDrawColor(renderer, 200, 200, 200, 255);
            SDL_RenderClear(renderer);
            input.BeginFrame();
            ui.BeginFrame(input, 1.0f / 60.0f);
            DrawPanel(nullptr);
            ui.EndFrame();
            SDL_RenderPresent(renderer);
        }
        auto pixel = [&](int x, int y) {
            const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
            return row + x * 4;
        };
        // Inside the panel, away from the label: the button's dark red.
        const Uint8* inside = pixel(40, 40);
        EXPECT_GT(inside[0], inside[1] + 10) << int(inside[0]) << "," << int(inside[1]);
        EXPECT_LT(inside[1], 60);
        // The label in the middle is drawn from the font texture: some pixels are light.
        int light = 0;
        for (int y = 90; y < 110; ++y) {
            for (int x = 110; x < 190; ++x) {
                const Uint8* p = pixel(x, y);
                if (p[0] + p[1] + p[2] > 3 * 150)
                    ++light;
            }
        }
        EXPECT_GT(light, 10);
        // The window's own frame, between its edge and the button, is near black.
        const Uint8* frame = pixel(4, 100);
        EXPECT_LT(frame[0] + frame[1] + frame[2], 3 * 40);
        // Outside the panel the cleared colour is untouched.
        const Uint8* outside = pixel(350, 250);
        EXPECT_EQ(outside[0], 200);
        EXPECT_EQ(outside[1], 200);
        ui.SetRenderer(nullptr);
        EXPECT_TRUE(ui.IsHeadless());
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

// The size of a button labelled "Map" laid out in one headless frame on a display `h` high.
ImVec2 ButtonSizeAt(UiSystem& ui, Input& input, int h) {
    input.SetScreenSize(h * 16 / 9, h);
    input.BeginFrame();
    ui.BeginFrame(input, 1.0f / 60.0f);
    ImGui::Begin("Scaled", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::Button("Map");
    const ImVec2 size = ImGui::GetItemRectSize();
    ImGui::End();
    ui.EndFrame();
    return size;
}

TEST(UiFrames, TheScaleRebuildsFontsAndSizesAndAutoFollowsTheDisplaysHeight) {
    struct Case {
        bool set;
        float scale;
        int height;
        float fontSize;
    } cases[] = {
        {false, 0, 1440, 16},  // before any SetScale: the options' own size
        {true, 2, 720, 32},
        {true, UiSystem::AUTO_SCALE, 720, 16},
        {true, UiSystem::AUTO_SCALE, 1080, 24},
        {true, UiSystem::AUTO_SCALE, 1440, 32},
        {true, UiSystem::AUTO_SCALE, 540, 12},
        {true, UiSystem::AUTO_SCALE, 360, 12},  // no smaller on a small window
        {true, 0.75f, 720, 12},
        {true, 10, 720, 64},  // clamped to the largest
        {true, 1, 1440, 16},
    };
    UiSystem ui;
    Input input;
    const ImVec2 base = ButtonSizeAt(ui, input, 720);
    for (const Case& c : cases) {
        if (c.set)
            ui.SetScale(c.scale);
        const ImVec2 size = ButtonSizeAt(ui, input, c.height);
        EXPECT_FLOAT_EQ(ui.FontSize(), c.fontSize) << c.scale << " at " << c.height;
        EXPECT_FLOAT_EQ(ui.Scale(), c.fontSize / 16.0f);
        const float factor = c.fontSize / 16.0f;
        // Within the whole pixels that paddings and glyphs are rounded to.
        EXPECT_NEAR(size.x, base.x * factor, 2.0f + 0.03f * base.x * factor)
            << c.scale << " at " << c.height;
        EXPECT_NEAR(size.y, base.y * factor, 2.0f + 0.03f * base.y * factor)
            << c.scale << " at " << c.height;
        EXPECT_NEAR(ImGui::GetStyle().FramePadding.x, 8.0f * factor, 0.01f);
    }
    ui.SetScale(3);
    ButtonSizeAt(ui, input, 720);
    ui.ClearScale();
    ButtonSizeAt(ui, input, 1440);
    EXPECT_FLOAT_EQ(ui.FontSize(), 16.0f) << "back to the options' own size";
}

TEST(UiFrames, TextIsStillDrawnAfterTheFontsWereRebuiltAtAnotherScale) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 400, 300, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    {
        UiSystem ui;
        ui.SetRenderer(renderer);
        Input input;
        input.SetScreenSize(400, 300);
        ui.SetScale(2.0f);
        for (int frame = 0; frame < 3; ++frame) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            input.BeginFrame();
            ui.BeginFrame(input, 1.0f / 60.0f);
            ImDrawList* dl = ImGui::GetForegroundDrawList();
            dl->AddText(ImVec2(20, 20), IM_COL32(255, 255, 255, 255), "MAP");
            ui.EndFrame();
            SDL_RenderPresent(renderer);
        }
        EXPECT_FLOAT_EQ(ui.FontSize(), 32.0f);
        // The three letters at 32 pixels: white pixels spread over about 60 x 24.
        int light = 0, right = 0, bottom = 0;
        for (int y = 0; y < 300; ++y) {
            const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
            for (int x = 0; x < 400; ++x) {
                if (row[x * 4] > 200 && row[x * 4 + 1] > 200) {
                    ++light;
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
            }
        }
        EXPECT_GT(light, 200) << "the glyphs come from the rebuilt font texture";
        EXPECT_GT(right, 20 + 50);
        EXPECT_GT(bottom, 20 + 18);
        ui.SetRenderer(nullptr);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

// With the render system, the interface lands on top of the scene of the same frame.
TEST(UiFrames, DrawsOverTheSceneOnTheRenderOverlay) {
    Application app;
    auto device = RenderDevice::CreateOffscreen(400, 300);
    RenderSystem render(*device);
    SubscriptionSet renderHook = render.Attach(app);
    InputSystem input;
    input.pollSdl = false;
    input.input.SetScreenSize(400, 300);
    SubscriptionSet inputHooks = input.AttachTo(app);
    UiSystem ui;
    ui.SetRenderer(device->Renderer());
    SubscriptionSet uiHooks = ui.AttachTo(app, input.input, &render.onOverlay);
    Subscription build = app.AddSystem(FramePhase::Update, 0, "panel", [] { DrawPanel(nullptr); });
    for (int i = 0; i < 3; ++i)
        app.RunFrame();
    Image shot = device->ReadPixels();
    Rgba8 button = shot.At(40, 40);
    EXPECT_GT(button.r, button.g + 10) << int(button.r) << "," << int(button.g);
    Rgba8 scene = shot.At(350, 250);
    EXPECT_LT(scene.r + scene.g + scene.b, 30);  // the cleared scene, no interface
    EXPECT_FALSE(ui.InFrame());
    ui.SetRenderer(nullptr);  // before the device goes
}

}  // namespace
}  // namespace hf
