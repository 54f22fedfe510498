/*
 * Builds the application's shared services and runs the start-up sequence. The constructor fills
 * in what EngineSetup leaves out, so that Awake finds the map list, texts and settings loader in
 * place. Awake wraps StartUp to record why it failed, and other code reaches the result through
 * `main`.
 */
#include "game/core/Engine.h"

#include <exception>

#include "engine/core/Application.h"
#include "engine/core/DataFolder.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"

#include "game/core/GameSettings.h"

namespace hf::core {

Engine* Engine::main = nullptr;
bool Engine::inGame = false;
bool Engine::isMapEditorActive = false;
#if defined(__ANDROID__) || defined(HF_PLATFORM_IOS)
bool Engine::isMobile = true;
#else
bool Engine::isMobile = false;
#endif

namespace {

// A table that fails to load costs a warning only; start-up goes on with whatever was loaded.
std::shared_ptr<Localization> DefaultLocalization() {
    auto loc = std::make_shared<Localization>();
    for (const std::string& error : loc->LoadFolder(Localization::DefaultFolder()))
        Log::Warning(error);
    return loc;
}

}  // namespace

Engine::Engine(EngineSetup setup)
    : localizationCollection(std::move(setup.localizationCollection)),
      gameOptionsData(std::move(setup.gameOptionsData)),
      mapDataListBuild(std::move(setup.mapDataListBuild)),
      mapDataListTest(std::move(setup.mapDataListTest)),
      insideAuthoringTool_(setup.insideAuthoringTool),
      loadSettings_(std::move(setup.loadSettings)),
      store_(setup.dataFolder.empty() ? DataFolder::Get() : setup.dataFolder) {
    // mapDataList() dereferences this list without a check, so it must be set by the end of the
    // constructor.
    if (!mapDataListBuild) {
        mapDataListBuild = std::make_shared<MapDataList>();
        mapDataListBuild->defaultMaps =
            MapDataList::LoadDefaultMaps(MapDataList::DefaultMapsFolder());
    }
    if (!localizationCollection)
        localizationCollection = DefaultLocalization();
    if (!loadSettings_)
        loadSettings_ = [] { GameSettings::Load(); };
}

// Repeats the check of OnDestroy, so that main does not dangle if the object goes away without
// that call.
Engine::~Engine() {
    if (main == this)
        main = nullptr;
}

MapDataList& Engine::mapDataList() const {
    // The test list needs both the authoring flag and a non-null pointer; otherwise the build list
    // is used.
    return insideAuthoringTool_ && mapDataListTest ? *mapDataListTest : *mapDataListBuild;
}

const LocalizedText* Engine::GetLocalizedText(std::string_view key) const {
    return localizationCollection ? localizationCollection->Find(key, Localization::DEFAULT_TABLE)
                                  : nullptr;
}

const LocalizedText* Engine::GetLocalizedChatText(std::string_view key) const {
    return localizationCollection ? localizationCollection->Find(key, "chat") : nullptr;
}

void Engine::Awake() {
    startupError.clear();
    try {
        StartUp();
    } catch (const std::exception& e) {
        startupError = e.what();
        // Rethrown so the caller learns of it too. The remaining steps are skipped, but main may
        // already point here, since it is set before the folders, settings and maps are handled.
        throw;
    }
}

// The order matters: the folders exist before the scan, and settings, options and maps are ready
// before the menu scene is requested.
void Engine::StartUp() {
    // 1. A newer Engine replaces the running one.
    if (main && main != this)
        Destroy(main->gameObject());
    main = this;
    // 2. Survive scene changes.
    DontDestroyOnLoad(gameObject());
    // 3. The map folders.
    store_.CreateMapDirectory();
    // 4. The stored settings.
    loadSettings_();
    // 5. The game options: the asset's own option objects, in order.
    GameOptions = gameOptionsData.options;
    // 6. The map list.
    ScanMaps();
    // 7. The menu scene in place of the start scene.
    SceneManager& scenes = gameObject().application().scenes();
    // A missing menu scene is only a warning, so start-up still completes and startupError stays
    // empty.
    if (scenes.IsRegistered(Scenes::MENU_SCENE)) {
        scenes.LoadScene(Scenes::MENU_SCENE);
    } else {
        Log::Warning(std::string("NO SCENE NAMED '") + Scenes::MENU_SCENE + "' TO OPEN");
    }
    // 8.
    inGame = false;
}

void Engine::OnDestroy() {
    if (main == this)
        main = nullptr;
}

}  // namespace hf::core
