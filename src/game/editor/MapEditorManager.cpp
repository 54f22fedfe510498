/*
 * Runs the editor scene: Awake builds the map, file, view, tool and panel objects, connects them
 * through events and picks the map to edit. Gestures and polled keys and mouse become calls on the
 * active tool or on the map manager, which announces document changes. An announcement marks the
 * view dirty and prunes the selection; Update and LateUpdate rebuild the view from that mark.
 * OnDestroy has to undo what Awake changed outside this object: registered gestures, event
 * subscriptions, the physics trigger setting and the static flags that outlive the scene.
 */
#include "game/editor/MapEditorManager.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/ui/UiSystem.h"

#include "game/core/Engine.h"
#include "game/editor/MapManager.h"
#include "game/editor/MapView.h"
#include "game/editor/files/MapFileManager.h"
#include "game/editor/files/RecoveryStore.h"
#include "game/editor/panels/EditorDialogs.h"
#include "game/editor/panels/EditorPanels.h"
#include "game/editor/playtest/PlayTestController.h"
#include "game/editor/selection/Selection.h"
#include "game/input/InputManager.h"
#include "game/ui/account/AccountUI.h"

namespace hf::editor {

bool MapEditorManager::IsActive = false;
bool MapEditorManager::IsLightingEnabled = false;
bool MapEditorManager::shownDisclaimer = false;
Event<ComponentType> MapEditorManager::OnEditorModeChanged;

namespace {

// World units an arrow key moves the selection per press; a held key does not repeat, because
// HandleKeys reads GetKeyDown.
constexpr float NUDGE = 0.5f;
// Passed negated for Q and as it stands for E.
constexpr float ROTATE_STEP = 15.0f;

// A modifier counts when it is held or went down or up this frame, so a chord typed within one
// frame (as automation does) still counts.
bool Modifier(const Input& in, Key a, Key b) {
    return in.GetKey(a) || in.GetKey(b) || in.GetKeyDown(a) || in.GetKeyDown(b) || in.GetKeyUp(a) ||
           in.GetKeyUp(b);
}

}  // namespace

MapEditorManager::MapEditorManager() = default;
// Constructor and destructor are defaulted here rather than in the header, where the types behind
// the unique_ptr members are merely declared; destroying them needs the full types.
MapEditorManager::~MapEditorManager() = default;

// Looks the camera up through the handle on each call, so the result is null once the camera
// object is gone, and callers have to test it.
Camera* MapEditorManager::camera() const {
    GameObject* go = cameraObject_.Get();
    return go ? go->GetComponent<Camera>() : nullptr;
}

LightingSystem* MapEditorManager::lightingSystem() const {
    return lighting_.Get();
}

// The order matters: the file manager holds a reference to the map manager, the tools are built
// before the panels set up their screens, and the event subscriptions exist before a map is
// loaded, so that the first load already reaches the camera, the selection and the toasts.
void MapEditorManager::Awake() {
    TemplateLibrary& lib = templates ? *templates : TemplateLibrary::Main();
    mapManager_ =
        std::make_unique<MapManager>(EditorCatalogue(mapdata::PropsList::Default(), &lib));
    mapFileManager_ = std::make_unique<MapFileManager>(*mapManager_, dataFolder);
    recovery_ = std::make_unique<RecoveryStore>(dataFolder);
    // A borrowed pointer: recovery_ stays the owner, so the store must not be replaced while the
    // file manager may use it.
    mapFileManager_->recovery = recovery_.get();
    playTest_ = std::make_unique<PlayTestController>(*this);
    view_ = std::make_unique<MapView>(lib, gameObject());
    clipboard_ = std::make_unique<ClipboardManager>(*this);
    panels_ = std::make_unique<EditorPanels>(*this);

    GameObject& camObj = GameObject::Create("Editor Camera");
    auto& cam = camObj.AddComponent<Camera>();
    cam.orthographicSize = 12.0f;
    cam.backgroundColor = {0.05f, 0.05f, 0.07f, 1.0f};
    cameraObject_ = camObj;
    auto& lighting = gameObject().AddComponent<LightingSystem>();
    lighting.darkness = 0.6f;
    lighting.ambientTint = {0.55f, 0.62f, 0.85f, 1.0f};
    lighting_ = lighting;

    components_.push_back(std::make_unique<CameraController>());
    components_.push_back(std::make_unique<SelectorController>());
    components_.push_back(std::make_unique<PlacementController>());
    GetController<CameraController>()->cameraComponent = cam;

    // The selection tool's picks also find trigger areas and zones.
    Physics2D::Of(gameObject().application()).queriesHitTriggers = true;
    InitializeGestures();
    // The manager is set before Initialize, so a tool can already reach it, and through it the
    // other tools, while initializing.
    for (auto& c : components_) {
        c->SetManager(this);
        c->Initialize();
    }
    panels_->InitializeScreens();

    subs_.Add(mapManager_->onFloorSelected.Subscribe([this](const EditorFloor& f) {
        if (auto* cam = GetController<CameraController>())
            cam->OnFloorSelectionChanged(f);
    }));
    // Rebuilding is put off to the next Update or LateUpdate, so ten edits in a row cost one Sync.
    // The selection is pruned at once, because a tool may use its uids before the view is rebuilt.
    subs_.Add(mapManager_->onDocumentChanged.Subscribe([this] {
        viewDirty_ = true;
        if (auto* sel = GetController<SelectorController>())
            sel->Prune(mapManager_->document());
    }));
    subs_.Add(mapManager_->onNotice.Subscribe(
        [this](const std::string& text) { panels_->toast().Show(text); }));
    // Shows failures; a successful status passes without a toast. The event is static, so this
    // subscription has to go in OnDestroy, or it would call into a destroyed manager.
    subs_.Add(CommandStatus::onCommandDone.Subscribe([this](const CommandStatus& c) {
        if (!c.isSuccess)
            panels_->toast().Show(c.errorMessage);
    }));

    // Gives active_ a tool before the first gesture can arrive; the gesture callbacks ignore input
    // while it is null.
    SetActiveComponent(ComponentType::Camera);
    IsActive = true;
    core::Engine::isMapEditorActive = true;
    // Read before the flag is set: the flag is static, so loading the editor scene a second time
    // in the same run skips the disclaimer.
    const bool disclaimer = !shownDisclaimer;
    shownDisclaimer = true;
    IsLightingEnabled = false;
    lighting.SetEnabled(false);

    // The map to edit: the one coming back from a play test; else the last one opened when
    // coming back to the editor, else a new one. Work a crash left behind is offered after that.
    const bool returned = playTest_->LoadTestWorld();
    if (!returned) {
        // An empty name or a failed Open both lead to NewMap, so the editor does not start without
        // having asked for a map.
        if (!MapManager::mapFileName.empty() &&
            mapFileManager_->Open(mapFileManager_->PathOf(MapManager::mapFileName), false)
                .isSuccess) {
            Log::Info("EDITOR: reopened " + MapManager::mapFileName);
        } else {
            mapFileManager_->NewMap(false);
        }
    }
    // The recovery question follows the disclaimer, so the two never stand over each other.
    auto offer = [this, returned] {
        if (!returned)
            OfferRecovery();
    };
    if (disclaimer)
        panels_->ShowMessage(disclaimerText, offer);
    else
        offer();
    // Builds the view right away instead of waiting for the dirty flag to be seen in the first
    // Update.
    SyncView();
}

void MapEditorManager::Start() {}

void MapEditorManager::OfferRecovery() {
    std::optional<RecoveryStore::Recovered> found = recovery_->Read();
    if (!found)
        return;
    // The answer can come long after this method has returned, so the lambda owns the recovered
    // map. A shared pointer keeps the lambda copyable, as std::function requires, without copying
    // the whole world.
    auto restore = std::make_shared<RecoveryStore::Recovered>(std::move(*found));
    panels_->Confirm(
        "ui.mapeditor.recover",
        [this, restore] {
            // Validate answers with an empty string when the world is acceptable. The check comes
            // before LoadMap, so a bad recovery leaves the map now open untouched, and the stored
            // copy is discarded.
            const std::string invalid = MapFileManager::Validate(restore->world);
            if (!invalid.empty()) {
                CommandStatus::Failure("The recovered map cannot be opened: " + invalid);
                recovery_->Discard();
                return;
            }
            mapFileManager_->LoadMap(restore->world);
            // Position 0 in index order, which is the floor with the lowest number, not
            // necessarily the first one stored.
            mapManager_->SelectFloor(0);
            // The name is restored along with the map, since the recovery writes in Update pass it
            // on, and the listeners told below receive the same name.
            MapManager::mapFileName = restore->fileName;
            // Recovered work is not in the user's file until it is saved.
            mapManager_->history.MarkUnsaved();
            MapFileManager::onMapFileChanged.Invoke(mapManager_->mapInfo(), restore->fileName);
            Log::Info("EDITOR: recovered unsaved work of '" + restore->fileName + "'");
        },
        [this] { recovery_->Discard(); });
}

// Gestures and subscriptions go first, because their callbacks capture this. view_ is tested since
// it is null if Awake did not run, and the application is looked up because it may already be gone
// at shutdown.
void MapEditorManager::OnDestroy() {
    RemoveGestures();
    subs_.Clear();
    if (view_)
        view_->Clear();
    if (Application* app = Application::Current())
        Physics2D::Of(*app).queriesHitTriggers = false;
    IsActive = false;
    core::Engine::isMapEditorActive = false;
    core::InputManager::enableMovement = false;
}

// A gesture is tested against the interface where it started, by position: the pointer's
// "over the interface" flag of the frame before may still describe where the mouse came from.
void MapEditorManager::InitializeGestures() {
    // Without a live input system nothing is registered and gestures_ stays empty, which
    // RemoveGestures handles as a plain empty list.
    InputSystem* inputSystem = LiveInput();
    if (!inputSystem)
        return;
    auto pan = std::make_shared<PanGesture>();
    // Half a centimetre of travel is needed before a drag counts as a pan.
    pan->minimumDistanceCm = 0.5f;
    subs_.Add(pan->onPan.Subscribe([this](const PanGesture& g) {
        if (!active_ || CheckIfUnderUI(g.StartLocation()))
            return;
        const Vec2 d = g.DeltaTranslation();
        const Vec2 w = ScreenToWorld(g.TouchLocation());
        // By the first pan event the pointer has already covered the minimum distance, so the
        // start is taken from the gesture. It is stored before OnPan, because the tool may ask for
        // PanStart there.
        if (g.State() == GestureState::Began)
            panStart_ = ScreenToWorld(g.StartLocation());
        active_->OnPan({d.x, d.y, 0}, {w.x, w.y, 0});
    }));
    // The end is passed on without an interface test, so a drag begun on the map is completed even
    // when released over a panel. A tool can therefore get OnPanEnd without a preceding OnPan,
    // when the drag began over the interface.
    subs_.Add(pan->onPanEnded.Subscribe([this](const PanGesture&) {
        if (active_)
            active_->OnPanEnd();
    }));
    auto tap = std::make_shared<TapGesture>();
    subs_.Add(tap->onTapped.Subscribe([this](const TapGesture& g) {
        if (!active_ || CheckIfUnderUI(g.StartLocation()))
            return;
        active_->OnTap(ScreenToWorld(g.StartLocation()));
    }));
    gestures_ = {pan, tap};
    // Read once, while Awake runs: setting mobile later adds no gestures. Pinch and rotation are
    // tested at their current touch point, unlike pan and tap, which use the point where they
    // started.
    if (mobile) {
        auto pinch = std::make_shared<PinchGesture>();
        subs_.Add(pinch->onPinch.Subscribe([this](const PinchGesture& g) {
            if (active_ && !CheckIfUnderUI(g.TouchLocation()))
                active_->OnPinch(g.DeltaScale());
        }));
        auto rotate = std::make_shared<RotateGesture>();
        subs_.Add(rotate->onRotate.Subscribe([this](const RotateGesture& g) {
            if (active_ && !CheckIfUnderUI(g.TouchLocation()))
                active_->OnRotate(g.DeltaRotation());
        }));
        gestures_.push_back(pinch);
        gestures_.push_back(rotate);
    }
    for (const auto& g : gestures_)
        inputSystem->gestures.Add(g);
}

// When the input system has gone first, there is nothing to unregister from and dropping the
// references is enough.
void MapEditorManager::RemoveGestures() {
    if (InputSystem* inputSystem = LiveInput()) {
        for (const auto& g : gestures_)
            inputSystem->gestures.Remove(*g);
    }
    gestures_.clear();
}

// Without a camera the screen point comes back unchanged, so callers get a usable value rather
// than an error.
Vec2 MapEditorManager::ScreenToWorld(Vec2 screen) const {
    Camera* cam = camera();
    return cam ? cam->ScreenToWorldPoint(screen).XY() : screen;
}

// An open dialog blocks the whole screen, not just the area it covers; otherwise the point itself
// decides. With no interface present the answer is false.
bool MapEditorManager::CheckIfUnderUI(Vec2 screenPoint) const {
    if (IsDialogOpen())
        return true;
    UiSystem* ui = UiSystem::Current();
    return ui && ui->IsOverInterface(screenPoint.x, screenPoint.y);
}

bool MapEditorManager::IsDialogOpen() const {
    if (ui::AccountPanel* account = ui::AccountPanel::Current();
        account && account->account.IsShown())
        return true;
    // panels_ is null until Awake has created it, and the test lets this be asked before then.
    return panels_ && panels_->IsDialogOpen();
}

// Leaving the selection tool empties its selection while active_ still names that tool; choosing
// the selection tool again keeps it. SelectProblem and Ctrl+A count on being able to switch first
// and then set a selection.
void MapEditorManager::SetActiveComponent(ComponentType c) {
    if (active_ && active_->componentType == ComponentType::Selection &&
        c != ComponentType::Selection) {
        if (auto* sel = GetController<SelectorController>())
            sel->SetSelection({});
    }
    // Stays null if no tool has the wanted type, and input meant for the active tool is then
    // dropped.
    active_ = nullptr;
    for (const auto& t : components_) {
        if (t->componentType == c) {
            active_ = t.get();
            break;
        }
    }
    // Runs after active_ is settled, so a tool that asks the manager during OnActivate sees the
    // new state. Tools that are not chosen are told as well, with false, even if they were
    // inactive before.
    for (const auto& t : components_)
        t->OnActivate(t->componentType == c);
    // Off in selection mode, where HandleKeys uses the arrow keys to nudge objects.
    core::InputManager::enableMovement = c != ComponentType::Selection;
    OnEditorModeChanged.Invoke(c);
    Log::Info(std::string("EDITOR MODE: ") + ComponentTypeName(c));
}

// The static flag is the state; the lighting system and the frames in the view are both set from
// it, so they cannot drift apart here.
void MapEditorManager::ToggleLight() {
    IsLightingEnabled = !IsLightingEnabled;
    if (LightingSystem* l = lighting_.Get())
        l->SetEnabled(IsLightingEnabled);
    view_->ShowFrames(IsLightingEnabled);
}

void MapEditorManager::ExitToMainMenu() {
    // The clean-up sits inside the guarded action: if the user declines, the recovery copy and the
    // play test state stay as they were.
    GuardUnsaved([this] {
        recovery_->Discard();
        PlayTestController::Cleanup();
        if (exitToMenu) {
            exitToMenu();
            return;
        }
        gameObject().application().scenes().LoadScene(core::Scenes::MENU_SCENE);
    });
}

void MapEditorManager::ResetObjectIDs() {
    panels_->Confirm("UI.MapEditor.ResetIDConfirm", [this] { mapManager_->ResetObjectIDs(); });
}

// The action may run during this call or later from the dialog, so it must not hold references to
// the caller's locals. No callback is given for declining, so the action is then simply dropped.
void MapEditorManager::GuardUnsaved(std::function<void()> action) {
    if (!mapManager_->history.IsDirty()) {
        action();
        return;
    }
    panels_->Confirm("ui.mapeditor.unsavedexit", std::move(action));
}

bool MapEditorManager::HasPlayerSpawner() const {
    return !mapManager_->document().playerSpawns.empty();
}

std::vector<mapdata::MapProblem> MapEditorManager::CheckMap() {
    std::vector<mapdata::MapProblem> problems = mapdata::CheckPlayable(
        mapManager_->document().ToWorld(), mapdata::PlayCatalogue::Installed());
    // The list is handed over even when it is empty, so the panels hear about a check without
    // findings too.
    panels_->ShowProblems(problems);
    if (problems.empty())
        panels_->toast().Show("The map check found no problems");
    return problems;
}

void MapEditorManager::SelectProblem(const mapdata::MapProblem& problem) {
    // A negative floor means the finding belongs to no particular floor, so there is nothing to
    // show.
    if (problem.floor < 0)
        return;
    const MapDocument& doc = mapManager_->document();
    ObjectUid found = 0;
    // Holds the smallest squared distance so far, which spares the square root: an object 3 across
    // and 4 up from the finding scores 25. With a known object ID just its carriers compete, so
    // the nearest wins among duplicates; a tie keeps the earlier one.
    float best = 1e30f;
    for (const EditorObject* o : doc.AllObjects()) {
        const mapdata::WorldObject& b = o->Base();
        if (problem.objectId >= 0 && b.id != problem.objectId)
            continue;
        const float dx = b.position.x - problem.position.x;
        const float dy = b.position.y - problem.position.y;
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            found = o->uid;
        }
    }
    const auto floors = mapManager_->floors();
    // The finding names a floor number, while SelectFloor takes a position in the sorted list.
    // With floors numbered 0, 2 and 5, floor 5 is at position 2.
    for (std::size_t i = 0; i < floors.size(); ++i) {
        if (floors[i]->record.index == problem.floor)
            mapManager_->SelectFloor(static_cast<int>(i));
    }
    if (found == 0)
        return;
    SetActiveComponent(ComponentType::Selection);
    if (auto* sel = GetController<SelectorController>())
        sel->SetSelection({found});
}

void MapEditorManager::TestMap() {
    playTest_->TestMap();
}

// The callback set by the scene's builder wins over the shared account panel; the toast is the
// last resort.
void MapEditorManager::ShowAccount() {
    if (showAccount)
        showAccount();
    else if (ui::AccountPanel* panel = ui::AccountPanel::Current())
        panel->account.ShowDialog();
    else
        panels_->toast().Show("The account panel is not available here");
}

void MapEditorManager::Undo() {
    // The selection is not touched here: the document change this causes runs the Prune subscribed
    // in Awake.
    mapManager_->Undo();
}

void MapEditorManager::Redo() {
    mapManager_->Redo();
}

void MapEditorManager::HandleKeys() {
    InputSystem* inputSystem = LiveInput();
    if (!inputSystem)
        return;
    const Input& in = inputSystem->input;
    // While a text field has the keyboard or a dialog is open, typed letters and Delete must not
    // edit the map behind it.
    if (in.IsKeyboardCapturedByInterface() || IsDialogOpen())
        return;
    const bool ctrl = Modifier(in, Key::LeftControl, Key::RightControl);
    const bool shift = Modifier(in, Key::LeftShift, Key::RightShift);
    auto* sel = GetController<SelectorController>();
    if (sel)
        sel->additive = shift;
    if (ctrl) {
        if (in.GetKeyDown(Key::Z))
            shift ? Redo() : Undo();
        if (in.GetKeyDown(Key::Y))
            Redo();
        if (in.GetKeyDown(Key::C))
            clipboard_->Copy();
        if (in.GetKeyDown(Key::X))
            clipboard_->Cut();
        if (in.GetKeyDown(Key::V))
            clipboard_->Paste();
        if (in.GetKeyDown(Key::D))
            clipboard_->Duplicate();
        if (in.GetKeyDown(Key::S))
            panels_->SaveCurrent();
        if (in.GetKeyDown(Key::A) && sel) {
            SetActiveComponent(ComponentType::Selection);
            std::vector<ObjectUid> all;
            // Reads the selected floor's own list and leaves out static objects such as the ground
            // tile, which DeleteObjects would skip as well.
            if (const EditorFloor* f = mapManager_->currentSelectedFloor()) {
                for (const EditorObject& o : f->objects) {
                    if (!o.Base().isStatic)
                        all.push_back(o.uid);
                }
            }
            sel->SetSelection(std::move(all));
        }
        // Ends the method for chords, so Ctrl with a plain shortcut key, such as Ctrl+L, does not
        // also trigger that shortcut.
        return;
    }
    if (in.GetKeyDown(Key::Escape)) {
        if (active_ && active_->componentType == ComponentType::Camera)
            return;
        SetActiveComponent(ComponentType::Camera);
    }
    if (in.GetKeyDown(Key::Alpha1))
        SetActiveComponent(ComponentType::Camera);
    if (in.GetKeyDown(Key::Alpha2))
        SetActiveComponent(ComponentType::Selection);
    if (in.GetKeyDown(Key::L))
        ToggleLight();
    if (in.GetKeyDown(Key::G)) {
        if (auto* p = GetController<PlacementController>())
            p->snapping = !p->snapping;
    }
    // The position may run off either end, since SelectFloor wraps: with three floors, PageUp from
    // 2 asks for 3 and gets 0, and PageDown from 0 asks for -1 and gets 2.
    if (in.GetKeyDown(Key::PageUp))
        mapManager_->SelectFloor(mapManager_->SelectedFloorPosition() + 1);
    if (in.GetKeyDown(Key::PageDown))
        mapManager_->SelectFloor(mapManager_->SelectedFloorPosition() - 1);
    // Editing keys need the selection tool to be active, so Delete or an arrow key does nothing to
    // objects in the other modes.
    if (sel && active_ == sel && !sel->Selection().empty()) {
        if (in.GetKeyDown(Key::Delete) || in.GetKeyDown(Key::Backspace))
            mapManager_->DeleteObjects(sel->Selection());
        if (in.GetKeyDown(Key::Q))
            sel->RotateSelection(-ROTATE_STEP);
        if (in.GetKeyDown(Key::E))
            sel->RotateSelection(ROTATE_STEP);
        if (in.GetKeyDown(Key::Left))
            sel->MoveSelection({-NUDGE, 0});
        if (in.GetKeyDown(Key::Right))
            sel->MoveSelection({NUDGE, 0});
        if (in.GetKeyDown(Key::Up))
            sel->MoveSelection({0, NUDGE});
        if (in.GetKeyDown(Key::Down))
            sel->MoveSelection({0, -NUDGE});
    }
}

void MapEditorManager::HandleMouse() {
    InputSystem* inputSystem = LiveInput();
    if (!inputSystem)
        return;
    const Input& in = inputSystem->input;
    const Vec2 mouse = in.MousePosition();
    const bool overUi = CheckIfUnderUI(mouse);
    // Right or middle drag scrolls the view in every mode.
    if (!overUi &&
        (in.GetMouseButton(MouseButton::Right) || in.GetMouseButton(MouseButton::Middle))) {
        const Vec2 d = in.MouseDelta();
        if (Camera* cam = camera()) {
            const float ppu = cam->LastView().PixelsPerUnit();
            // Guards the division below. At 25 pixels per unit, a drag of 50 pixels to the right
            // moves the camera by -2 units in x, so the map follows the pointer.
            if (ppu > 0 && (d.x != 0 || d.y != 0)) {
                if (auto* c = GetController<CameraController>())
                    c->MoveBy({-d.x / ppu, d.y / ppu});
            }
        }
    }
    if (!overUi) {
        // The placement tool hears about hovering in the other modes too, so it has to decide
        // itself whether to react.
        if (auto* p = GetController<PlacementController>())
            p->OnHover(ScreenToWorld(mouse));
    } else {
        // Drops the zoom input while the pointer is over the interface. This happens before the
        // tools are updated in the same frame, so scrolling a panel does not zoom the map.
        core::InputManager::zoomLevel = 0.0f;
    }
}

void MapEditorManager::SyncView() {
    view_->Sync(mapManager_->document(), mapManager_->catalogue);
    viewDirty_ = false;
}

// Input comes before the tools' own updates and the view last, so an edit made by a key, the mouse
// or a tool shows in the same frame. The recovery copy is written before input and holds the map
// as the last frame left it.
void MapEditorManager::Update() {
    const float dt = Time::Main().deltaTime;
    panels_->Update(dt);
    if (recovery_->Tick(dt, mapManager_->history.IsDirty()))
        recovery_->Write(mapManager_->document().ToWorld(), MapManager::mapFileName);
    HandleKeys();
    HandleMouse();
    for (const auto& c : components_)
        c->Update(dt);
    if (viewDirty_)
        SyncView();
}

void MapEditorManager::LateUpdate() {
    UiSystem* ui = UiSystem::Current();
    if (ui && ui->InFrame())
        panels_->Draw();
    // Drawing the panels can change the map after Update has already synced, so the flag is tested
    // once more.
    if (viewDirty_)
        SyncView();
}

}  // namespace hf::editor
