#include "game/app/GameApp.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Application.h"
#include "engine/core/DataFolder.h"
#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/input/InputSystem.h"
#include "engine/net/NetClient.h"
#include "engine/pathfinding/PathfindingComponents.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UiSystem.h"

#include "game/ai/AiComponents.h"
#include "game/animation/AnimationBinder.h"
#include "game/animation/AnimationComponents.h"
#include "game/app/GameScenes.h"
#include "game/audio/AmbientAudio.h"
#include "game/audio/AudioComponents.h"
#include "game/audio/AudioManager.h"
#include "game/backend/EmbeddedBackend.h"
#include "game/backend/RESTHandler.h"
#include "game/backend/StatManager.h"
#include "game/core/Engine.h"
#include "game/core/MapDataList.h"
#include "game/core/ServicePrograms.h"
#include "game/input/InputManager.h"
#include "game/interaction/Executable.h"
#include "game/mapdata/PackedMap.h"
#include "game/network/LocalServices.h"
#include "game/network/NetworkErrorHandler.h"
#include "game/network/NetworkManager.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"
#include "game/session/GameOptions.h"
#include "game/session/SessionOptions.h"
#include "game/ui/FadeScreen.h"
#include "game/ui/FramePacing.h"
#include "game/ui/MessageDialog.h"
#include "game/ui/account/AccountUI.h"
#include "game/world/FloorData.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldScene.h"

#include "server/relay/EmbeddedServer.h"

namespace hf::app {

GameApp* GameApp::current_ = nullptr;

namespace {
// Size of the picture drawn when there is no window.
constexpr int OFFSCREEN_WIDTH = 1280;
constexpr int OFFSCREEN_HEIGHT = 720;
// The port of the default backend URL (its use lock is named after it).
constexpr int BACKEND_PORT = 8080;

// The local region's room service: the relay program beside the game, detached so that the
// match outlives this window, or the same server in this process when there is no program.
net::LocalServerStarter LocalRelayStarter(const std::filesystem::path& servicesFolder) {
    net::LocalServerStarter inProcess = relay::EmbeddedServer::Starter();
    const std::filesystem::path program =
        core::FindServiceProgram(servicesFolder, "hollowfen-relay");
    if (program.empty())
        return inProcess;
    network::ChildRelayConfig child;
    child.executable = program;
    child.logFile = DataFolder::Resolve("relay.log");
    child.fallback = std::move(inProcess);
    return network::ChildRelayStarter(std::move(child));
}

}  // namespace

void RegisterAllComponents() {
    RegisterPhysicsComponents();
    RegisterRenderComponents();
    RegisterPathfindingComponents();
    RegisterAnimComponents();
    RegisterAudioTypes();
    world::FloorData::Register();
    world::RegisterWorldComponents();
    player::PlayerCharacter::RegisterComponents();
    ai::RegisterAiComponents();
    audio::RegisterAudioComponents();
    animation::RegisterAnimationComponents();
}

GameApp::GameApp(Application& app, const GameStartOptions& options)
    : app_(app), headless_(options.headless) {
    if (!options.playerName.empty() &&
        !network::NetworkManager::ValidatePlayerName(options.playerName))
        throw std::runtime_error("invalid player name '" + options.playerName +
                                 "' (3 to 15 letters, digits or _)");
    if (current_)
        throw std::runtime_error("a game is already running in this process");
    current_ = this;

    // 1. Every component type, then the templates that name them.
    RegisterAllComponents();
    templateErrors_ = world::LoadWorldTemplates(TemplateLibrary::Main());
    for (const std::string& e : templateErrors_)
        Log::Error("TEMPLATES: " + e);

    // 2. Input, interface and drawing.
    input_ = std::make_shared<InputSystem>();
    if (options.window)
        input_->ConfigureFromWindow(options.window);
    systems_.push_back(input_->AttachTo(app_));
    core::InputManager::inputSource = &input_->input;
    ui_ = std::make_unique<UiSystem>();
    Event<>* overlay = nullptr;
    if (options.renderer || options.offscreenWidth > 0) {
        if (options.renderer) {
            device_ = RenderDevice::Wrap(options.window, options.renderer);
        } else {
            device_ =
                RenderDevice::CreateOffscreen(options.offscreenWidth, options.offscreenHeight);
            input_->input.SetScreenSize(options.offscreenWidth, options.offscreenHeight);
        }
        render_ = std::make_unique<RenderSystem>(*device_);
        systems_.push_back(render_->Attach(app_, true));
        ui_->SetRenderer(device_->Renderer());
        overlay = &render_->onOverlay;
    }
    systems_.push_back(ui_->AttachTo(app_, input_->input, overlay));
    AudioOptions audioOptions;
    audioOptions.headless = headless_ || options.window == nullptr;
    audio_ = std::make_unique<AudioSystem>(audioOptions);
    SubscriptionSet audioStep;
    audioStep += audio_->AttachTo(app_);
    systems_.push_back(std::move(audioStep));

    // 3. The stored choices the command line overrides.
    if (!options.playerName.empty())
        Preferences::Main().SetString(network::NetworkManager::PREF_PLAYER_NAME,
                                      options.playerName);
    if (!options.region.empty())
        Preferences::Main().SetString(network::NetworkManager::PREF_REGION, options.region);

    // 4. The backend: served in-process when nothing answers on the default loopback URL.
    if (options.embeddedBackend) {
        backend::EmbeddedBackend::Options served;
        served.dataFolder = DataFolder::Resolve("backend");
        served.program = core::FindServiceProgram(options.servicesFolder, "hollowfen-backend");
        served.useLock = core::ServiceLockFile("backend", BACKEND_PORT);
        served.logFile = DataFolder::Resolve("backend.log");
        embeddedBackend_ = backend::EmbeddedBackend::Attach(
            std::string(backend::RESTHandler::DEFAULT_URL), served);
    }
    rest_ = std::make_unique<backend::RESTHandler>();
    rest_->AttachTo(app_);
    // Another user's or another version's service on the backend's address is not talked to (it
    // would see this player's login); every request then says why.
    if (embeddedBackend_ && !embeddedBackend_->Refusal().empty())
        rest_->RefuseService(embeddedBackend_->Refusal());

    // 5. Hooks between modules.
    // A map without survivor spawns or past the size limits is shown to the player; other load
    // errors are logged.
    loadErrorSub_ = world::WorldLoader::onLoadWorldError.Subscribe([this](const std::string& e) {
        if (e == world::WorldLoader::NO_SPAWNERS_ERROR)
            ShowMessage(world::WorldLoader::NO_SPAWNERS_MESSAGE);
        else if (e.rfind(world::WorldLoader::INVALID_MAP_PREFIX, 0) == 0)
            ShowMessage(e);
    });
    // The maps a room can be created with or joined on: the Engine's active list.
    session::SessionOptions::activeMapList = [] {
        std::vector<session::MapListEntry> list;
        if (core::Engine* e = core::Engine::main) {
            for (const core::MapEntry& m : e->mapDataList().allMaps())
                list.push_back({m.mapInfo, m.world.get()});
        }
        return list;
    };

    // 6. The scenes, then the persistent object whose start-up opens "MenuScene".
    RegisterScenes();
    BuildEngineObject(options);
    if (!engine_->startupError.empty())
        throw std::runtime_error(engine_->startupError);
    Log::Info("HOLLOWFEN: GAME READY (" + network::NetworkManager::playerName() + ")");
}

GameApp::~GameApp() {
    if (objects_ && network_)
        network_->client().RemoveCallbackTarget(objects_.get());
    if (objects_)
        objects_->DestroyAll();
    objects_.reset();
    if (GameObject* go = engineObject_.Get())
        Destroy(*go);
    session::SessionOptions::activeMapList = nullptr;
    loadErrorSub_.Reset();
    if (core::InputManager::inputSource == &input_->input)
        core::InputManager::inputSource = nullptr;
    systems_.clear();
    audio_.reset();
    // The interface lets go of the renderer before the device (an offscreen one owns it) goes.
    if (ui_)
        ui_->SetRenderer(nullptr);
    render_.reset();
    device_.reset();
    current_ = nullptr;
}

void GameApp::RegisterScenes() {
    world::RegisterWorldScene(app_);
    SceneManager& scenes = app_.scenes();
    scenes.RegisterScene(core::Scenes::MENU_SCENE, [this](Scene&) { BuildMenuScene(*this); });
    scenes.RegisterScene(core::Scenes::GAME_SCENE, [this](Scene&) { BuildGameScene(*this); });
    scenes.RegisterScene(core::Scenes::MAP_EDITOR_SCENE,
                         [this](Scene&) { BuildMapEditorScene(*this); });
}

void GameApp::BuildEngineObject(const GameStartOptions& options) {
    GameObject& go = GameObject::Create("Engine");
    engineObject_ = go;
    app_.scenes().DontDestroyOnLoad(go);

    net::ClientSettings settings;
    settings.regionsFile = options.regionsFile;
    settings.startLocalServer = LocalRelayStarter(options.servicesFolder);
    // States are streamed on the game's clock (the wall clock in a window), so a headless run on
    // fixed frames streams, and records, as many per match second as a window does.
    settings.clock = [this] { return app_.time.unscaledTime; };
    network_ = &go.AddComponent<network::NetworkManager>(&settings, nullptr);
    objects_ =
        std::make_unique<player::NetworkObjects>(network_->client(), TemplateLibrary::Main());
    network_->client().AddCallbackTarget(objects_.get());

    auto& stats = go.AddComponent<backend::StatManager>();
    stats.restHandler = rest_.get();
    stats.showMessage = [this](const std::string& t) { ShowMessage(t); };

    // The sound manager before the ambience (it uses the manager's catalogue and mixer), and
    // the animators given to characters and props as they appear.
    go.AddComponent<audio::AudioManager>();
    go.AddComponent<audio::AmbientAudio>();
    go.AddComponent<animation::AnimationBinder>();

    auto& dialog = go.AddComponent<ui::MessageDialog>();
    auto& account = go.AddComponent<ui::AccountPanel>();
    auto& fade = go.AddComponent<ui::FadeScreen>();
    auto& vhs = go.AddComponent<ui::VHSTransition>();
    // The backend client's busy indicator: a panel under the persistent object.
    GameObject& busy = GameObject::Create("Busy Panel", &go.transform());
    busy.AddComponent<ui::BusyIndicator>();
    go.AddComponent<ui::LoadingScreenGenericDialog>().mainTransform = busy;
    busy.SetActive(false);
    rest_->showLoading = [] { ui::LoadingScreenGenericDialog::Show(); };
    rest_->hideLoading = [] { ui::LoadingScreenGenericDialog::Hide(); };

    core::EngineSetup setup;
    setup.gameOptionsData = session::GameOptionsList::LoadDefault();
    // Added last: its start-up loads the menu scene.
    engine_ = &go.AddComponent<core::Engine>(std::move(setup));
    engine_->networkManager = *network_;
    engine_->messageDialog = dialog;
    engine_->accountUI = account;
    engine_->fadeScreen = fade;
    engine_->vhsTransition = vhs;
    if (ui_)
        ui_->SetLocalization(engine_->localizationCollection.get());
}

bool GameApp::embeddedBackendRunning() const {
    return embeddedBackend_ != nullptr && embeddedBackend_->StartedHere();
}

core::Engine& GameApp::engine() const {
    return *engine_;
}

network::NetworkManager& GameApp::network() const {
    return *network_;
}

bool GameApp::IsIdle() const {
    return ui::MenuIsIdle();
}

void GameApp::ShowMessage(const std::string& text) {
    lastMessage_ = text;
    ShowMessageDialog(*this, text, headless_);
}

void GameApp::OpenMapEditor() {
    app_.scenes().LoadScene(core::Scenes::MAP_EDITOR_SCENE);
}

std::string GameApp::PlayAlone(const std::string& mapID) {
    session::SessionOptions options;
    options.roomName = network::NetworkManager::SINGLE_PLAYER_ROOM;
    options.maxPlayers = 1;
    options.singlePlayer = true;
    if (std::string why = PickMap(mapID, options.mapInfo); !why.empty())
        return why;
    network::NetworkManager* nm = network_;
    nm->Connect(true, [nm, options]() mutable {
        try {
            nm->CreateGame(std::move(options), nullptr);
        } catch (const std::exception& e) {
            Log::Error(std::string("PLAY ALONE: ") + e.what());
        }
    });
    return "";
}

std::string GameApp::PlayMap(const std::string& map) {
    namespace fs = std::filesystem;
    if (map.empty())
        return "no map given";
    core::MapDataList& list = engine_->mapDataList();
    if (list.FindByID(map))
        return PlayAlone(map);
    std::error_code ec;
    const fs::path file = fs::absolute(map, ec);
    if (ec || !fs::is_regular_file(file, ec))
        return "map '" + map + "' is neither in the map list nor a map file";
    const core::MapEntry* entry = nullptr;
    for (const core::MapEntry& e : list.allMaps()) {
        if (e.mapInfo->fileName && fs::equivalent(*e.mapInfo->fileName, file, ec)) {
            entry = &e;
            break;
        }
    }
    if (!entry) {
        try {
            std::string text = ReadFileOrThrow(file);
            // Read as text: a byte-order mark is not part of it.
            if (text.rfind("\xEF\xBB\xBF", 0) == 0)
                text.erase(0, 3);
            // The file of a listed map, copied elsewhere: that map.
            const std::optional<std::string> hash = mapdata::World::CalculateHash(text);
            if (const core::MapEntry* same = hash ? list.FindByHash(*hash) : nullptr)
                return PlayAlone(same->mapInfo->mapID.value_or(""));
            auto world = std::make_shared<mapdata::World>(file.extension() == ".map"
                                                              ? mapdata::WorldRaw::Read(text)
                                                              : mapdata::World::Read(text));
            list.AddMap(file.filename().string(), std::move(world), text,
                        mapdata::MapInfo::MapFileType::Local, file.string());
        } catch (const std::exception& e) {
            return "cannot read the map file " + file.string() + ": " + e.what();
        }
        entry = &list.allMaps().back();
    }
    // A room names its map by id: another listed map of the same id would be played instead.
    const std::string id = entry->mapInfo->mapID.value_or("");
    if (list.FindByID(id) != entry)
        return "the map file " + file.string() + " has the id '" + id + "' of another listed map";
    return PlayAlone(id);
}

std::string GameApp::Host(const std::string& room, int maxPlayers, int fillBots,
                          const std::string& mapID) {
    if (room.empty())
        return "the room needs a name";
    session::SessionOptions options;
    options.roomName = room;
    options.maxPlayers = maxPlayers;
    options.fillBots = std::max(0, fillBots);
    if (std::string why = PickMap(mapID, options.mapInfo); !why.empty())
        return why;
    network::NetworkManager* nm = network_;
    GameApp* self = this;
    nm->Connect(false, [self, nm, options]() mutable {
        try {
            nm->CreateGame(std::move(options), nullptr);
        } catch (const std::exception& e) {
            self->ShowMessage(e.what());
        }
    });
    return "";
}

std::string GameApp::Join(const std::string& room) {
    if (room.empty())
        return "the room needs a name";
    network::NetworkManager* nm = network_;
    nm->Connect(false, [nm, room] { nm->JoinRoomByName(room); });
    return "";
}

}  // namespace hf::app
