/*
 * Builds the contents of the menu, match and map editor scenes, and holds two helpers, for
 * messages and for choosing a map. GameApp registers the three builders with the scene manager,
 * and each fills its scene by creating objects and linking their components. The order of creation
 * matters where a component starts working as soon as it is added. Callbacks set here keep a
 * reference to the game, so it must outlive the objects that hold them.
 */
#include "game/app/GameScenes.h"

#include <imgui.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraShaker.h"
#include "engine/render/Lighting.h"
#include "engine/ui/UiSystem.h"

#include "game/ai/bots/RoomBots.h"
#include "game/app/GameApp.h"
#include "game/camera/CameraManager.h"
#include "game/camera/LightVisibility.h"
#include "game/core/Engine.h"
#include "game/editor/MapEditorManager.h"
#include "game/input/InputManager.h"
#include "game/network/NetworkErrorHandler.h"
#include "game/network/NetworkManager.h"
#include "game/player/PlayerCharacter.h"
#include "game/session/GameOptions.h"
#include "game/session/SessionOptions.h"
#include "game/ui/MenuText.h"
#include "game/ui/MessageDialog.h"
#include "game/ui/NamedControls.h"
#include "game/ui/hud/HUDWindow.h"
#include "game/ui/menus/SettingsWindow.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::app {

void BuildMenuScene(GameApp& game) {
    // The flag is static and does not go away with a scene's objects, so it is set on each entry
    // to the menu.
    core::InputManager::enableMovement = false;
    GameObject& menu = GameObject::Create("Main Menu");
    menu.AddComponent<network::NetworkErrorHandler>().showMessage = [&game](const std::string& t) {
        game.ShowMessage(t);
    };
    GameObject& busy = GameObject::Create("Connection Busy Panel", &menu.transform());
    busy.AddComponent<ui::BusyIndicator>().textKey = network::ConnectionDialog::TEXT_KEY;
    // Switched off from the start, so the menu does not open with the busy panel showing.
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
    cam.AddComponent<CameraShaker>();
    cam.AddComponent<camera::CameraManager>();
    // The ears follow the camera.
    cam.AddComponent<AudioListener>();
    auto& lighting = root.AddComponent<LightingSystem>();
    lighting.darkness = 0.6f;
    lighting.ambientTint = {0.55f, 0.62f, 0.85f, 1.0f};
    root.AddComponent<camera::LightVisibility>().lighting = lighting;
    root.AddComponent<core::InputManager>();
    // A connection lost during the match goes through the same dialog as in the menu; while the
    // game tries to come back into its room the player may retry at once or leave.
    auto& errors = root.AddComponent<network::NetworkErrorHandler>();
    errors.showMessage = [&game](const std::string& t) { game.ShowMessage(t); };
    // The handler supplies the retry step. The other callback looks the manager up only when it
    // runs, as there may be none by then.
    errors.showRetry = [](const std::string& t, std::function<void()> retry) {
        ui::MessageDialog::ShowRetry(t, std::move(retry), [] {
            if (network::NetworkManager* nm = network::NetworkManager::Main())
                nm->Disconnect();
        });
    };
    errors.hideMessage = [] { ui::MessageDialog::Hide(); };
    root.AddComponent<ui::LoadingScreenDialog>();
    // The HUD and its screens: death, end, note, pause.
    GameObject& hud = GameObject::Create("HUD", &root.transform());
    ui::hud::BuildHUDWindows(hud);

    GameObject& managerObj = GameObject::Create("World Manager", &root.transform());
    // Made in the order of their links: the manager points to the spawner, and the loader below
    // points to the manager.
    auto& spawner = managerObj.AddComponent<world::PlayerSpawner>();
    auto& manager = managerObj.AddComponent<world::WorldManager>();
    manager.playerSpawner = spawner;
    // The room's bots: the master fills free places and plays on for players who leave.
    root.AddComponent<ai::bots::RoomBots>();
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
    // The editor gets the folder above the one for its maps: if EditorFolder() is "data/editor",
    // this is "data".
    editor->dataFolder = game.engine().localMapStore().EditorFolder().parent_path();
    editor->mobile = core::IsMobilePlatform();
    // Ownership moves to the root object here, so `editor` must not be used after this line.
    root.AddComponent(std::move(editor), ComponentTypeInfoOf<editor::MapEditorManager>());
}

// The dialog is shown in either case. GameApp::ShowMessage() passes its headless flag as `toast`.
void ShowMessageDialog(GameApp& game, const std::string& text, bool toast) {
    (void)game;
    ui::MessageDialog::Show(text);
    if (toast)
        game.ui().Toasts().Show(text, 6.0f);
}

// Copies the chosen map's description into `info` and returns ""; otherwise returns the reason and
// leaves `info` untouched.
std::string PickMap(const std::string& mapID, mapdata::MapInfo& info) {
    // GameApp sets this function at start-up and clears it in its destructor; calling an empty
    // std::function would throw.
    if (!session::SessionOptions::activeMapList)
        return "no map list";
    for (const session::MapListEntry& e : session::SessionOptions::activeMapList()) {
        if (!e.mapInfo)
            continue;
        // An empty mapID takes the first entry that has a description. Otherwise case is ignored,
        // so "cellar" finds "Cellar"; an entry without an id compares as "" and cannot match.
        if (mapID.empty() || EqualsIgnoreCase(e.mapInfo->mapID.value_or(""), mapID)) {
            info = *e.mapInfo;
            return "";
        }
    }
    return mapID.empty() ? "no maps are installed" : "map '" + mapID + "' is not in the map list";
}

}  // namespace hf::app
