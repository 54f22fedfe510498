// The editor drawn as a map author sees it: a floor, a few placed objects, the selection and the
// panels, saved as editor-screenshot.png beside the test for a person to look at.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UiSystem.h"

#include "game/editor/MapEditorManager.h"
#include "game/editor/MapManager.h"
#include "game/editor/MapView.h"
#include "game/editor/panels/EditorPanels.h"
#include "game/editor/selection/Selection.h"
#include "game/world/WorldScene.h"

#include "support/TempDir.h"

namespace hf::editor {
namespace {

// The offscreen target and the input's screen share this size, so interface positions and image
// pixels agree.
constexpr int W = 1280;
constexpr int H = 720;

// Mean colour of the 13 x 13 pixels around a point.
Rgba8 Mean(const Image& img, Vec2 at) {
    // The sums are kept in int because 169 pixels of up to 255 reach 43,095, far more than a byte
    // holds. Each mean is back within 0 to 255, so the narrowing casts lose only the fraction.
    int r = 0;
    int g = 0;
    int b = 0;
    int n = 0;
    for (int dy = -6; dy <= 6; ++dy) {
        for (int dx = -6; dx <= 6; ++dx) {
            const Rgba8 p = img.At(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy);
            r += p.r;
            g += p.g;
            b += p.b;
            ++n;
        }
    }
    return Rgba8{static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n),
                 static_cast<std::uint8_t>(b / n), 255};
}

// Adds up the differences of the three colour channels and ignores alpha, so the result runs from
// 0 to 765. For example, (200, 100, 50) and (190, 110, 45) are 10 + 10 + 5 = 25 apart, which would
// not pass the limit of 30 used below.
int Distance(Rgba8 a, Rgba8 b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST(EditorScreenshot, ShowsTheFloorItsObjectsTheSelectionAndThePanels) {
    world::RegisterWorldComponents();
    TemplateLibrary lib;
    world::LoadWorldTemplates(lib);
    hf::testing::TempDir dir{"editor-shot"};
    // The file name is static and outlives a test, so it is cleared before the editor starts.
    MapManager::mapFileName.clear();
    Application app;
    auto device = RenderDevice::CreateOffscreen(W, H);
    RenderSystem render(*device);
    SubscriptionSet renderHook = render.Attach(app);
    auto input = std::make_shared<InputSystem>();
    input->pollSdl = false;
    input->input.SetScreenSize(W, H);
    SubscriptionSet inputHooks = input->AttachTo(app);
    UiSystem ui;
    ui.SetRenderer(device->Renderer());
    // The interface draws through the render system's overlay hook, so the render system has to
    // exist before this call.
    SubscriptionSet uiHooks = ui.AttachTo(app, input->input, &render.onOverlay);
    {
        GameObject& root = GameObject::Create("Map Editor");
        auto m = std::make_unique<MapEditorManager>();
        m->inputSystem = input;
        m->templates = &lib;
        m->dataFolder = dir.path();
        auto& editor = static_cast<MapEditorManager&>(
            root.AddComponent(std::move(m), ComponentTypeInfoOf<MapEditorManager>()));
        // Answers the first visit's disclaimer so that it does not cover the picture.
        editor.panels().AnswerDialog(true);
        MapManager& maps = editor.mapManager();
        // The floor is centred on the origin, so 24 by 14 reaches from -12 to 12 across and from
        // -7 to 7 up. The sample point (-7, -4) is thus on bare floor, and (-20, 0) is outside it.
        maps.ChangeFloorProperties(0, false, 24, 14);
        maps.SelectFloor(0);
        const ObjectUid crate = maps.PlaceObject("Crate", {-3, 1, 0});
        maps.PlaceObject("Generator", {2, -2, 0});
        maps.PlaceObject("Wall", {0, 3, 0});
        maps.PlaceObject("Player Spawn Point", {4, 2, 0});
        editor.SetActiveComponent(ComponentType::Selection);
        editor.GetController<SelectorController>()->SetSelection({crate});
        for (int i = 0; i < 90; ++i)
            app.RunFrame();

        // The pixels and the camera's view are both taken after the last frame with none in
        // between, so the points computed from the view fit the image.
        const Image shot = device->ReadPixels();
        device->SaveScreenshot("editor-screenshot.png");
        const CameraView& view = editor.camera()->LastView();
        const Vec2 crateAt = view.WorldToScreen({-3, 1});
        const Vec2 floorAt = view.WorldToScreen({-7, -4});
        const Vec2 outsideAt = view.WorldToScreen({-20, 0});
        const Rgba8 crateColour = Mean(shot, crateAt);
        const Rgba8 floorColour = Mean(shot, floorAt);
        const Rgba8 outside = Mean(shot, outsideAt);
        // The crate is drawn over the ground tile, which is drawn over the empty background.
        EXPECT_GT(Distance(crateColour, floorColour), 30);
        EXPECT_GT(Distance(floorColour, outside), 30);
        // The three channels together stay below 60, which is less than 20 each on average: nearly
        // black.
        EXPECT_LT(outside.r + outside.g + outside.b, 60);
        // The selection outline (yellow) surrounds the selected crate.
        const Rect box = editor.view().BoundsOf(crate);
        // The middle of one horizontal edge of the crate's bounds, where the outline should run.
        const Vec2 edge = view.WorldToScreen({box.x + box.w * 0.5f, box.y + box.h});
        bool yellow = false;
        // The outline is thin and the projected edge is cut to whole pixels, so two rows on either
        // side are searched too. Yellow means strong red and green with little blue: (255, 220,
        // 40) passes, while white fails on its blue.
        for (int dy = -2; dy <= 2; ++dy) {
            const Rgba8 p = shot.At(static_cast<int>(edge.x), static_cast<int>(edge.y) + dy);
            yellow = yellow || (p.r > 200 && p.g > 160 && p.b < 120);
        }
        EXPECT_TRUE(yellow);
        // The top bar covers the top of the screen with the interface's own colours.
        const Rgba8 bar = shot.At(W / 2, 6);
        EXPECT_GT(Distance(bar, floorColour), 20);
    }
    // The interface lets go of the renderer while the device that supplied it still exists.
    ui.SetRenderer(nullptr);
}

}  // namespace
}  // namespace hf::editor
