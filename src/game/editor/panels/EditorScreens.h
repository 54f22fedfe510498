// The editor's working panels: the floor dialog, the paged object list by category, the
// placement panel, the properties title and the overlay labels (floor, file, copy and paste).
// Each keeps its state and rules here; EditorPanels draws them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"

#include "game/editor/MapDocument.h"
#include "game/editor/tools/EditorTools.h"
#include "game/mapdata/PropsList.h"
#include "game/ui/DialogBase.h"

namespace hf::editor {

class EditorCatalogue;
class MapEditorManager;
struct EditorFloor;

class FloorDialog : public ui::DialogBase {
public:
    explicit FloorDialog(MapEditorManager& manager);

    // "1F" for the ground floor.
    std::string floorName;
    ui::TextBox mapWidth;
    ui::TextBox mapHeight;
    int currentFloorIndex = 0;

    // A floor was selected: its name and size are shown, the selection is cleared.
    void OnFloorSelectionChanged(const EditorFloor& f);
    void OnPrevious();
    void OnNext();
    // Adds a floor of the typed size on top (an unparsable size turns red).
    void OnAdd();
    // Deletes the current floor at once.
    void OnDelete();
    // Resizes the current floor to the typed size.
    void OnApply();
    // Hides or shows the current floor (a hidden floor is left out of the stairs' way).
    void OnHiddenChanged(bool hidden);
    void Update(float deltaSeconds);

protected:
    void OnShowDialog() override;
    void DrawDialog() override;

private:
    MapEditorManager& manager_;
    SubscriptionSet subs_;
};

class ObjectListDialog : public ui::DialogBase {
public:
    static constexpr int PAGE_SIZE = 12;

    explicit ObjectListDialog(MapEditorManager& manager);

    // The catalogue entries that can be placed, in catalogue order.
    std::vector<mapdata::GameEntity> gameEntities;
    // The category tabs, in the order shown.
    std::vector<mapdata::EntityType> tabs = {
        mapdata::EntityType::General, mapdata::EntityType::Props, mapdata::EntityType::Designs,
        mapdata::EntityType::Triggers, mapdata::EntityType::Interactables};
    // The marked tab; none at start.
    std::optional<mapdata::EntityType> markedTab;
    int pageSize = PAGE_SIZE;
    int currentPageIndex = 0;
    mapdata::EntityType currentFilter = mapdata::EntityType::General;
    int lastItemCount = 0;
    // The templates on the page shown.
    std::vector<std::string> items;
    bool previousShown = false;
    bool nextShown = false;

    // Shows page `pageNo` of category `type`.
    void LoadObjectList(int pageNo, mapdata::EntityType type);
    // Marks the tabs of category `e` and shows its first page.
    void SelectTab(mapdata::EntityType e);
    void NextPage() { LoadObjectList(currentPageIndex + 1, currentFilter); }
    void PreviousPage() { LoadObjectList(currentPageIndex - 1, currentFilter); }
    // Hides the list and starts placing `templateName`.
    void PlaceObject(const std::string& templateName);

protected:
    void DrawDialog() override;

private:
    MapEditorManager& manager_;
};

// Name of a palette category ("General", "Props", ...).
const char* EntityTypeName(mapdata::EntityType type);

// OK and Cancel of a placement, shown exactly in placement mode.
class ObjectPlacementPanel {
public:
    ObjectPlacementPanel(MapEditorManager& manager, ObjectListDialog& list);

    bool IsShown() const { return shown_; }
    void OnActivate(ComponentType c) { shown_ = c == ComponentType::Placement; }
    void OnOK();
    // Back to the camera and to the object list.
    void OnCancel();
    void Draw();

private:
    MapEditorManager& manager_;
    ObjectListDialog& list_;
    bool shown_ = false;
    SubscriptionSet subs_;
};

// The title of an object's properties: its name, with " [#id]" when it is interactive.
std::string PropertiesTitle(const EditorObject& object, const EditorCatalogue& catalogue);

// The overlay's labels and the state of its copy and paste buttons, kept from the editor's events.
class OverlayScreen {
public:
    explicit OverlayScreen(MapEditorManager& manager);

    // Copy and paste are shown exactly in selection mode.
    bool clipboardShown = false;
    bool copyUsable = false;
    bool pasteUsable = false;
    std::string pasteObjectText;
    // "" hides the floor label.
    std::string floorNameText;
    std::string fileNameText;

    void OnEditorModeChanged(ComponentType c);
    void OnSelectionChanged();
    void OnClipboardChanged();
    void OnFloorSelected(const EditorFloor* f);
    void OnMapFileChanged(const mapdata::MapInfo* info, const std::string& fileName);
    void Draw();

private:
    MapEditorManager& manager_;
    SubscriptionSet subs_;
};

}  // namespace hf::editor
