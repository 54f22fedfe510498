#include "game/app/GameScenes.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/ui/UiSystem.h"

#include "game/app/GameApp.h"
#include "game/app/MainMenu.h"
#include "game/core/Engine.h"
#include "game/input/InputManager.h"
#include "game/network/NetworkErrorHandler.h"
#include "game/network/NetworkManager.h"
#include "game/player/PlayerCharacter.h"
#include "game/session/GameOptions.h"
#include "game/session/SessionOptions.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::app {

void MessageDialogView::LateUpdate() {
    UiSystem* ui = UiSystem::Current();
    if (ui && ui->InFrame())
        dialog.Draw();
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
    menu.AddComponent<network::ConnectionDialog>();
    menu.AddComponent<MainMenu>().game = &game;
    GameObject& cam = GameObject::Create("Main Camera");
    cam.AddComponent<Camera>().backgroundColor = {0.03f, 0.03f, 0.05f, 1.0f};
}

void BuildGameScene(GameApp& game) {
    (void)game;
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

    GameObject& managerObj = GameObject::Create("World Manager", &root.transform());
    auto& spawner = managerObj.AddComponent<world::PlayerSpawner>();
    auto& manager = managerObj.AddComponent<world::WorldManager>();
    manager.playerSpawner = spawner;
    // Created last: it starts loading the room's map as soon as it wakes.
    GameObject& loaderObj = GameObject::Create("World Loader", &root.transform());
    auto& loader = loaderObj.AddComponent<world::WorldLoader>();
    loader.worldManager = manager;
}

void ShowMessageDialog(GameApp& game, const std::string& text) {
    if (core::Engine* e = core::Engine::main) {
        if (Component* c = e->messageDialog.Get()) {
            if (auto* view = dynamic_cast<MessageDialogView*>(c))
                view->dialog.Show(text);
        }
    }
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
