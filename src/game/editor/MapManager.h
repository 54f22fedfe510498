// The map being edited: its document and undo history, the floors sorted by number, the floor
// selected for editing, and every edit of floors and objects as an undoable command.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"

#include "game/editor/CommandStatus.h"
#include "game/editor/MapDocument.h"
#include "game/editor/commands/History.h"
#include "game/editor/entities/EditorEntities.h"

namespace hf::editor {

class EditorCommand;

class MapManager {
public:
    static constexpr int MIN_MAP_WIDTH = 5;
    static constexpr int MIN_MAP_HEIGHT = 5;
    static constexpr int MAX_MAP_WIDTH = 80;
    static constexpr int MAX_MAP_HEIGHT = 80;
    static constexpr int MAX_FLOOR_COUNT = 5;
    // Size of the floors of a new map.
    static constexpr int DEFAULT_FLOOR_SIZE = 50;
    // Gap between neighbouring floors' edges, world units.
    static constexpr float FLOOR_GAP = 40.0f;
    // Template of a floor's ground tile.
    static constexpr const char* TILE_TEMPLATE = "Floor Tile";

    // File name (no folder, no extension) of the last save or open; "" for a new map. Kept
    // across visits of the editor.
    static std::string mapFileName;

    EditorCatalogue catalogue;
    History history;

    // A floor was created / selected.
    Event<const EditorFloor&> onFloorAdded;
    Event<const EditorFloor&> onFloorSelected;
    // A successful command has something to say (objects left outside a resized floor, links
    // cleared by a delete); shown as a toast.
    Event<const std::string&> onNotice;
    // The document changed (any command, undo, redo, new, open).
    Event<> onDocumentChanged;

    MapManager();
    explicit MapManager(EditorCatalogue cat);

    MapDocument& document() { return doc_; }
    const MapDocument& document() const { return doc_; }
    mapdata::MapInfo& mapInfo() { return doc_.mapInfo; }
    // True when the map has a file name (it was saved or opened).
    bool IsMapSaved() const { return !mapFileName.empty(); }

    // The floors by ascending floor number.
    std::vector<const EditorFloor*> floors() const;
    // The selected floor; null only while the map has no floor.
    const EditorFloor* currentSelectedFloor() const;
    ObjectUid currentSelectedFloorUid() const { return selectedFloor_; }

    // Replaces the map by `defaultFloorCount` fresh 50 x 50 floors (not undoable; the history
    // is cleared).
    void ResetMap(int defaultFloorCount);
    // Replaces the document (open, play-test return); the history is cleared, the last floor
    // selected.
    void SetDocument(const MapDocument& doc);

    // Adds floor number `floorNo` of w x h; fails with the messages of the floor limits.
    CommandStatus AddFloor(int floorNo, bool hidden, int w, int h, bool createDefaultTile = true);
    // Resizes and (un)hides floor number `floorNo`; sizes 5 to 80.
    CommandStatus ChangeFloorProperties(int floorNo, bool hidden, int w, int h);
    // Deletes the floor at position f of floors() with everything on it; the others are
    // renumbered 0, 1, ...; the last floor is replaced by a fresh one.
    CommandStatus DeleteFloor(int f);
    // Selects floors()[n], wrapping past either end. Not an edit.
    void SelectFloor(int n);
    // Selects the floor with this uid (ignored when absent).
    void SelectFloorUid(ObjectUid uid);
    // Position of the selected floor in floors(); 0 without one.
    int SelectedFloorPosition() const;
    // Replaces the map info as one undoable step.
    CommandStatus ChangeMapInfo(const mapdata::MapInfo& info);
    // Gives every entity and enemy spawn point the IDs 1, 2, ... in map order and points every
    // link at the new ID of its target (links to no object become -1).
    CommandStatus ResetObjectIDs();

    // Places template `name` at world position `pos` on the selected floor with ID MAX_ID + 1;
    // returns the new object's uid (0 when there is no floor).
    ObjectUid PlaceObject(const std::string& name, mapdata::Vector3 pos);
    // Deletes objects; links of the remaining objects to them are cleared in the same step.
    // Fixed objects (a floor's ground tile) are kept. Returns how many were deleted.
    int DeleteObjects(const std::vector<ObjectUid>& uids);
    // Pastes copies of `objects` (clipboard records) so their centre lands on `centre` on the
    // selected floor, with new IDs; links among them point at the copies. Returns new uids.
    std::vector<ObjectUid> PasteObjects(const std::vector<EditorObject>& objects,
                                        mapdata::Vector2 centre);
    // Keeps as one step an edit already made live on the document: `before` are the records
    // as they were (drags and inspector sliders).
    void CommitLiveEdit(const std::string& name, const std::vector<EditorObject>& before);
    // Replaces records as one step (no step when nothing changed).
    void ChangeObjects(const std::string& name, const std::vector<EditorObject>& after);

    // Undo and redo of the history on this document.
    bool Undo();
    bool Redo();
    // Runs a command and keeps it.
    void Do(std::unique_ptr<EditorCommand> command);

    // The floor a world point lies on (edges included), or null.
    const EditorFloor* FloorAt(mapdata::Vector2 point) const;

private:
    void Layout(MapDocument& doc) const;
    CommandStatus AddFloorTo(MapDocument& doc, int floorNo, bool hidden, int w, int h,
                             bool createDefaultTile, ObjectUid& added) const;
    void Changed();

    MapDocument doc_;
    ObjectUid selectedFloor_ = 0;
};

// The ground tile of a floor (its first fixed floor tile), or null.
const EditorObject* MainTile(const EditorFloor& floor);

}  // namespace hf::editor
