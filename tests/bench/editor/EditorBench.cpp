// The editor on a large map: 3,000 placed objects on one 80 x 80 floor. An editor frame (the
// scene view kept in step, tools and panels laid out headless), the undo of a 500-object paste,
// and saving and opening the map.
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/input/InputSystem.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UiSystem.h"

#include "game/editor/MapEditorManager.h"
#include "game/editor/MapManager.h"
#include "game/editor/files/MapFileManager.h"
#include "game/editor/panels/EditorPanels.h"
#include "game/editor/tools/EditorTools.h"
#include "game/world/WorldScene.h"

namespace {

using namespace hf;
using namespace hf::editor;

// Must stay above PASTED: BM_UndoPaste500 copies objects 1 to 500 of the first floor by unchecked
// index.
constexpr int OBJECTS = 3000;
constexpr int PASTED = 500;
// Placed in turn by i % 6, so a change in the number of names needs the same change there.
constexpr const char* NAMES[] = {"Crate", "Wall", "Chair", "Barrel", "Ceiling Lamp", "Blood Decal"};

// One library for all Editor instances, built on first use with the world's components registered
// before the templates load. It is never deleted, so the pointer each manager holds stays valid
// until the process ends.
TemplateLibrary& Templates() {
    static TemplateLibrary* lib = [] {
        world::RegisterWorldComponents();
        auto* l = new TemplateLibrary();
        world::LoadWorldTemplates(*l);
        return l;
    }();
    return *lib;
}

// Drawing: the scene offscreen at 1280 x 720 and the editor's interface over it.
struct Drawing {
    // Members are destroyed from the bottom up: the subscriptions go first, then the interface,
    // the render system and last the device they both draw with.
    std::unique_ptr<RenderDevice> device = RenderDevice::CreateOffscreen(1280, 720);
    std::unique_ptr<RenderSystem> render;
    std::unique_ptr<UiSystem> ui;
    SubscriptionSet renderSubs;
    SubscriptionSet uiSubs;
    Drawing(Application& app, InputSystem& input) {
        render = std::make_unique<RenderSystem>(*device);
        renderSubs = render->Attach(app, false);
        ui = std::make_unique<UiSystem>();
        ui->SetRenderer(device->Renderer());
        input.input.SetScreenSize(1280, 720);
        // The interface hooks into the render system's onOverlay, so the render system must exist
        // before this and outlive uiSubs.
        uiSubs = ui->AttachTo(app, input.input, &render->onOverlay);
    }
};

// A complete headless editor with the large map in it. Each benchmark builds its own, so edits
// made by one don't reach the next.
struct Editor {
    // The process id keeps two benchmark processes running at once out of each other's folder.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("hf-editor-bench-" + std::to_string(::getpid()));
    Application app;
    std::shared_ptr<InputSystem> input = std::make_shared<InputSystem>();
    SubscriptionSet inputSub;
    // Points at the component that the "Map Editor" object owns; not deleted here.
    MapEditorManager* manager = nullptr;

    Editor() {
        Log::SetLevel(LogLevel::Warning);
        // A static member, so a name left by an earlier Editor in this process would still be set.
        MapManager::mapFileName.clear();
        input->pollSdl = false;
        inputSub = input->AttachTo(app);
        GameObject& root = GameObject::Create("Map Editor");
        // The manager is made by hand so that its input, templates and data folder are set before
        // it joins the object.
        auto m = std::make_unique<MapEditorManager>();
        m->inputSystem = input;
        m->templates = &Templates();
        m->dataFolder = dir;
        manager = &static_cast<MapEditorManager&>(
            root.AddComponent(std::move(m), ComponentTypeInfoOf<MapEditorManager>()));
        manager->panels().AnswerDialog(true);
        MapManager& maps = manager->mapManager();
        maps.ResetMap(1);
        maps.ChangeFloorProperties(0, false, 80, 80);
        // Rows of 75, one unit apart: x runs from -37 to 37 and y from -20 to 19. Object 76, for
        // example, lands at (-36, -19).
        for (int i = 0; i < OBJECTS; ++i) {
            const float x = static_cast<float>(i % 75) - 37.0f;
            const float y = static_cast<float>(i / 75) - 20.0f;
            maps.PlaceObject(NAMES[i % 6], {x, y, 0});
        }
        // The first frame after 3,000 placements is run here, outside every timed loop.
        app.RunFrame();
    }
    ~Editor() {
        // With an error code remove_all does not throw on a file system error, which would end the
        // process from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_EditorFrame(benchmark::State& state) {
    Editor e;
    for (auto _ : state)
        e.app.RunFrame();
    state.counters["objects"] =
        static_cast<double>(e.manager->mapManager().document().ObjectCount());
}
BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMillisecond);

void BM_EditorFrameDrawn(benchmark::State& state) {
    Editor e;
    // Declared after the editor, so it is destroyed first and its subscriptions end while the
    // application and input still exist.
    Drawing d(e.app, *e.input);
    // Argument 1: zoomed out over the whole floor, every object in view; 0: the start view.
    if (auto* cam = e.manager->GetController<CameraController>())
        cam->targetZoom = state.range(0) ? cam->maxZoom : cam->targetZoom;
    // 120 untimed frames (two seconds at 60 Hz) let the view settle at its target zoom before
    // measuring.
    for (int i = 0; i < 120; ++i)
        e.app.RunFrame();
    for (auto _ : state)
        e.app.RunFrame();
}
BENCHMARK(BM_EditorFrameDrawn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UndoPaste500(benchmark::State& state) {
    Editor e;
    MapManager& maps = e.manager->mapManager();
    // Holds copies, so the clip doesn't change when the map's own objects do.
    std::vector<EditorObject> clip;
    for (int i = 0; i < PASTED; ++i)
        clip.push_back(maps.document().floors[0].objects[static_cast<std::size_t>(i + 1)]);
    for (auto _ : state) {
        // The paste and the frame that shows it are left out of the time. Each iteration undoes
        // its own paste, so the next one starts from the same map.
        state.PauseTiming();
        maps.PasteObjects(clip, {0, 0});
        e.app.RunFrame();
        state.ResumeTiming();
        // The undo and the frame that brings the scene in line with it.
        maps.Undo();
        e.app.RunFrame();
    }
}
BENCHMARK(BM_UndoPaste500)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
    Editor e;
    for (auto _ : state)
        e.manager->mapFileManager().Save("bench");
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_Open(benchmark::State& state) {
    Editor e;
    MapFileManager& files = e.manager->mapFileManager();
    // Saved once before the loop, so that there is a file to open and writing it isn't timed.
    files.Save("bench");
    const auto path = files.PathOf("bench");
    for (auto _ : state) {
        files.Open(path);
        // The frame that builds the scene of the opened map.
        e.app.RunFrame();
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

}  // namespace

// The library's own main is enough here, as no benchmark above stops with SkipWithError.
BENCHMARK_MAIN();
