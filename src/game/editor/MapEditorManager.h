// The root of "MapEditorScene": owns the edited map, its file commands, the three tools, the
// clipboard, the scene view of the map and the editor's interface; turns gestures and keys into
// calls on the active tool; keeps the flags shared code reads while the editor runs.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

#include "game/editor/CommandStatus.h"
#include "game/editor/tools/EditorTools.h"
#include "game/mapdata/PlayCheck.h"

namespace hf {
class Camera;
class GestureRecognizer;
class InputSystem;
class LightingSystem;
class TemplateLibrary;
class UiSystem;
}  // namespace hf

namespace hf::editor {

class ClipboardManager;
class EditorPanels;
class MapFileManager;
class MapManager;
class MapView;
class PlayTestController;
class RecoveryStore;
class SelectorController;

class MapEditorManager : public Component {
public:
    // True from the editor's start until its scene object is destroyed.
    static bool IsActive;
    // Lighting preview on; false each time the editor starts.
    static bool IsLightingEnabled;
    // The editor disclaimer was shown in this run of the program.
    static bool shownDisclaimer;
    // A tool was activated.
    static Event<ComponentType> OnEditorModeChanged;

    // ---- set by the scene's builder before the first frame ----
    // Keyboard, mouse and gestures; the game may go first at shutdown, so it is a handle.
    std::weak_ptr<InputSystem> inputSystem;
    // Templates to build the view from (borrowed; the main library when null).
    TemplateLibrary* templates = nullptr;
    // The persistent data folder (maps go to its "map-editor" folder).
    std::filesystem::path dataFolder;
    // Called by ExitToMainMenu (loads "MenuScene" when unset).
    std::function<void()> exitToMenu;
    // The disclaimer text.
    std::string disclaimerText =
        "The map editor is a work in progress. Save often; maps are kept in the map-editor folder.";
    // Mobile controls: pinch and rotation gestures, touch panning.
    bool mobile = false;
    // Opens the account panel (login, registration); unset: the editor says it is not available.
    std::function<void()> showAccount;

    MapEditorManager();
    ~MapEditorManager() override;

    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

    MapManager& mapManager() { return *mapManager_; }
    MapFileManager& mapFileManager() { return *mapFileManager_; }
    MapView& view() { return *view_; }
    ClipboardManager& clipboard() { return *clipboard_; }
    RecoveryStore& recovery() { return *recovery_; }
    PlayTestController& playTest() { return *playTest_; }
    EditorPanels& panels() { return *panels_; }
    Camera* camera() const;
    LightingSystem* lightingSystem() const;

    // The tools, in the order camera, selection, placement.
    const std::vector<std::unique_ptr<MapEditorComponentBase>>& components() const {
        return components_;
    }
    MapEditorComponentBase* activeComponent() const { return active_; }
    // The first tool of type T, or null.
    template <class T>
    T* GetController() const {
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()))
                return t;
        }
        return nullptr;
    }
    void SetActiveComponent(ComponentType c);

    void ToggleLight();
    void ExitToMainMenu();
    // Asks, then renumbers every object ID (one undoable step).
    void ResetObjectIDs();
    // True when a gesture at this screen point must be ignored (over the interface).
    bool CheckIfUnderUI(Vec2 screenPoint) const;
    // True while a picker or a dialog of the interface is open: tools ignore gestures.
    bool IsDialogOpen() const;

    // World position where the current drag started (the first pan event already moved).
    Vec2 PanStart() const { return panStart_; }
    void SetPanStart(Vec2 world) { panStart_ = world; }
    // World position of a screen point.
    Vec2 ScreenToWorld(Vec2 screen) const;
    // Undo and redo, keeping the selection to objects that still exist.
    void Undo();
    void Redo();
    // Runs `action` now when the map has no unsaved changes, else after the user agreed to lose
    // them.
    void GuardUnsaved(std::function<void()> action);
    // True when the map has a survivor spawn point.
    bool HasPlayerSpawner() const;
    // Checks the map, lists the findings on the overlay and returns them.
    std::vector<mapdata::MapProblem> CheckMap();
    // Selects the object a finding is about (and shows its floor).
    void SelectProblem(const mapdata::MapProblem& problem);
    // The play button.
    void TestMap();
    // The account panel.
    void ShowAccount();

private:
    // Offers the work a crash left behind; declining removes it.
    void OfferRecovery();
    void InitializeGestures();
    void RemoveGestures();
    void HandleKeys();
    void HandleMouse();
    void SyncView();

    std::unique_ptr<MapManager> mapManager_;
    std::unique_ptr<MapFileManager> mapFileManager_;
    std::unique_ptr<MapView> view_;
    std::unique_ptr<ClipboardManager> clipboard_;
    std::unique_ptr<RecoveryStore> recovery_;
    std::unique_ptr<PlayTestController> playTest_;
    std::unique_ptr<EditorPanels> panels_;
    std::vector<std::unique_ptr<MapEditorComponentBase>> components_;
    MapEditorComponentBase* active_ = nullptr;
    // The input of this frame, or null.
    InputSystem* LiveInput() const { return inputSystem.lock().get(); }
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    Ref<GameObject> cameraObject_;
    Ref<LightingSystem> lighting_;
    SubscriptionSet subs_;
    bool viewDirty_ = true;
    Vec2 panStart_;
};

}  // namespace hf::editor
