#pragma once
// The application singleton: lives on a persistent scene object created in the first scene,
// prepares the map folders, loads the settings, builds the game options, scans the maps and
// opens the menu. Shared services are reached through Engine::main.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/i18n/Localization.h"

#include "game/core/LocalMapStore.h"
#include "game/core/MapDataList.h"
#include "game/session/GameOptions.h"

namespace hf::core {

// Scene names of the scene flow.
struct Scenes {
    // The menu scene, build position 1: opened at start-up and after leaving a room.
    static constexpr const char* MENU_SCENE = "MenuScene";
    static constexpr const char* GAME_SCENE = "GameScene";
    static constexpr const char* MAP_EDITOR_SCENE = "MapEditorScene";
    // Where a disconnection leads: the editor when a play-test world is set, else the menu.
    static const char* AfterDisconnect(bool playTestWorldSet) {
        return playTestWorldSet ? MAP_EDITOR_SCENE : MENU_SCENE;
    }
};

// What the authoring tool would set on the Engine object; passed to its constructor so that
// the start-up steps (run in Awake) see it.
struct EngineSetup {
    // Map list of the installed application; null: one holding the built-in maps of
    // MapDataList::DefaultMapsFolder().
    std::shared_ptr<MapDataList> mapDataListBuild;
    // Map list used when running inside the authoring tool (null: the build list).
    std::shared_ptr<MapDataList> mapDataListTest;
    // True when running inside the authoring tool.
    bool insideAuthoringTool = false;
    // The game options data asset (normally GameOptionsList::LoadDefault()).
    session::GameOptionsList gameOptionsData;
    // The localisation tables; null: a fresh Localization loaded from its default folder.
    std::shared_ptr<Localization> localizationCollection;
    // The persistent data folder; empty: DataFolder::Get().
    std::filesystem::path dataFolder;
    // Loads the stored settings (start-up step 4); null: GameSettings::Load().
    std::function<void()> loadSettings;
};

class Engine : public Component {
public:
    // The current instance; null before the first start-up and after it is destroyed.
    static Engine* main;
    // True while a match world is loaded and running (set by the world loader).
    static bool inGame;
    // True while the map editor runs (set by the editor); the world then builds objects for
    // editing: no enemy spawner listens to the match, trigger and zone boxes keep their size.
    static bool isMapEditorActive;
    // True on phones and tablets; set from the platform when the program starts.
    static bool isMobile;

    // The game options offered when creating a room: the objects of gameOptionsData, in order.
    std::vector<std::shared_ptr<session::GameOptions>> GameOptions;

    // Persistent services under this object, set by whoever builds the start scene (the
    // network manager, message dialog, account dialog, fade screen, transition and backend
    // client components).
    Ref<Component> networkManager;
    Ref<Component> messageDialog;
    Ref<Component> accountUI;
    Ref<Component> fadeScreen;
    Ref<Component> vhsTransition;
    Ref<Component> restHandler;

    std::shared_ptr<Localization> localizationCollection;
    session::GameOptionsList gameOptionsData;
    std::shared_ptr<MapDataList> mapDataListBuild;
    std::shared_ptr<MapDataList> mapDataListTest;

    // Why start-up stopped (a bad built-in map, an uncreatable map folder); "" after a start-up
    // that ran through. The engine also logs the error.
    std::string startupError;

    explicit Engine(EngineSetup setup = {});
    ~Engine() override;

    // The active map list: the test list inside the authoring tool, else the build list.
    MapDataList& mapDataList() const;
    // The local map store of the data folder.
    const LocalMapStore& localMapStore() const { return store_; }
    // Rescans the active map list from the built-in maps and both folders.
    void ScanMaps() { store_.ScanMaps(mapDataList()); }
    // True when the active map list holds a map with exactly this hash.
    bool CheckHash(std::string_view md5) const {
        return LocalMapStore::CheckHash(mapDataList(), md5);
    }

    // The interface text whose key equals `key` ignoring case, or null.
    const LocalizedText* GetLocalizedText(std::string_view key) const;
    // The chat phrase whose key equals `key` ignoring case, or null.
    const LocalizedText* GetLocalizedChatText(std::string_view key) const;

    // Start-up: replaces an older instance, survives scene changes, creates the map folders,
    // loads the settings, builds GameOptions, scans the maps (a bad built-in map throws
    // MapReadError and stops here), loads the menu scene, clears inGame.
    void Awake() override;
    void OnDestroy() override;

private:
    void StartUp();

    bool insideAuthoringTool_;
    std::function<void()> loadSettings_;
    LocalMapStore store_;
};

}  // namespace hf::core
