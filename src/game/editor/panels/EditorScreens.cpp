/*
 * Draws the map editor's floor window, object list, placement bar and overlay with ImGui, and
 * turns their buttons into calls on the map manager, the clipboard and the tool controllers. The
 * floor window and the overlay keep their texts in members that event handlers refresh, and
 * drawing reads those members each frame. Picking an object hides the list and starts placement;
 * cancelling there returns to the camera and shows the list again. Controllers are looked up at
 * the moment of use and may be absent, in which case the step that needs them is skipped.
 */
#include "game/editor/panels/EditorScreens.h"

#include <algorithm>
#include <cstdio>

#include <imgui.h>

#include "engine/core/Strings.h"
#include "engine/ui/Widgets.h"

#include "game/editor/MapEditorManager.h"
#include "game/editor/MapManager.h"
#include "game/editor/entities/EditorEntities.h"
#include "game/editor/files/MapFileManager.h"
#include "game/editor/panels/EditorDialogs.h"
#include "game/editor/selection/Selection.h"

namespace hf::editor {

namespace {

// Floor indices count from zero and labels from one, so index 0 reads "1F" and index 2 reads "3F".
std::string FloorLabel(int index) {
    return std::to_string(index + 1) + "F";
}

}  // namespace

const char* EntityTypeName(mapdata::EntityType type) {
    switch (type) {
        case mapdata::EntityType::Props:
            return "Props";
        case mapdata::EntityType::Designs:
            return "Lights";
        case mapdata::EntityType::Triggers:
            return "Triggers";
        case mapdata::EntityType::General:
            return "General";
        case mapdata::EntityType::Interactables:
            return "Interact";
    }
    // Reached only by a value outside the listed categories; callers pass the result straight to
    // "%s" and to buttons, so it must not be null.
    return "?";
}

// ---- FloorDialog ----

FloorDialog::FloorDialog(MapEditorManager& manager) : manager_(manager) {
    mapWidth.validatorType = ui::TextBox::ValidatorType::Integer;
    mapHeight.validatorType = ui::TextBox::ValidatorType::Integer;
    // The handler captures this, so the subscription must not outlive the dialog; it is kept in
    // subs_ for that reason.
    subs_.Add(manager_.mapManager().onFloorSelected.Subscribe(
        [this](const EditorFloor& f) { OnFloorSelectionChanged(f); }));
}

// Also runs when the dialog is shown, not just on the event. It overwrites both size boxes, so a
// size that was typed but not applied is lost when another floor is selected.
void FloorDialog::OnFloorSelectionChanged(const EditorFloor& f) {
    floorName = FloorLabel(f.record.index);
    currentFloorIndex = f.record.index;
    mapWidth.text = std::to_string(f.record.width);
    mapHeight.text = std::to_string(f.record.height);
    if (auto* sel = manager_.GetController<SelectorController>())
        sel->SetSelection({});
}

void FloorDialog::OnShowDialog() {
    // Picks up the floor selected at this moment; without one, the texts of the last floor stay.
    if (const EditorFloor* f = manager_.mapManager().currentSelectedFloor())
        OnFloorSelectionChanged(*f);
}

void FloorDialog::OnPrevious() {
    // Steps by position in the floor list, not by the record's index. The position is not clamped
    // here: from position 0 this asks for -1, and SelectFloor decides what that means.
    manager_.mapManager().SelectFloor(manager_.mapManager().SelectedFloorPosition() - 1);
}

void FloorDialog::OnNext() {
    manager_.mapManager().SelectFloor(manager_.mapManager().SelectedFloorPosition() + 1);
}

void FloorDialog::OnAdd() {
    // Both boxes are parsed before either result is tested, so two bad sizes are both marked in
    // one go.
    const auto [wok, w] = mapWidth.GetResultInt();
    const auto [hok, h] = mapHeight.GetResultInt();
    if (!wok || !hok)
        return;
    MapManager& maps = manager_.mapManager();
    // The new floor's index is the current count: with three floors (0 to 2) it gets index 3,
    // labelled "4F".
    maps.AddFloor(static_cast<int>(maps.floors().size()), false, w, h);
}

void FloorDialog::OnDelete() {
    // Takes the record's index remembered at the last selection, whereas SelectFloor takes a
    // position.
    manager_.mapManager().DeleteFloor(currentFloorIndex);
}

void FloorDialog::OnApply() {
    const auto [wok, w] = mapWidth.GetResultInt();
    const auto [hok, h] = mapHeight.GetResultInt();
    if (!wok || !hok)
        return;
    MapManager& maps = manager_.mapManager();
    const EditorFloor* f = maps.currentSelectedFloor();
    // Only the size is meant to change, so the floor's present hidden flag is passed back; without
    // a selected floor it falls back to false.
    maps.ChangeFloorProperties(currentFloorIndex, f && f->record.hiddenFloor, w, h);
}

void FloorDialog::OnHiddenChanged(bool hidden) {
    MapManager& maps = manager_.mapManager();
    const EditorFloor* f = maps.currentSelectedFloor();
    if (!f)
        return;
    // Passes the stored size rather than the typed one, so ticking the box does not also apply a
    // half-typed width or height.
    maps.ChangeFloorProperties(currentFloorIndex, hidden, f->record.width, f->record.height);
}

void FloorDialog::Update(float deltaSeconds) {
    mapWidth.Update(deltaSeconds);
    mapHeight.Update(deltaSeconds);
}

void FloorDialog::DrawDialog() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot (1, 0) anchors the window's top right corner, 4 pixels in from the right edge
    // whatever its width. The condition sets this only on first use, so the user can move the
    // window.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x - 4, vp->Pos.y + 48),
                            ImGuiCond_FirstUseEver, ImVec2(1.0f, 0.0f));
    ImGui::Begin("Floors", nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize);
    if (ui::Button("<"))
        OnPrevious();
    ImGui::SameLine();
    ImGui::Text("%s of %d", floorName.c_str(),
                static_cast<int>(manager_.mapManager().floors().size()));
    ImGui::SameLine();
    if (ui::Button(">"))
        OnNext();
    mapWidth.Draw("Width", 70);
    ImGui::SameLine();
    mapHeight.Draw("Height", 70);
    // Looked up after the "<" and ">" buttons have run, because they may have changed the selected
    // floor. The pointer ends with this block, before Add and Delete can alter the floor list.
    if (const EditorFloor* f = manager_.mapManager().currentSelectedFloor()) {
        // The checkbox edits a copy; the floor itself changes only through ChangeFloorProperties.
        bool hidden = f->record.hiddenFloor;
        if (ImGui::Checkbox("Hidden floor", &hidden))
            OnHiddenChanged(hidden);
    }
    if (ui::Button("Apply"))
        OnApply();
    ImGui::SameLine();
    if (ui::Button("Add floor"))
        OnAdd();
    ImGui::SameLine();
    if (ui::Button("Delete floor"))
        OnDelete();
    ImGui::End();
}

// ---- ObjectListDialog ----

ObjectListDialog::ObjectListDialog(MapEditorManager& manager) : manager_(manager) {
    const EditorCatalogue& catalogue = manager_.mapManager().catalogue;
    std::vector<mapdata::GameEntity> entries = catalogue.propsList.GetGameEntities();
    // Decals and overlays are offered with the other design pieces.
    for (const auto* list : {&catalogue.propsList.decals, &catalogue.propsList.overlays}) {
        for (const std::string& name : *list)
            entries.emplace_back(name, mapdata::EntityType::Designs);
    }
    for (const mapdata::GameEntity& e : entries) {
        // Only templates with an editor entity can be placed.
        if (catalogue.Describe(e.entityAsset).found)
            gameEntities.push_back(e);
    }
    // Fills the first page without going through SelectTab, so General is listed while markedTab
    // is still empty and no tab is marked.
    LoadObjectList(0, mapdata::EntityType::General);
}

// Filters the whole catalogue by category, then cuts one page out of it. With 30 matches and 12
// per page, page 1 skips 12 and shows 12, and Next is on since 30 > 24; page 2 skips 24, shows the
// last 6 and turns Next off. A page beyond the end comes out empty with only Previous usable.
void ObjectListDialog::LoadObjectList(int pageNo, mapdata::EntityType type) {
    pageNo = std::max(0, pageNo);
    currentPageIndex = pageNo;
    currentFilter = type;
    std::vector<std::string> all;
    for (const mapdata::GameEntity& e : gameEntities) {
        if (e.entityType == type)
            all.push_back(e.entityAsset);
    }
    // At least one entry per page, so a pageSize of zero or less cannot make every page empty.
    const std::size_t n = static_cast<std::size_t>(std::max(1, pageSize));
    const std::size_t skip = static_cast<std::size_t>(pageNo) * n;
    items.clear();
    for (std::size_t i = skip; i < all.size() && items.size() < n; ++i)
        items.push_back(all[i]);
    previousShown = pageNo > 0;
    nextShown = all.size() > skip + n;
    lastItemCount = static_cast<int>(items.size());
}

void ObjectListDialog::SelectTab(mapdata::EntityType e) {
    markedTab = e;
    LoadObjectList(0, e);
}

// The list is hidden even when there is no placement controller. ObjectPlacementPanel::OnCancel is
// what brings it back.
void ObjectListDialog::PlaceObject(const std::string& templateName) {
    HideDialog();
    if (auto* p = manager_.GetController<PlacementController>())
        p->ShowIndicator(true, templateName);
}

void ObjectListDialog::DrawDialog() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + 4, vp->Pos.y + 48), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(250, 0), ImGuiCond_FirstUseEver);
    bool open = true;
    ImGui::Begin("Objects", &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize);
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        // Starts a new row after every third tab: five tabs give rows of three and two.
        if (i > 0 && i % 3 != 0)
            ImGui::SameLine();
        const bool marked = markedTab && *markedTab == tabs[i];
        if (ui::Button(EntityTypeName(tabs[i]), ImVec2(74, 0), !marked))
            SelectTab(tabs[i]);
    }
    ImGui::Separator();
    // The pick is only remembered while drawing and acted on after End, so the window is complete
    // before the dialog is hidden and placement begins.
    std::string chosen;
    for (const std::string& name : items) {
        if (ImGui::Selectable(name.c_str()))
            chosen = name;
    }
    // Pads a short page with blank lines, 7 of them for 5 entries out of 12. The window sizes
    // itself to its content, so without them the page buttons would jump on the last page.
    for (int i = lastItemCount; i < pageSize; ++i)
        ImGui::TextUnformatted(" ");
    ImGui::Separator();
    if (ui::Button("< Previous", ImVec2(110, 0), previousShown))
        PreviousPage();
    ImGui::SameLine();
    if (ui::Button("Next >", ImVec2(110, 0), nextShown))
        NextPage();
    ImGui::TextDisabled("%s, page %d", EntityTypeName(currentFilter), currentPageIndex + 1);
    ImGui::End();
    // A pick wins over the close button when both happen in one frame; PlaceObject hides the
    // dialog itself.
    if (!chosen.empty())
        PlaceObject(chosen);
    else if (!open)
        HideDialog();
}

// ---- ObjectPlacementPanel ----

ObjectPlacementPanel::ObjectPlacementPanel(MapEditorManager& manager, ObjectListDialog& list)
    : manager_(manager), list_(list) {
    // The mode event is a static member of MapEditorManager and not tied to one manager object, so
    // the panel's own subscription set has to end the link to this.
    subs_.Add(MapEditorManager::OnEditorModeChanged.Subscribe(
        [this](ComponentType c) { OnActivate(c); }));
}

void ObjectPlacementPanel::OnOK() {
    if (auto* p = manager_.GetController<PlacementController>())
        p->PlaceObject();
}

void ObjectPlacementPanel::OnCancel() {
    // Leaving placement mode takes this panel away through OnActivate, so only the list has to be
    // shown by hand.
    manager_.SetActiveComponent(ComponentType::Camera);
    list_.ShowDialog();
}

void ObjectPlacementPanel::Draw() {
    if (!shown_)
        return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Set every frame with a pivot at the bottom centre, so the bar stays centred 70 pixels above
    // the lower edge when the viewport or the name's length changes.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y - 70),
                            ImGuiCond_Always, ImVec2(0.5f, 1.0f));
    // Text after "##" serves ImGui as an identifier and is not displayed.
    ImGui::Begin("##hf_placement", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                     ImGuiWindowFlags_NoSavedSettings);
    std::string name;
    if (auto* p = manager_.GetController<PlacementController>())
        name = p->placementTemplate();
    ImGui::Text("Placing %s: click the map (Shift keeps placing)", name.c_str());
    if (ui::Button("Place", ImVec2(100, 0)))
        OnOK();
    ImGui::SameLine();
    if (ui::Button("Cancel", ImVec2(100, 0)))
        OnCancel();
    ImGui::End();
}

// ---- properties ----

std::string PropertiesTitle(const EditorObject& object, const EditorCatalogue& catalogue) {
    std::string title = object.TemplateName();
    const std::string suffix = " (Clone)";
    // Cuts the suffix only from a longer name: "Lamp (Clone)" has 12 characters, the suffix 8,
    // which leaves "Lamp". A name that is nothing but the suffix stays, so the title does not
    // become empty.
    if (title.size() > suffix.size() &&
        title.compare(title.size() - suffix.size(), suffix.size(), suffix) == 0)
        title.erase(title.size() - suffix.size());
    const EntityKind kind = KindOf(object, catalogue);
    bool interactive = kind == EntityKind::Door || kind == EntityKind::Key ||
                       kind == EntityKind::Note || kind == EntityKind::Remote ||
                       kind == EntityKind::Vent || kind == EntityKind::Trigger ||
                       kind == EntityKind::InteractGroup;
    // A template named in the interactables list counts as interactive too, whatever its kind and
    // letter case.
    for (const std::string& n : catalogue.propsList.interactablesList)
        interactive = interactive || EqualsIgnoreCase(n, object.TemplateName());
    // The id tells apart objects that share a template: a door with id 17 ends in " [#17]".
    if (interactive && object.IsEntity())
        title += " [#" + std::to_string(object.Base().id) + "]";
    return title;
}

// ---- OverlayScreen ----

OverlayScreen::OverlayScreen(MapEditorManager& manager) : manager_(manager) {
    subs_.Add(MapEditorManager::OnEditorModeChanged.Subscribe(
        [this](ComponentType c) { OnEditorModeChanged(c); }));
    subs_.Add(manager_.mapManager().onFloorSelected.Subscribe(
        [this](const EditorFloor& f) { OnFloorSelected(&f); }));
    subs_.Add(manager_.clipboard().onClipboardChanged.Subscribe(
        [this](std::size_t) { OnClipboardChanged(); }));
    // Subscribes only if the selector exists by now; the overlay has to be made after the
    // controllers for Copy to follow the selection.
    if (auto* sel = manager_.GetController<SelectorController>())
        subs_.Add(sel->onSelectionChanged.Subscribe(
            [this](const std::vector<ObjectUid>&) { OnSelectionChanged(); }));
    subs_.Add(MapFileManager::onMapFileChanged.Subscribe(
        [this](const mapdata::MapInfo& info, const std::string& name) {
            OnMapFileChanged(&info, name);
        }));
    // Events report only later changes, so the present floor and file are read once here. The
    // floor may be null, which leaves its label empty.
    OnFloorSelected(manager_.mapManager().currentSelectedFloor());
    OnMapFileChanged(&manager_.mapManager().mapInfo(), MapManager::mapFileName);
}

void OverlayScreen::OnEditorModeChanged(ComponentType c) {
    clipboardShown = c == ComponentType::Selection;
}

// Copy needs at least one selected object that is still in the document and none that is static:
// one static object among five turns it off. Ids the document no longer knows are passed over.
void OverlayScreen::OnSelectionChanged() {
    copyUsable = false;
    auto* sel = manager_.GetController<SelectorController>();
    if (!sel)
        return;
    bool any = false;
    bool fixed = false;
    for (ObjectUid u : sel->Selection()) {
        if (const EditorObject* o = manager_.mapManager().document().Find(u)) {
            any = true;
            fixed = fixed || o->Base().isStatic;
        }
    }
    copyUsable = any && !fixed;
}

void OverlayScreen::OnClipboardChanged() {
    const std::vector<EditorObject>& held = manager_.clipboard().Contents();
    pasteUsable = !held.empty();
    if (held.empty())
        pasteObjectText.clear();
    else if (held.size() == 1)
        pasteObjectText = held.front().TemplateName();
    else
        pasteObjectText = held.front().TemplateName() + " +" + std::to_string(held.size() - 1);
}

void OverlayScreen::OnFloorSelected(const EditorFloor* f) {
    if (!f) {
        floorNameText.clear();
        return;
    }
    // Gives, for example, "2F (40x30)" for index 1.
    floorNameText = FloorLabel(f->record.index) + " (" + std::to_string(f->record.width) + "x" +
                    std::to_string(f->record.height) + ")";
}

void OverlayScreen::OnMapFileChanged(const mapdata::MapInfo* info, const std::string& fileName) {
    const bool untitled = !info || fileName.empty();
    // A map without a file name shows the translated word for untitled inside the same brackets.
    fileNameText = "[" + (untitled ? EditorText("ui.mapeditor.untitled") : fileName) + "]";
}

void OverlayScreen::Draw() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The foreground list is drawn over all windows, so the label stays readable beneath none of
    // them. It appears in every mode, unlike the buttons below.
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    // The " *" for unsaved changes is read from the history each frame, so it needs no event of
    // its own.
    const std::string line = floorNameText + (floorNameText.empty() ? "" : "   ") + fileNameText +
                             (manager_.mapManager().history.IsDirty() ? " *" : "");
    draw->AddText(ImVec2(vp->Pos.x + 262, vp->Pos.y + vp->Size.y - 26),
                  IM_COL32(235, 225, 200, 255), line.c_str());
    if (!clipboardShown)
        return;
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + 50), ImGuiCond_Always,
                            ImVec2(0.5f, 0.0f));
    ImGui::Begin("##hf_clipboard", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                     ImGuiWindowFlags_NoSavedSettings);
    if (ui::Button("Copy", ImVec2(80, 0), copyUsable))
        manager_.clipboard().Copy();
    ImGui::SameLine();
    if (ui::Button("Paste", ImVec2(80, 0), pasteUsable))
        manager_.clipboard().Paste();
    if (!pasteObjectText.empty()) {
        ImGui::SameLine();
        ImGui::TextDisabled("%s", pasteObjectText.c_str());
    }
    ImGui::End();
}

}  // namespace hf::editor
