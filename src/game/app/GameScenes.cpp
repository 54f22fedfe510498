#include "game/app/GameScenes.h"

#include <imgui.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/ui/UiSystem.h"

#include "game/app/GameApp.h"
#include "game/core/Engine.h"
#include "game/editor/MapEditorManager.h"
#include "game/input/InputManager.h"
#include "game/network/NetworkErrorHandler.h"
#include "game/network/NetworkManager.h"
#include "game/player/MatchPrompt.h"
#include "game/player/PlayerCharacter.h"
#include "game/session/GameOptions.h"
#include "game/session/SessionOptions.h"
#include "game/ui/MenuText.h"
#include "game/ui/MessageDialog.h"
#include "game/ui/NamedControls.h"
#include "game/ui/menus/SettingsWindow.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::app {

void GameMenu::Awake() {
    // No movement while the map loads; the player walks once it stands in the world.
    core::InputManager::enableMovement = false;
    subs_ += world::WorldLoader::onLoadWorldSuccess.Subscribe([this](const mapdata::World&) {
        loaded_ = true;
        core::InputManager::enableMovement = true;
    });
}

void GameMenu::OnDestroy() {
    core::InputManager::enableMovement = false;
    subs_.Clear();
}

void GameMenu::Update() {
    UiSystem* ui = UiSystem::Current();
    if (!ui || !ui->InFrame() || !game || !loaded_)
        return;
    if (game->input().input.GetKeyDown(Key::Escape))
        open_ = !open_;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_AlwaysAutoResize;
    if (!open_) {
        ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + 12.0f, vp->WorkPos.y + 12.0f));
        ImGui::SetNextWindowBgAlpha(0.35f);
        if (ImGui::Begin("##hint", nullptr, flags | ImGuiWindowFlags_NoInputs))
            ImGui::TextDisabled("%s", ui::Tr("UI.Game.Hint").c_str());
        ImGui::End();
        return;
    }
    ImGui::SetNextWindowPos(
        ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
        ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(300.0f * ui->Scale(), 0.0f));
    if (ImGui::Begin("##game_menu", nullptr, flags)) {
        const ImVec2 button(ImGui::GetContentRegionAvail().x, 0.0f);
        if (ui::NamedControls::Button("game.resume", ui::Tr("UI.Game.Resume"), button))
            open_ = false;
        if (ui::NamedControls::Button("game.leave", ui::Tr("UI.Game.Leave"), button)) {
            open_ = false;
            game->network().LeaveRoom();
        }
        if (ui::NamedControls::Button("game.quit", ui::Tr("UI.Game.Quit"), button))
            game->application().Quit();
    }
    ImGui::End();
}

void FollowLocalPlayer::LateUpdate() {
    GameObject* p = world::WorldManager::myPlayer.Get();
    if (!p) {
        if (network::NetworkManager* nm = network::NetworkManager::Main()) {
            if (player::PlayerCharacter* c = player::PlayerCharacter::LocalCharacter(&nm->client()))
                p = &c->gameObject();
        }
    }
    if (p) {
        const Vec3 at = p->transform().position();
        transform().SetPosition({at.x, at.y, transform().position().z});
    }
}

void BuildMenuScene(GameApp& game) {
    core::InputManager::enableMovement = false;
    GameObject& menu = GameObject::Create("Main Menu");
    menu.AddComponent<network::NetworkErrorHandler>().showMessage = [&game](const std::string& t) {
        game.ShowMessage(t);
    };
    GameObject& busy = GameObject::Create("Connection Busy Panel", &menu.transform());
    busy.AddComponent<ui::BusyIndicator>().textKey = network::ConnectionDialog::TEXT_KEY;
    busy.SetActive(false);
    menu.AddComponent<network::ConnectionDialog>().loadingPanel = busy;
    GameObject& windows = GameObject::Create("Menu Windows");
    ui::menus::BuildMenuWindows(windows);
    GameObject& cam = GameObject::Create("Main Camera");
    cam.AddComponent<Camera>().backgroundColor = {0.03f, 0.03f, 0.05f, 1.0f};
}

void BuildGameScene(GameApp& game) {
    GameObject& root = GameObject::Create("Game");
    GameObject& cam = GameObject::Create("Main Camera");
    auto& camera = cam.AddComponent<Camera>();
    camera.orthographicSize = 7.5f;
    camera.backgroundColor = {0.02f, 0.02f, 0.03f, 1.0f};
    cam.AddComponent<FollowLocalPlayer>();
    auto& lighting = root.AddComponent<LightingSystem>();
    lighting.darkness = 0.6f;
    lighting.ambientTint = {0.55f, 0.62f, 0.85f, 1.0f};
    root.AddComponent<core::InputManager>();
    // A connection lost during the match goes through the same dialog as in the menu.
    root.AddComponent<network::NetworkErrorHandler>().showMessage = [&game](const std::string& t) {
        game.ShowMessage(t);
    };
    root.AddComponent<GameMenu>().game = &game;
    root.AddComponent<ui::LoadingScreenDialog>();
    root.AddComponent<ui::menus::WaitingRoomPanel>();
    // The action, the generator count and messages as text until the HUD exists.
    root.AddComponent<player::MatchPrompt>();

    GameObject& managerObj = GameObject::Create("World Manager", &root.transform());
    auto& spawner = managerObj.AddComponent<world::PlayerSpawner>();
    auto& manager = managerObj.AddComponent<world::WorldManager>();
    manager.playerSpawner = spawner;
    // Created last: it starts loading the room's map as soon as it wakes.
    GameObject& loaderObj = GameObject::Create("World Loader", &root.transform());
    auto& loader = loaderObj.AddComponent<world::WorldLoader>();
    loader.worldManager = manager;
}

void BuildMapEditorScene(GameApp& game) {
    GameObject& root = GameObject::Create("Map Editor");
    root.AddComponent<core::InputManager>();
    // The manager starts the editor as it is added: its wiring is set first.
    auto editor = std::make_unique<editor::MapEditorManager>();
    editor->inputSystem = game.inputHandle();
    editor->dataFolder = game.engine().localMapStore().EditorFolder().parent_path();
    editor->mobile = core::IsMobilePlatform();
    root.AddComponent(std::move(editor), ComponentTypeInfoOf<editor::MapEditorManager>());
}

void ShowMessageDialog(GameApp& game, const std::string& text, bool toast) {
    (void)game;
    ui::MessageDialog::Show(text);
    if (toast)
        game.ui().Toasts().Show(text, 6.0f);
}

std::string PickMap(const std::string& mapID, mapdata::MapInfo& info) {
    if (!session::SessionOptions::activeMapList)
        return "no map list";
    for (const session::MapListEntry& e : session::SessionOptions::activeMapList()) {
        if (!e.mapInfo)
            continue;
        if (mapID.empty() || EqualsIgnoreCase(e.mapInfo->mapID.value_or(""), mapID)) {
            info = *e.mapInfo;
            return "";
        }
    }
    return mapID.empty() ? "no maps are installed" : "map '" + mapID + "' is not in the map list";
}

}  // namespace hf::app
