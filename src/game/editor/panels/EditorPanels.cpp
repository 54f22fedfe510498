/*
 * Builds the map editor's ImGui interface anew each frame and turns what the user does in it into
 * calls on the shared manager. Property widgets edit a copy of the selected record; the copy is
 * written back to the document, and Commit then hands the earlier records over so that the edit
 * becomes one undo step. The live* members carry an unfinished drag or text edit from frame to
 * frame. InitializeScreens must run before the floor, object, placement and overlay screens are
 * used, while the message, confirmation, menu and toast parts exist from construction.
 */
#include "game/editor/panels/EditorPanels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <imgui.h>

#include "engine/core/Strings.h"
#include "engine/render/Camera.h"
#include "engine/ui/UiSystem.h"

#include "game/editor/MapEditorManager.h"
#include "game/editor/MapManager.h"
#include "game/editor/MapView.h"
#include "game/editor/entities/EditorEntities.h"
#include "game/editor/files/MapFileManager.h"
#include "game/editor/panels/EditorDialogs.h"
#include "game/editor/selection/Selection.h"
#include "game/editor/tools/EditorTools.h"

namespace hf::editor {

namespace {

constexpr float TOP_BAR_HEIGHT = 44.0f;
// Width of the properties window at the right edge, and also the left margin that the map check
// window keeps clear on first use.
constexpr float SIDE_WIDTH = 250.0f;
constexpr ImGuiWindowFlags PANEL_FLAGS = ImGuiWindowFlags_NoCollapse;

// Two decimals give the before and after texts of an edit a common form: 1.5 becomes "1.50". A
// longer result is cut to the 31 characters that fit.
std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
    return text;
}

std::string Flag(bool b) {
    return b ? "on" : "off";
}

ImU32 Rgba(int r, int g, int b, int a) {
    return IM_COL32(r, g, b, a);
}

// ImGui edits a plain character buffer, so the string is copied in and copied back only when the
// widget reports a change. A null value is therefore shown as empty and stays null until the user
// types. The buffer holds 1023 bytes and a terminator, which bounds the text. The input is the
// last widget made here, so callers can go on to ask ImGui about its state.
bool EditString(const char* label, mapdata::NullableString& value, bool multiline = false) {
    std::string text = value.value_or("");
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    const bool changed =
        multiline ? ImGui::InputTextMultiline(label, buffer, sizeof buffer, ImVec2(-1, 80))
                  : ImGui::InputText(label, buffer, sizeof buffer);
    if (changed)
        value = std::string(buffer);
    return changed;
}

}  // namespace

// Members are built in the order of the class declaration, not of this list: confirm_ and
// fileList_ have to stay declared before menu_, which is given both. The manager's file and map
// managers are fetched here, so they must already exist.
EditorPanels::EditorPanels(MapEditorManager& manager)
    : manager_(manager),
      fileList_(manager.mapFileManager().EditorFolder(), confirm_),
      mapInfo_(manager.mapManager()),
      menu_(manager, fileList_, confirm_) {
    confirm_.lookup = [](const std::string& key) -> std::optional<std::string> {
        return EditorText(key);
    };
    // The callback holds `this`, so the panels must stay at the same address for as long as the
    // menu can call it.
    menu_.toast = [this](const std::string& text) { toast_.Show(text); };
}

// Counts only the boxes that ask for an answer or a choice. The map info, floors, objects,
// properties and map check windows may be open while this returns false.
bool EditorPanels::IsDialogOpen() const {
    return dialog_.IsOpen() || confirm_.IsShown() || fileList_.IsShown() || menu_.IsShown();
}

// The callback is parked in messageOk_ instead of in the box's own closure, so that AnswerDialog
// can run it too. Showing a second message before the first is answered replaces the waiting
// callback.
void EditorPanels::ShowMessage(const std::string& text, std::function<void()> onOk) {
    messageOk_ = std::move(onOk);
    dialog_.Show(text, [this] {
        // Taken out and cleared before it runs: the callback may call ShowMessage itself, and
        // clearing afterwards would wipe the callback of that new message.
        auto next = std::move(messageOk_);
        messageOk_ = nullptr;
        if (next)
            next();
    });
}

// A question goes before a message, in the same order as AnswerDialog, so the text returned
// belongs to the box that an answer would reach.
std::string EditorPanels::DialogText() const {
    if (confirm_.IsShown())
        return confirm_.Text();
    return dialog_.IsOpen() ? dialog_.Message() : std::string();
}

// Gives one answer to one box: with a question and a message both open, the question takes it and
// the message stays. With neither open nothing happens.
void EditorPanels::AnswerDialog(bool ok) {
    if (confirm_.IsShown()) {
        confirm_.Answer(ok);
        return;
    }
    if (!dialog_.IsOpen())
        return;
    // The message has only OK: either answer closes it and goes on.
    auto next = std::move(messageOk_);
    // Clearing and hiding come before the callback, so a message opened by the callback is not
    // closed by this same answer.
    messageOk_ = nullptr;
    dialog_.Hide();
    if (next)
        next();
}

void EditorPanels::Confirm(const std::string& msgID, std::function<void()> onOk,
                           std::function<void()> onCancel) {
    confirm_.Show(msgID, std::move(onOk), std::move(onCancel));
}

void EditorPanels::SaveCurrent() {
    menu_.OnSave();
}

// The placement panel is given the object list, so the list has to be created first. The accessors
// for these four screens dereference their pointers and may be called only after this. The floors
// and objects windows start open.
void EditorPanels::InitializeScreens() {
    floorDialog_ = std::make_unique<FloorDialog>(manager_);
    objectList_ = std::make_unique<ObjectListDialog>(manager_);
    placementPanel_ = std::make_unique<ObjectPlacementPanel>(manager_, *objectList_);
    overlay_ = std::make_unique<OverlayScreen>(manager_);
    floorDialog_->ShowDialog();
    objectList_->ShowDialog();
}

void EditorPanels::Update(float deltaSeconds) {
    toast_.Update(deltaSeconds);
    mapInfo_.Update(deltaSeconds);
    // Updates may arrive before InitializeScreens, when there is no floors panel yet.
    if (floorDialog_)
        floorDialog_->Update(deltaSeconds);
}

// Replaces the earlier findings as a whole, and an empty list closes the window. Closing the
// window by hand clears only showProblems_, so Problems() still returns the last findings.
void EditorPanels::ShowProblems(std::vector<mapdata::MapProblem> problems) {
    problems_ = std::move(problems);
    showProblems_ = !problems_.empty();
}

void EditorPanels::Draw() {
    DrawGizmos();
    DrawTopBar();
    // The four screens are created together, so testing one pointer stands for all of them.
    if (objectList_) {
        floorDialog_->Draw();
        objectList_->Draw();
        placementPanel_->Draw();
        overlay_->Draw();
    }
    if (showProperties_)
        DrawProperties();
    if (showProblems_)
        DrawProblems();
    mapInfo_.Draw();
    menu_.Draw();
    fileList_.Draw();
    confirm_.Draw();
    dialog_.Draw();
    toast_.Draw();
}

void EditorPanels::DrawProblems() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Only a starting place, since the user may move the window. Its top is 190 above the bottom
    // of the viewport and its height is 150, which leaves a gap of 40 below it.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + SIDE_WIDTH + 12, vp->Pos.y + vp->Size.y - 190),
                            ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(480, 150), ImGuiCond_FirstUseEver);
    ImGui::Begin("Map check", &showProblems_, PANEL_FLAGS);
    for (std::size_t i = 0; i < problems_.size(); ++i) {
        const mapdata::MapProblem& p = problems_[i];
        // Two findings can have the same message, and ImGui tells widgets apart by label; the
        // index keeps their rows distinct. Each PushID needs its PopID before the window ends.
        ImGui::PushID(static_cast<int>(i));
        ImGui::TextColored(
            p.blocking ? ImVec4(0.95f, 0.4f, 0.35f, 1) : ImVec4(0.95f, 0.8f, 0.4f, 1), "%s",
            p.blocking ? "Problem" : "Warning");
        ImGui::SameLine();
        if (ImGui::Selectable(p.message.c_str()))
            manager_.SelectProblem(p);
        ImGui::PopID();
    }
    ImGui::End();
}

// Position and size are set without a condition, so the bar follows the viewport on every frame.
// NoBringToFrontOnFocus keeps a click on the bar from raising it over other windows.
void EditorPanels::DrawTopBar() {
    MapManager& maps = manager_.mapManager();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(ImVec2(vp->Size.x, TOP_BAR_HEIGHT));
    ImGui::Begin("##editor_top", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    // With no active tool the bar reads as camera mode. The button of the current mode gets false
    // as its last argument, as Undo and Redo do when there is nothing to step to.
    const ComponentType mode = manager_.activeComponent()
                                   ? manager_.activeComponent()->componentType
                                   : ComponentType::Camera;
    if (ui::Button("Camera", ImVec2(0, 0), mode != ComponentType::Camera))
        manager_.SetActiveComponent(ComponentType::Camera);
    ImGui::SameLine();
    if (ui::Button("Select", ImVec2(0, 0), mode != ComponentType::Selection))
        manager_.SetActiveComponent(ComponentType::Selection);
    ImGui::SameLine();
    ImGui::TextDisabled("|");
    ImGui::SameLine();
    if (ui::Button("Undo", ImVec2(0, 0), maps.history.CanUndo()))
        manager_.Undo();
    // IsItemHovered speaks of the widget made last, so this must directly follow the button. The
    // history is asked again because the click handled just above may have used up the last step,
    // and then there is no name to show.
    if (ImGui::IsItemHovered() && maps.history.CanUndo())
        ImGui::SetTooltip("Undo %s (Ctrl+Z)", maps.history.UndoName().c_str());
    ImGui::SameLine();
    if (ui::Button("Redo", ImVec2(0, 0), maps.history.CanRedo()))
        manager_.Redo();
    if (ImGui::IsItemHovered() && maps.history.CanRedo())
        ImGui::SetTooltip("Redo %s (Ctrl+Y)", maps.history.RedoName().c_str());
    ImGui::SameLine();
    ImGui::TextDisabled("|");
    ImGui::SameLine();
    if (ui::Button("Menu"))
        menu_.ShowDialog();
    ImGui::SameLine();
    if (ui::Button("Save"))
        menu_.OnSave();
    ImGui::SameLine();
    if (ui::Button("Map info")) {
        if (mapInfo_.IsShown())
            mapInfo_.HideDialog();
        else
            mapInfo_.ShowDialog();
    }
    ImGui::SameLine();
    if (ui::Button("Objects"))
        objectList_->ShowDialog();
    ImGui::SameLine();
    if (ui::Button("Check"))
        manager_.CheckMap();
    ImGui::SameLine();
    if (ui::Button("Play"))
        manager_.TestMap();
    ImGui::SameLine();
    ImGui::TextDisabled("|");
    ImGui::SameLine();
    // A copy: the toggle flips just this local value, and ToggleLight makes the real switch. The
    // next frame reads the state afresh.
    bool lighting = MapEditorManager::IsLightingEnabled;
    if (ui::Toggle("Lighting", &lighting))
        manager_.ToggleLight();
    ImGui::SameLine();
    // Snapping belongs to the placement tool, and the toggle writes straight into its field.
    // Without that tool neither the toggle nor its spacing is drawn.
    if (auto* p = manager_.GetController<PlacementController>()) {
        ui::Toggle("Snap", &p->snapping);
        ImGui::SameLine();
    }
    if (ui::Button("Reset IDs"))
        manager_.ResetObjectIDs();
    ImGui::SameLine();
    if (ui::Button("Exit"))
        manager_.ExitToMainMenu();
    ImGui::SameLine();
    // A map without a file name shows the translated "untitled" text. The asterisk behind the
    // brackets follows the history's dirty state.
    const std::string file = MapManager::mapFileName.empty() ? EditorText("ui.mapeditor.untitled")
                                                             : MapManager::mapFileName;
    ImGui::TextDisabled("[%s]%s  %s", file.c_str(), maps.history.IsDirty() ? " *" : "",
                        ComponentTypeName(mode));
    ImGui::End();
}

// `records` are the objects as they were before the edit; the callers have already written the new
// values to the document. An angle dragged from 0 to 90 gives the step name "Edit angle" and the
// line "angle: 0.00 -> 90.00".
void EditorPanels::Commit(const std::string& field, const std::string& before,
                          const std::string& after, const std::vector<EditorObject>& records) {
    manager_.mapManager().CommitLiveEdit("Edit " + field, records);
    lastEdit_ = field + ": " + before + " -> " + after;
}

// Has three outcomes: a hint when nothing is selected, a few shared fields for several objects,
// and the full set for one. Widgets change copies of the records, and `track` or `instant` puts
// those copies into the document. Each early return must call ImGui::End first, because Begin has
// already opened the window.
void EditorPanels::DrawProperties() {
    MapManager& maps = manager_.mapManager();
    MapDocument& doc = maps.document();
    auto* sel = manager_.GetController<SelectorController>();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(vp->Pos.x + vp->Size.x - SIDE_WIDTH - 4, vp->Pos.y + vp->Size.y * 0.45f),
        ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(SIDE_WIDTH, vp->Size.y * 0.5f), ImGuiCond_FirstUseEver);
    ImGui::Begin("Properties", &showProperties_, PANEL_FLAGS);
    std::vector<EditorObject*> selected;
    if (sel) {
        for (ObjectUid u : sel->Selection()) {
            // A selected uid that the document no longer holds is skipped, so the counts and edits
            // below cover existing records only.
            if (EditorObject* o = doc.Find(u))
                selected.push_back(o);
        }
    }
    if (selected.empty()) {
        ImGui::TextDisabled("Nothing selected");
        ImGui::TextDisabled("Select mode: click an object,");
        ImGui::TextDisabled("Shift+click adds, drag draws a box.");
        if (!lastEdit_.empty())
            ImGui::TextDisabled("Last edit: %s", lastEdit_.c_str());
        ImGui::End();
        return;
    }
    // One widget interaction is one undo step: the records are taken when the widget is first
    // touched and the step is kept when it is let go.
    auto track = [&](const std::string& field, const std::string& beforeText, bool changed,
                     const std::string& afterText, const std::vector<EditorObject>& edited) {
        // These queries refer to the last widget made, so `track` must be called right after its
        // widget and on every frame, changed or not; otherwise the press or the release is missed.
        // The snapshot precedes the Replace calls below because a slider can change its value on
        // the very frame it is pressed.
        if (ImGui::IsItemActivated()) {
            liveBefore_.clear();
            for (EditorObject* o : selected)
                liveBefore_.push_back(*o);
            liveField_ = field;
            liveBeforeText_ = beforeText;
        }
        if (changed) {
            // The document is updated on each changed frame, so the map follows the drag. Limits
            // are applied to a copy according to the object's kind before it is stored.
            for (const EditorObject& e : edited) {
                EditorObject clamped = e;
                ClampValues(clamped, KindOf(clamped, maps.catalogue));
                doc.Replace(clamped);
            }
            liveAfterText_ = afterText;
            // Listeners are told during the drag as well, not just when the undo step is made.
            maps.onDocumentChanged.Invoke();
            if (liveBefore_.empty() || liveField_ != field) {
                // A widget changed without being activated first (a checkbox click).
                liveBefore_.clear();
                liveField_ = field;
                liveBeforeText_ = beforeText;
            }
        }
        // Ends the interaction on release, or at once when a change leaves the widget inactive.
        // Dragging an angle from 0 to 90 stores copies and "0.00" on the press, moves the document
        // and sets "90.00" while dragging, and calls Commit once here. The field comparison keeps
        // one widget from committing a snapshot taken for another.
        if (ImGui::IsItemDeactivated() || (changed && !ImGui::IsItemActive())) {
            if (!liveBefore_.empty() && liveField_ == field) {
                std::vector<EditorObject> before = liveBefore_;
                if (before.empty() && changed) {
                    for (const EditorObject& e : edited)
                        before.push_back(e);
                }
                Commit(field, liveBeforeText_, liveAfterText_.empty() ? afterText : liveAfterText_,
                       before);
            }
            liveBefore_.clear();
            liveField_.clear();
            liveAfterText_.clear();
        }
    };
    // Checkbox and combo edits happen in one frame: their before-state is the current record.
    auto instant = [&](const std::string& field, const std::string& beforeText, bool changed,
                       const std::string& afterText, const std::vector<EditorObject>& edited) {
        if (!changed)
            return;
        // `selected` points at the document's records, so they must be copied before Replace
        // writes the new values.
        std::vector<EditorObject> before;
        before.reserve(selected.size());
        for (EditorObject* o : selected)
            before.push_back(*o);
        for (const EditorObject& e : edited)
            doc.Replace(e);
        Commit(field, beforeText, afterText, before);
    };

    if (selected.size() > 1) {
        ImGui::Text("%d objects selected", static_cast<int>(selected.size()));
        // The field starts from the first object's angle, and the result is given to the others as
        // an absolute value, not as an offset. With objects at 10 and 50, a change to 11 puts both
        // at 11. Fixed objects pass through with their angle unchanged.
        float angle = selected.front()->Base().angle;
        const std::string beforeAngle = Num(angle);
        const bool changed = ImGui::DragFloat("Angle (all)", &angle, 1.0f);
        std::vector<EditorObject> edited;
        for (EditorObject* o : selected) {
            EditorObject e = *o;
            if (!e.Base().isStatic)
                e.Base().angle = angle;
            edited.push_back(std::move(e));
        }
        track("angle", beforeAngle, changed, Num(angle), edited);
        // A shared box is ticked only if every entity in the selection has the flag, so a click on
        // a mixed selection turns it on for all. Records that are not entities do not count, and a
        // selection without entities shows both boxes ticked.
        bool canInteract = true;
        bool shadows = true;
        for (EditorObject* o : selected) {
            if (const mapdata::Entity* e = o->AsEntity()) {
                canInteract = canInteract && e->canInteract;
                shadows = shadows && e->castShadows;
            }
        }
        // Checkbox overwrites the variable, so the value shown before the click is kept for the
        // edit's text.
        const bool ci = canInteract;
        if (ImGui::Checkbox("Can interact (all)", &canInteract)) {
            std::vector<EditorObject> ed;
            for (EditorObject* o : selected) {
                EditorObject e = *o;
                if (mapdata::Entity* en = e.AsEntity())
                    en->canInteract = canInteract;
                ed.push_back(std::move(e));
            }
            instant("canInteract", Flag(ci), true, Flag(canInteract), ed);
        }
        const bool sh = shadows;
        if (ImGui::Checkbox("Cast shadows (all)", &shadows)) {
            std::vector<EditorObject> ed;
            for (EditorObject* o : selected) {
                EditorObject e = *o;
                if (mapdata::Entity* en = e.AsEntity())
                    en->castShadows = shadows;
                ed.push_back(std::move(e));
            }
            instant("castShadows", Flag(sh), true, Flag(shadows), ed);
        }
        DrawSelectionActions(true);
        ImGui::End();
        return;
    }

    // Everything below edits this copy; `base`, `e` and `data` all refer into it. The document's
    // record stays as it was until `track` or `instant` stores the copy, which is what lets them
    // take the earlier state from the document.
    EditorObject edited = *selected.front();
    const EntityKind kind = KindOf(edited, maps.catalogue);
    mapdata::WorldObject& base = edited.Base();
    ImGui::Text("%s", PropertiesTitle(edited, maps.catalogue).c_str());
    ImGui::TextDisabled("%s, ID %d", EntityKindName(kind), base.id);
    const bool fixed = base.isStatic;
    // A fixed object cannot be moved or turned here. The "Fixed" checkbox lies outside the
    // disabled part, so it can still be cleared, and the fields open up on the next frame.
    ImGui::BeginDisabled(fixed);
    float pos[2] = {base.position.x, base.position.y};
    const std::string beforePos = Num(pos[0]) + ", " + Num(pos[1]);
    bool changed = ImGui::DragFloat2("Position", pos, 0.05f);
    if (changed) {
        base.position.x = pos[0];
        base.position.y = pos[1];
    }
    track("position", beforePos, changed, Num(pos[0]) + ", " + Num(pos[1]), {edited});
    float angle = base.angle;
    const std::string beforeAngle = Num(angle);
    changed = ImGui::DragFloat("Angle", &angle, 1.0f);
    if (changed)
        base.angle = angle;
    track("angle", beforeAngle, changed, Num(angle), {edited});
    ImGui::EndDisabled();

    if (mapdata::Entity* e = edited.AsEntity()) {
        bool b = e->castShadows;
        if (ImGui::Checkbox("Cast shadows", &b)) {
            e->castShadows = b;
            // The checkbox has already flipped `b`, so its opposite is the earlier value. The
            // other single-object checkboxes below do the same.
            instant("castShadows", Flag(!b), true, Flag(b), {edited});
        }
        b = e->canInteract;
        if (ImGui::Checkbox("Can interact", &b)) {
            e->canInteract = b;
            instant("canInteract", Flag(!b), true, Flag(b), {edited});
        }
        b = e->isStatic;
        if (ImGui::Checkbox("Fixed", &b)) {
            e->isStatic = b;
            instant("isStatic", Flag(!b), true, Flag(b), {edited});
        }
        if (kind == EntityKind::FloorTile) {
            float size[2] = {e->scale.x, e->scale.y};
            const std::string before = Num(size[0]) + " x " + Num(size[1]);
            changed = ImGui::DragFloat2("Size", size, 0.1f, 0.1f, 80.0f);
            // The drag range does not bind a value typed with Ctrl+click, so the lower bound is
            // applied again: a typed 0 becomes 0.1. The third component of a tile's scale is
            // written as 0.
            if (changed)
                e->scale = {std::max(0.1f, size[0]), std::max(0.1f, size[1]), 0};
            track("size", before, changed, Num(size[0]) + " x " + Num(size[1]), {edited});
            const std::string current = e->resID.value_or("");
            if (ImGui::BeginCombo("Sprite", current.c_str())) {
                for (const std::string& s : maps.catalogue.propsList.tileSprites) {
                    if (ImGui::Selectable(s.c_str(), s == current)) {
                        e->resID = s;
                        instant("sprite", current, true, s, {edited});
                    }
                }
                ImGui::EndCombo();
            }
        }
        if (kind == EntityKind::Decal) {
            // A decal is scaled evenly: one number is read for the slider and written to all three
            // components.
            float s = DecalScale(*e);
            const std::string before = Num(s);
            changed = ImGui::SliderFloat("Scale", &s, EntityLimits::DECAL_SCALE_MIN,
                                         EntityLimits::DECAL_SCALE_MAX);
            if (changed)
                e->scale = {s, s, s};
            track("scale", before, changed, Num(s), {edited});
        }
        // With no object data each dynamic_cast below gives null, and no type-specific fields are
        // drawn. The widgets write through this pointer, so copying a record must copy its data
        // too; a shared object would change the document before its earlier state was taken.
        mapdata::ObjectData* data = e->objectData.get();
        if (auto* light = dynamic_cast<mapdata::LightData*>(data)) {
            float c[4] = {light->lightColor.r, light->lightColor.g, light->lightColor.b,
                          light->lightColor.a};
            changed = ImGui::ColorEdit4("Colour", c);
            if (changed)
                light->lightColor = {c[0], c[1], c[2], c[3]};
            // The colour has no text form here, so both texts are empty and the last edit line
            // names just the field.
            track("lightColor", "", changed, "", {edited});
            float size = light->lightSize;
            const std::string before = Num(size);
            changed = ImGui::SliderFloat("Light size", &size, mapdata::LightData::RADIUS_MIN,
                                         mapdata::LightData::RADIUS_MAX);
            if (changed)
                light->lightSize = size;
            track("lightSize", before, changed, Num(size), {edited});
            // The behaviour is reduced to a yes or no: any value other than Flickering shows as
            // unticked, and clearing the box stores Normal.
            bool flicker =
                light->lightBehaviorType == mapdata::LightData::LightBehaviorType::Flickering;
            if (ImGui::Checkbox("Flickering", &flicker)) {
                light->lightBehaviorType = flicker
                                               ? mapdata::LightData::LightBehaviorType::Flickering
                                               : mapdata::LightData::LightBehaviorType::Normal;
                instant("lightBehaviorType", Flag(!flicker), true, Flag(flicker), {edited});
            }
            bool shadows = light->castShadows;
            if (ImGui::Checkbox("Light casts shadows", &shadows)) {
                light->castShadows = shadows;
                // The longer field name keeps this edit apart from the entity's own castShadows in
                // the undo name and the last edit line.
                instant("light castShadows", Flag(!shadows), true, Flag(shadows), {edited});
            }
            const std::string current = light->lightSpriteID.value_or("");
            if (ImGui::BeginCombo("Light sprite", current.c_str())) {
                for (const std::string& s : maps.catalogue.propsList.lightSprites) {
                    // Compared without regard to case, so an ID written differently in the map
                    // still marks its entry. The tile and enemy lists need an exact match.
                    if (ImGui::Selectable(s.c_str(), EqualsIgnoreCase(s, current))) {
                        light->lightSpriteID = s;
                        instant("lightSpriteID", current, true, s, {edited});
                    }
                }
                ImGui::EndCombo();
            }
        }
        // This helper and the two after it take a reference to a field inside `edited`. The new
        // value is written there first, and the copy passed to `track` then carries it; a
        // reference to anything outside `edited` would be lost.
        auto sizeField = [&](mapdata::Vector2& size) {
            float v[2] = {size.x, size.y};
            const std::string before = Num(v[0]) + " x " + Num(v[1]);
            const bool ch = ImGui::DragFloat2("Zone size", v, 0.1f, EntityLimits::ZONE_SIZE_MIN,
                                              EntityLimits::ZONE_SIZE_MAX);
            if (ch)
                size = {v[0], v[1]};
            track("size", before, ch, Num(v[0]) + " x " + Num(v[1]), {edited});
        };
        // The label also serves as the field name, so "Target ID" leads to an undo step called
        // "Edit Target ID".
        auto targetField = [&](const char* label, int& target) {
            int t = target;
            const std::string before = std::to_string(t);
            const bool ch = ImGui::InputInt(label, &t);
            if (ch)
                target = t;
            track(label, before, ch, std::to_string(t), {edited});
        };
        auto textField = [&](const char* label, mapdata::NullableString& s, bool multi = false) {
            const std::string before = s.value_or("");
            const bool ch = EditString(label, s, multi);
            track(label, before, ch, s.value_or(""), {edited});
        };
        if (auto* amb = dynamic_cast<mapdata::AmbientData*>(data)) {
            textField("Ambient", amb->ambientName);
            sizeField(amb->size);
        }
        if (auto* trig = dynamic_cast<mapdata::TriggerData*>(data)) {
            bool once = trig->oneTime;
            if (ImGui::Checkbox("One time", &once)) {
                trig->oneTime = once;
                instant("oneTime", Flag(!once), true, Flag(once), {edited});
            }
            // Gives the two target fields something to edit. It is created in the copy, so merely
            // looking at a trigger does not change the document.
            if (!trig->remoteData)
                trig->remoteData = mapdata::RemoteData{};
            targetField("Target ID", trig->remoteData->targetID);
            textField("Target action", trig->remoteData->targetAction);
            sizeField(trig->size);
        }
        if (auto* remote = dynamic_cast<mapdata::RemoteData*>(data)) {
            targetField("Target ID", remote->targetID);
            textField("Target action", remote->targetAction);
        }
        if (auto* vent = dynamic_cast<mapdata::VentData*>(data))
            targetField("Target vent ID", vent->targetID);
        if (auto* door = dynamic_cast<mapdata::DoorData*>(data)) {
            textField("Key name", door->keyName);
            textField("Key ID", door->keyID);
        }
        if (auto* key = dynamic_cast<mapdata::KeyData*>(data))
            textField("Key ID", key->keyID);
        if (auto* note = dynamic_cast<mapdata::NoteData*>(data))
            textField("Text", note->content, true);
        if (auto* group = dynamic_cast<mapdata::InteractGroupData*>(data)) {
            ImGui::TextDisabled("Actions (object ID, action)");
            for (std::size_t i = 0; i < group->actions.size(); ++i) {
                // The rows all use the labels "##id", "##action" and "x"; the index in the ID
                // stack is what separates them.
                ImGui::PushID(static_cast<int>(i));
                ImGui::SetNextItemWidth(70);
                targetField("##id", group->actions[i].id);
                ImGui::SameLine();
                ImGui::SetNextItemWidth(100);
                textField("##action", group->actions[i].actionName);
                ImGui::SameLine();
                if (ui::Button("x")) {
                    // Taken from the document, which still has the action; `edited` is about to
                    // lose it.
                    const EditorObject before = *selected.front();
                    group->actions.erase(group->actions.begin() + static_cast<std::ptrdiff_t>(i));
                    doc.Replace(edited);
                    // The list is already shorter, so adding 1 restores the earlier count:
                    // removing one of three actions reads "3 -> 2".
                    Commit("actions", std::to_string(group->actions.size() + 1),
                           std::to_string(group->actions.size()), {before});
                    // The break skips the PopID at the end of the loop, so the ID is popped here.
                    // The loop stops because the erase has shifted the remaining rows; they are
                    // drawn again on the next frame.
                    ImGui::PopID();
                    break;
                }
                ImGui::PopID();
            }
            if (ui::Button("Add action")) {
                const EditorObject before = *selected.front();
                group->actions.push_back({-1, ""});
                doc.Replace(edited);
                // Here the list has already grown, so the earlier count is one less: adding to two
                // actions reads "2 -> 3".
                Commit("actions", std::to_string(group->actions.size() - 1),
                       std::to_string(group->actions.size()), {before});
            }
        }
    }
    if (auto* es = std::get_if<mapdata::EnemySpawnPoint>(&edited.record)) {
        const std::string current = es->enemyType.value_or("");
        if (ImGui::BeginCombo("Enemy", current.c_str())) {
            for (const std::string& s : maps.catalogue.propsList.enemyTemplateList) {
                if (ImGui::Selectable(s.c_str(), s == current)) {
                    es->enemyType = s;
                    instant("enemyType", current, true, s, {edited});
                }
            }
            ImGui::EndCombo();
        }
        // Indexed by the numeric value of SpawnType, so the order must match the enum and a stored
        // value must lie between 0 and 4. A new type needs an entry here and a higher count in the
        // Combo call.
        static const char* const spawnTypes[] = {"On start", "On first generator",
                                                 "On objective complete", "None", "Versus mode"};
        int type = static_cast<int>(es->spawnType);
        const int beforeType = type;
        if (ImGui::Combo("Spawn", &type, spawnTypes, 5)) {
            es->spawnType = static_cast<mapdata::EnemySpawnPoint::SpawnType>(type);
            instant("spawnType", spawnTypes[beforeType], true, spawnTypes[type], {edited});
        }
        ImGui::TextDisabled("Floor %d", es->floor);
    }
    if (const auto* ps = std::get_if<mapdata::PlayerSpawnPoint>(&edited.record))
        ImGui::TextDisabled("Survivor spawn, floor %d", ps->floor);

    DrawSelectionActions(!fixed);
    ImGui::End();
}

// The buttons act on the whole current selection through the clipboard and the map manager, not on
// the copy being edited. A single fixed object gets no buttons, just the line of the last edit.
void EditorPanels::DrawSelectionActions(bool editable) {
    if (editable) {
        if (ui::Button("Copy"))
            manager_.clipboard().Copy();
        ImGui::SameLine();
        if (ui::Button("Duplicate"))
            manager_.clipboard().Duplicate();
        ImGui::SameLine();
        if (ui::Button("Delete")) {
            if (auto* sel = manager_.GetController<SelectorController>())
                manager_.mapManager().DeleteObjects(sel->Selection());
        }
    }
    if (!lastEdit_.empty())
        ImGui::TextDisabled("Last edit: %s", lastEdit_.c_str());
}

// Draws into ImGui's background list, so the marks lie behind the editor's windows. World
// positions go through the camera's last view, while line widths, circles and text offsets are in
// screen units and keep their size at any zoom. Without a camera nothing is drawn.
void EditorPanels::DrawGizmos() {
    Camera* cam = manager_.camera();
    if (!cam)
        return;
    MapManager& maps = manager_.mapManager();
    ImDrawList* draw = ImGui::GetBackgroundDrawList();
    const CameraView& view = cam->LastView();
    auto toScreen = [&](Vec2 w) {
        const Vec2 s = view.WorldToScreen(w);
        return ImVec2(s.x, s.y);
    };
    auto rect = [&](Rect r, ImU32 colour, float thickness) {
        // World y grows upwards and screen y downwards, so the corner at y + h becomes the upper
        // one on screen. Sorting the coordinates gives AddRect its smaller corner first in any
        // case.
        const ImVec2 a = toScreen({r.x, r.y + r.h});
        const ImVec2 b = toScreen({r.x + r.w, r.y});
        draw->AddRect(ImVec2(std::min(a.x, b.x), std::min(a.y, b.y)),
                      ImVec2(std::max(a.x, b.x), std::max(a.y, b.y)), colour, 0.0f, 0, thickness);
    };
    // Floor outlines and numbers; the selected floor is brighter.
    for (const EditorFloor* f : maps.floors()) {
        // A floor's position is its centre. One 20 wide at x = 5 has a half width of 10 and runs
        // from -5 to 15.
        const float hw = static_cast<float>(f->record.width) * 0.5f;
        const float hh = static_cast<float>(f->record.height) * 0.5f;
        const Rect r{f->record.position.x - hw, f->record.position.y - hh, 2 * hw, 2 * hh};
        const bool current = f == maps.currentSelectedFloor();
        rect(r, current ? Rgba(240, 200, 90, 200) : Rgba(120, 120, 140, 120),
             current ? 2.0f : 1.0f);
        const ImVec2 label = toScreen({r.x, r.y + r.h});
        char text[48];
        std::snprintf(text, sizeof text, "Floor %d%s", f->record.index,
                      f->record.hiddenFloor ? " (hidden)" : "");
        draw->AddText(ImVec2(label.x, label.y - 18), Rgba(230, 230, 230, 220), text);
    }
    // Zones of triggers and ambient areas (editor only).
    for (const EditorObject* o : maps.document().AllObjects()) {
        const mapdata::Entity* e = o->AsEntity();
        // Only entities with trigger or ambient data have a zone to outline; the others are passed
        // over here or in the final else.
        if (!e || !e->objectData)
            continue;
        mapdata::Vector2 size{};
        ImU32 colour = 0;
        if (const auto* t = e->objectData.As<mapdata::TriggerData>()) {
            size = t->size;
            colour = Rgba(90, 220, 120, 160);
        } else if (const auto* a = e->objectData.As<mapdata::AmbientData>()) {
            size = a->size;
            colour = Rgba(90, 160, 240, 160);
        } else {
            continue;
        }
        rect({e->position.x - size.x * 0.5f, e->position.y - size.y * 0.5f, size.x, size.y}, colour,
             1.0f);
    }
    // Spawn points: green for survivors, red for enemies, with their facing.
    for (const auto* list : {&maps.document().playerSpawns, &maps.document().enemySpawns}) {
        // Both lists have the same type, so the address tells which one is being drawn.
        const bool enemy = list == &maps.document().enemySpawns;
        for (const EditorObject& o : *list) {
            const auto& p = o.Base().position;
            const ImVec2 c = toScreen({p.x, p.y});
            const ImU32 colour = enemy ? Rgba(230, 70, 60, 230) : Rgba(80, 220, 110, 230);
            draw->AddCircle(c, 9.0f, colour, 0, 2.0f);
            // The angle is in degrees, counted anticlockwise from the right. The sine is
            // subtracted because screen y grows downwards: at 90 the line ends 14 above the
            // centre.
            const float a = o.Base().angle * 3.14159265f / 180.0f;
            draw->AddLine(c, ImVec2(c.x + 14.0f * std::cos(a), c.y - 14.0f * std::sin(a)), colour,
                          2.0f);
            draw->AddText(ImVec2(c.x + 10, c.y - 18), colour, enemy ? "Enemy" : "Survivor");
        }
    }
    // Drawn after the floors, zones and spawn points, so the selection's outlines lie on top of
    // them.
    if (auto* sel = manager_.GetController<SelectorController>()) {
        for (ObjectUid u : sel->Selection())
            rect(manager_.view().BoundsOf(u), Rgba(255, 210, 60, 255), 2.0f);
        if (auto box = sel->SelectionBox()) {
            const Rect r = Rect::FromMinMax(box->first, box->second);
            rect(r, Rgba(120, 200, 255, 255), 1.0f);
        }
    }
    if (auto* p = manager_.GetController<PlacementController>()) {
        if (p->IsIndicatorShown()) {
            // The cross reaches 14 from the centre and the circle 10, so the arms stick out by 4
            // on each side.
            const ImVec2 c = toScreen(p->indicatorPosition());
            draw->AddCircle(c, 10.0f, Rgba(255, 255, 255, 200), 0, 2.0f);
            draw->AddLine(ImVec2(c.x - 14, c.y), ImVec2(c.x + 14, c.y), Rgba(255, 255, 255, 200));
            draw->AddLine(ImVec2(c.x, c.y - 14), ImVec2(c.x, c.y + 14), Rgba(255, 255, 255, 200));
        }
    }
}

}  // namespace hf::editor
