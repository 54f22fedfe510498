/*
 * Holds the edited map and carries out its changes, as undoable steps except when a map is reset
 * or loaded. Floor, map info and renumbering edits build a command and run it through Do, mostly
 * with copies of the document before and after; object edits change the live document first and
 * then push a finished command. Both ways end in Changed, which repairs the floor selection and
 * tells listeners. A floor is named in three ways that must not be mixed: its uid, its number in
 * the record, and its position in number order.
 */
#include "game/editor/MapManager.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/core/Log.h"
#include "engine/core/Strings.h"

#include "game/editor/commands/Commands.h"

namespace hf::editor {

// Static, so it outlives the editor scene; MapEditorManager::Awake uses it to reopen the last map.
std::string MapManager::mapFileName;

namespace {

// A ground tile is a static entity made from the tile template, with case ignored. An entity
// without a name compares as an empty string, and spawn points fail because they are not entities.
bool IsGroundTile(const EditorObject& o) {
    const mapdata::Entity* e = o.AsEntity();
    return e && e->isStatic &&
           EqualsIgnoreCase(e->objectName.value_or(""), MapManager::TILE_TEMPLATE);
}

// Fills in the first {0} and leaves text without one unchanged: "Floor No {0} does not exist."
// with "3" gives "Floor No 3 does not exist."
std::string Fmt(std::string text, const std::string& a) {
    const auto at = text.find("{0}");
    if (at != std::string::npos)
        text.replace(at, 3, a);
    return text;
}

void Shift(mapdata::WorldObject& o, float dx, float dy) {
    o.position.x += dx;
    o.position.y += dy;
}

}  // namespace

// Returns the first ground tile in stored order, or null. The pointer leads into the floor's
// object list and goes stale when that list changes.
const EditorObject* MainTile(const EditorFloor& floor) {
    for (const EditorObject& o : floor.objects) {
        if (IsGroundTile(o))
            return &o;
    }
    return nullptr;
}

MapManager::MapManager() = default;

MapManager::MapManager(EditorCatalogue cat) : catalogue(std::move(cat)) {}

// Sorted by floor number, while the document keeps its own stored order. The pointers lead into
// doc_, so the list must not be used after an edit.
std::vector<const EditorFloor*> MapManager::floors() const {
    std::vector<const EditorFloor*> out;
    out.reserve(doc_.floors.size());
    for (const EditorFloor& f : doc_.floors)
        out.push_back(&f);
    std::stable_sort(out.begin(), out.end(), [](const EditorFloor* a, const EditorFloor* b) {
        return a->record.index < b->record.index;
    });
    return out;
}

// Null when the map has no floors, or between the removal of the selected floor and the repair in
// Changed.
const EditorFloor* MapManager::currentSelectedFloor() const {
    return doc_.FindFloor(selectedFloor_);
}

// Falls back to 0 when the selected floor is not found, the same answer as for the lowest floor,
// so the result alone does not prove that a floor exists.
int MapManager::SelectedFloorPosition() const {
    const auto list = floors();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]->uid == selectedFloor_)
            return static_cast<int>(i);
    }
    return 0;
}

// Must follow each change of doc_. An undo can remove the selected floor, so the selection moves
// to the lowest one, or to 0 when none is left. This comes before onDocumentChanged, so its
// listeners find a selection that matches the document.
void MapManager::Changed() {
    if (!doc_.FindFloor(selectedFloor_)) {
        const auto list = floors();
        selectedFloor_ = list.empty() ? 0 : list.front()->uid;
        if (const EditorFloor* f = currentSelectedFloor())
            onFloorSelected.Invoke(*f);
    }
    onDocumentChanged.Invoke();
}

// Places the floors in a row in number order and takes their content along. It works on the
// document passed in, so callers can lay out a copy before it becomes a command.
void MapManager::Layout(MapDocument& doc) const {
    std::vector<EditorFloor*> sorted;
    for (EditorFloor& f : doc.floors)
        sorted.push_back(&f);
    std::stable_sort(sorted.begin(), sorted.end(), [](const EditorFloor* a, const EditorFloor* b) {
        return a->record.index < b->record.index;
    });
    float x = 0.0f;
    for (EditorFloor* f : sorted) {
        // Floor 0 is pinned to the origin even if a lower number sorts before it; the others take
        // the running x.
        const mapdata::Vector2 target{f->record.index == 0 ? 0.0f : x, 0.0f};
        const float dx = target.x - f->record.position.x;
        const float dy = target.y - f->record.position.y;
        if (dx != 0.0f || dy != 0.0f) {
            // Positions are stored in world units, not relative to the floor, so the objects move
            // by the same offset to keep their place on it.
            for (EditorObject& o : f->objects)
                Shift(o.Base(), dx, dy);
            // Spawn points are kept in lists of the document, not of the floor, and are matched by
            // floor number. Numbers must therefore be up to date before Layout runs, as
            // DeleteFloor ensures.
            for (auto* list : {&doc.playerSpawns, &doc.enemySpawns}) {
                for (EditorObject& o : *list) {
                    auto& sp = static_cast<mapdata::SpawnPoint&>(o.Base());
                    if (sp.floor == f->record.index)
                        Shift(sp, dx, dy);
                }
            }
            f->record.position = target;
        }
        // Whole-number half of the width, as the layout is defined.
        // NOLINTNEXTLINE(bugprone-integer-division)
        x = target.x + static_cast<float>(f->record.width / 2) + FLOOR_GAP;
    }
}

// The checks come before the first change, so a refused call leaves the document as it was and
// added at 0. It touches neither doc_ nor the history, which lets AddFloor try it on a copy.
CommandStatus MapManager::AddFloorTo(MapDocument& doc, int floorNo, bool hidden, int w, int h,
                                     bool createDefaultTile, ObjectUid& added) const {
    added = 0;
    if (static_cast<int>(doc.floors.size()) >= MAX_FLOOR_COUNT)
        return CommandStatus::Failure("Maximum amount of floors reached.");
    if (w < 1 || w > MAX_MAP_WIDTH || h < 1 || h > MAX_MAP_HEIGHT)
        return CommandStatus::Failure("Invalid map size.");
    if (doc.FindFloorByIndex(floorNo))
        return CommandStatus::Failure(
            Fmt("A floor with Floor No {0} already exists.", std::to_string(floorNo)));
    EditorFloor floor;
    floor.uid = doc.NewUid();
    floor.record.index = floorNo;
    floor.record.width = w;
    floor.record.height = h;
    floor.record.hiddenFloor = hidden;
    floor.record.ambientName = "";
    added = floor.uid;
    doc.floors.push_back(std::move(floor));
    // Runs before the tile is made, so the tile can be created at the floor's final position and
    // need not be moved afterwards.
    Layout(doc);
    if (createDefaultTile) {
        // Fetched again by uid, because the local floor was moved into the document's list.
        EditorFloor* f = doc.FindFloor(added);
        doc.MAX_ID += 1;
        EditorObject tile =
            MakeObject(catalogue, TILE_TEMPLATE, {f->record.position.x, f->record.position.y, 0},
                       doc.MAX_ID, floorNo);
        tile.uid = doc.NewUid();
        if (mapdata::Entity* e = tile.AsEntity()) {
            e->isStatic = true;
            // The tile covers the floor by its scale: a floor of 40 by 30 gets a scale of 40, 30.
            e->scale = {static_cast<float>(w), static_cast<float>(h), 0};
        }
        // Goes to the front, so MainTile and the resize loop meet this tile before other objects.
        f->objects.insert(f->objects.begin(), std::move(tile));
    }
    return CommandStatus::Success();
}

void MapManager::ResetMap(int defaultFloorCount) {
    // The same document object goes on, so uids stay unique across the editor's life.
    doc_.floors.clear();
    doc_.playerSpawns.clear();
    doc_.enemySpawns.clear();
    doc_.MAX_ID = 0;
    // Ends up as the uid of the floor added last, which is then selected. AddFloorTo sets it to 0
    // on failure, so with a count of 0 or one above MAX_FLOOR_COUNT the selection is left to
    // Changed.
    ObjectUid last = 0;
    for (int i = 0; i < defaultFloorCount; ++i)
        AddFloorTo(doc_, i, false, DEFAULT_FLOOR_SIZE, DEFAULT_FLOOR_SIZE, true, last);
    doc_.ResetID();
    // The recorded steps belong to the content just thrown away, so they must not be undone into
    // the new map.
    history.Clear();
    selectedFloor_ = 0;
    if (last)
        SelectFloorUid(last);
    Changed();
}

// Replaces the whole map without an undo step. The content is restored into the existing document
// rather than assigned over it, as in ResetMap, and the floor stored last is selected, which need
// not be the one with the highest number.
void MapManager::SetDocument(const MapDocument& doc) {
    doc_.RestoreFrom(doc);
    doc_.ResetID();
    history.Clear();
    selectedFloor_ = 0;
    if (!doc_.floors.empty())
        SelectFloorUid(doc_.floors.back().uid);
    Changed();
}

CommandStatus MapManager::AddFloor(int floorNo, bool hidden, int w, int h, bool createDefaultTile) {
    MapDocument before = doc_;
    MapDocument after = doc_;
    ObjectUid added = 0;
    // Tried on a copy first: when it is refused, both copies are thrown away, and doc_ and the
    // history stay unchanged.
    if (!AddFloorTo(after, floorNo, hidden, w, h, createDefaultTile, added).isSuccess)
        return AddFloorTo(before, floorNo, hidden, w, h, createDefaultTile, added);
    Do(std::make_unique<SnapshotCommand>("Add floor " + std::to_string(floorNo), std::move(before),
                                         std::move(after)));
    // The copies were moved into the command, so the floor is looked up in doc_ by its uid.
    // Listeners hear that the floor was added before they hear that it is selected.
    if (const EditorFloor* f = doc_.FindFloor(added))
        onFloorAdded.Invoke(*f);
    SelectFloorUid(added);
    return CommandStatus::Success();
}

CommandStatus MapManager::ChangeFloorProperties(int floorNo, bool hidden, int w, int h) {
    if (w < MIN_MAP_WIDTH || w > MAX_MAP_WIDTH || h < MIN_MAP_HEIGHT || h > MAX_MAP_HEIGHT) {
        return CommandStatus::Failure("Invalid map size. Must be between " +
                                      std::to_string(MIN_MAP_WIDTH) + " and " +
                                      std::to_string(MAX_MAP_WIDTH));
    }
    // Also guarantees that the same lookup in the copy below finds the floor, which is why its
    // result is used untested.
    if (!doc_.FindFloorByIndex(floorNo))
        return CommandStatus::Failure(Fmt("Floor No {0} does not exist.", std::to_string(floorNo)));
    MapDocument before = doc_;
    MapDocument after = doc_;
    EditorFloor* f = after.FindFloorByIndex(floorNo);
    f->record.width = w;
    f->record.height = h;
    f->record.hiddenFloor = hidden;
    // A floor opened from a file may have no ground tile: then only the floor changes.
    for (EditorObject& o : f->objects) {
        if (IsGroundTile(o)) {
            o.AsEntity()->scale = {static_cast<float>(w), static_cast<float>(h), 0};
            break;
        }
    }
    // Kept now, because f points into after, which is moved into the command below.
    const ObjectUid uid = f->uid;
    // A new width shifts the floors that follow, so the whole row is laid out again within the
    // same undo step.
    Layout(after);
    Do(std::make_unique<SnapshotCommand>("Change floor " + std::to_string(floorNo),
                                         std::move(before), std::move(after)));
    SelectFloorUid(uid);
    int outside = 0;
    if (const EditorFloor* now = doc_.FindFloor(uid)) {
        const float hw = static_cast<float>(w) * 0.5f;
        const float hh = static_cast<float>(h) * 0.5f;
        for (const EditorObject& o : now->objects) {
            const auto& p = o.Base().position;
            // Tests the object's centre, and a centre on the edge is still inside: on a floor 40
            // wide at x 0, an object at 20 passes and one at 20.5 counts. Such objects are
            // reported, not moved or removed.
            if (std::abs(p.x - now->record.position.x) > hw ||
                std::abs(p.y - now->record.position.y) > hh)
                ++outside;
        }
    }
    if (outside > 0) {
        onNotice.Invoke(std::to_string(outside) + (outside == 1 ? " object lies" : " objects lie") +
                        " outside the resized floor.");
    }
    return CommandStatus::Success();
}

// Takes a position in number order, not a floor number: with floors 0, 2 and 5, passing 1 deletes
// floor 2.
CommandStatus MapManager::DeleteFloor(int f) {
    const auto list = floors();
    if (f < 0 || f >= static_cast<int>(list.size()))
        return CommandStatus::Failure("Invalid floor no. to be deleted.");
    MapDocument before = doc_;
    MapDocument after = doc_;
    // Both values are read now, since list points into doc_ and goes stale when the command runs.
    const ObjectUid gone = list[static_cast<std::size_t>(f)]->uid;
    const int goneIndex = list[static_cast<std::size_t>(f)]->record.index;
    // Spawn points stand on their floor: they go with it.
    for (auto* spawns : {&after.playerSpawns, &after.enemySpawns}) {
        // Has to happen before the renumbering. When floor 1 of 0, 1 and 2 goes, floor 2 becomes
        // floor 1, and a later test would remove the spawn points of the wrong floor.
        spawns->erase(
            std::remove_if(spawns->begin(), spawns->end(),
                           [&](const EditorObject& o) {
                               return static_cast<const mapdata::SpawnPoint&>(o.Base()).floor ==
                                      goneIndex;
                           }),
            spawns->end());
    }
    after.floors.erase(std::find_if(after.floors.begin(), after.floors.end(),
                                    [&](const EditorFloor& x) { return x.uid == gone; }));
    // Renumber 0, 1, ... in the previous order; spawn points follow their floor.
    std::vector<EditorFloor*> sorted;
    for (EditorFloor& x : after.floors)
        sorted.push_back(&x);
    std::stable_sort(sorted.begin(), sorted.end(), [](const EditorFloor* a, const EditorFloor* b) {
        return a->record.index < b->record.index;
    });
    std::map<int, int> renumber;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // The old number is read here before the next line overwrites it. With floors 0, 2 and 3
        // left, the map holds 0 to 0, 2 to 1 and 3 to 2.
        renumber[sorted[i]->record.index] = static_cast<int>(i);
        sorted[i]->record.index = static_cast<int>(i);
    }
    for (auto* spawns : {&after.playerSpawns, &after.enemySpawns}) {
        for (EditorObject& o : *spawns) {
            auto& sp = static_cast<mapdata::SpawnPoint&>(o.Base());
            // A spawn point whose floor number matched no floor keeps that number.
            sp.floor = renumber.count(sp.floor) ? renumber[sp.floor] : sp.floor;
        }
    }
    Layout(after);
    // Deleting the last floor puts a default floor 0 in its place within the same step, so the map
    // is not left without a floor and one undo brings the old one back.
    if (after.floors.empty()) {
        ObjectUid added = 0;
        AddFloorTo(after, 0, false, DEFAULT_FLOOR_SIZE, DEFAULT_FLOOR_SIZE, true, added);
    }
    Do(std::make_unique<SnapshotCommand>("Delete floor " + std::to_string(goneIndex),
                                         std::move(before), std::move(after)));
    // The same position now holds the next floor up. After the top floor was deleted the position
    // is past the end, and SelectFloor wraps to the lowest.
    SelectFloor(f);
    return CommandStatus::Success();
}

// Wraps at both ends instead of refusing: a position past the last gives the first, and a negative
// one gives the last. Listeners are told even when the floor was already selected.
void MapManager::SelectFloor(int n) {
    const auto list = floors();
    if (list.empty())
        return;
    if (n >= static_cast<int>(list.size()))
        n = 0;
    if (n < 0)
        n = static_cast<int>(list.size()) - 1;
    selectedFloor_ = list[static_cast<std::size_t>(n)]->uid;
    onFloorSelected.Invoke(*list[static_cast<std::size_t>(n)]);
}

// An unknown uid leaves the selection alone and raises no event.
void MapManager::SelectFloorUid(ObjectUid uid) {
    if (const EditorFloor* f = doc_.FindFloor(uid)) {
        selectedFloor_ = uid;
        onFloorSelected.Invoke(*f);
    }
}

CommandStatus MapManager::ChangeMapInfo(const mapdata::MapInfo& info) {
    // The command is given the old info and the new, so undo needs no copy of the document.
    Do(std::make_unique<MapInfoCommand>(doc_.mapInfo, info));
    return CommandStatus::Success();
}

// Numbers floor objects and then enemy spawns from 1 in stored order; player spawns are left out.
// Links follow in a second pass, because a link may name an object that gets its number later.
CommandStatus MapManager::ResetObjectIDs() {
    MapDocument before = doc_;
    MapDocument after = doc_;
    std::map<int, int> renumbered;
    int next = 1;
    std::vector<EditorObject*> numbered;
    for (EditorFloor& f : after.floors) {
        for (EditorObject& o : f.objects)
            numbered.push_back(&o);
    }
    for (EditorObject& o : after.enemySpawns)
        numbered.push_back(&o);
    for (EditorObject* o : numbered) {
        const int old = o->Base().id;
        // With duplicates, links go to the first carrier: IDs 7, 9 and 7 become 1, 2 and 3, and a
        // link to 7 becomes 1. A link to an ID that no object carries becomes -1.
        if (!renumbered.count(old))
            renumbered[old] = next;
        else
            Log::Warning("DUPLICATE ID in " + o->TemplateName() + " [#" + std::to_string(old) +
                         "]");
        o->Base().id = next++;
    }
    for (EditorObject* o : numbered) {
        for (int* link : LinkIDs(*o)) {
            const auto it = renumbered.find(*link);
            *link = it == renumbered.end() ? -1 : it->second;
        }
    }
    after.MAX_ID = next;
    Do(std::make_unique<SnapshotCommand>("Reset object IDs", std::move(before), std::move(after)));
    Log::Info("RESET ID done");
    return CommandStatus::Success();
}

// Returns the uid of the new object, or 0 when no floor is selected, in which case nothing has
// changed.
ObjectUid MapManager::PlaceObject(const std::string& name, mapdata::Vector3 pos) {
    const EditorFloor* floor = currentSelectedFloor();
    if (!floor)
        return 0;
    // Copied out because floor points into doc_, which the edit is about to change.
    const ObjectUid floorUid = floor->uid;
    const int floorIndex = floor->record.index;
    // The edit works on doc_ directly and records what it did. The finished command is therefore
    // pushed, not run through Do, which would apply it a second time.
    ObjectEdit edit(doc_);
    doc_.MAX_ID += 1;
    const ObjectUid uid =
        edit.Add(MakeObject(catalogue, name, pos, doc_.MAX_ID, floorIndex), floorUid);
    Log::Info("PLACED OBJECT WITH ID: " + std::to_string(doc_.MAX_ID));
    // Undo takes the object away; the ID counter goes on, so IDs are never reused.
    history.Push(edit.Finish("Place " + name));
    Changed();
    return uid;
}

// Returns how many objects went. Unknown uids and static objects are skipped, so the ground tile
// survives a delete, and a call that removes nothing adds no undo step.
int MapManager::DeleteObjects(const std::vector<ObjectUid>& uids) {
    ObjectEdit edit(doc_);
    std::set<int> goneIDs;
    int deleted = 0;
    for (ObjectUid uid : uids) {
        const EditorObject* o = doc_.Find(uid);
        if (!o || o->Base().isStatic)
            continue;
        // Read before the removal, after which o no longer points at this object.
        const int id = LinkableID(*o);
        if (edit.Remove(uid)) {
            ++deleted;
            if (id >= 0)
                goneIDs.insert(id);
        }
    }
    if (deleted == 0)
        return 0;
    // An ID still carried by a remaining object stays a valid target.
    for (const EditorObject* o : doc_.AllObjects())
        goneIDs.erase(LinkableID(*o));
    int cleared = 0;
    if (!goneIDs.empty()) {
        for (EditorObject* o : doc_.AllObjects()) {
            // Changes are made on a copy and handed to the edit, which can then keep the old
            // record for undo.
            EditorObject copy = *o;
            bool changed = false;
            if (auto* g = copy.AsEntity()
                              ? copy.AsEntity()->objectData.As<mapdata::InteractGroupData>()
                              : nullptr) {
                const std::size_t n = g->actions.size();
                // In an interaction group the whole action naming a deleted ID is removed. The
                // link loop below passes over groups, so their links are not reset or counted
                // twice.
                g->actions.erase(std::remove_if(g->actions.begin(), g->actions.end(),
                                                [&](const mapdata::InteractionGroupAction& a) {
                                                    return goneIDs.count(a.id) != 0;
                                                }),
                                 g->actions.end());
                if (g->actions.size() != n) {
                    cleared += static_cast<int>(n - g->actions.size());
                    changed = true;
                }
            }
            for (int* link : LinkIDs(copy)) {
                if (goneIDs.count(*link) &&
                    !copy.AsEntity()->objectData.As<mapdata::InteractGroupData>()) {
                    *link = -1;
                    ++cleared;
                    changed = true;
                }
            }
            if (changed)
                edit.Change(copy);
        }
    }
    // Deletion and link clearing form one command, so a single undo brings back the objects
    // together with the links to them.
    history.Push(edit.Finish(deleted == 1 ? "Delete object"
                                          : "Delete " + std::to_string(deleted) + " objects"));
    if (cleared > 0) {
        onNotice.Invoke("Cleared " + std::to_string(cleared) + (cleared == 1 ? " link" : " links") +
                        " to deleted objects.");
    }
    Changed();
    return deleted;
}

// Pastes onto the selected floor, with the middle of the group at centre, and returns the new uids
// in the order of the input. Without a floor or objects the result is empty and nothing changes.
std::vector<ObjectUid> MapManager::PasteObjects(const std::vector<EditorObject>& objects,
                                                mapdata::Vector2 centre) {
    std::vector<ObjectUid> out;
    const EditorFloor* floor = currentSelectedFloor();
    if (!floor || objects.empty())
        return out;
    const ObjectUid floorUid = floor->uid;
    const int floorIndex = floor->record.index;
    float cx = 0.0f;
    float cy = 0.0f;
    for (const EditorObject& o : objects) {
        cx += o.Base().position.x;
        cy += o.Base().position.y;
    }
    // The average position: objects at x 2 and 6 have their middle at 4, so pasting at 10 puts
    // them at 8 and 12. The empty case has returned above, so this does not divide by zero.
    cx /= static_cast<float>(objects.size());
    cy /= static_cast<float>(objects.size());
    std::vector<EditorObject> copies = objects;
    std::map<int, int> renumbered;
    // New IDs are given out in a pass of their own, so that a link to a copy further down the list
    // can be resolved below. Objects without a linkable ID give a negative value and are left as
    // they are.
    for (EditorObject& o : copies) {
        const int old = LinkableID(o);
        if (old < 0)
            continue;
        doc_.MAX_ID += 1;
        renumbered.emplace(old, doc_.MAX_ID);
        o.Base().id = doc_.MAX_ID;
    }
    ObjectEdit edit(doc_);
    for (EditorObject& o : copies) {
        for (int* link : LinkIDs(o)) {
            const auto it = renumbered.find(*link);
            // Links within the pasted group go to the copies, while links to objects outside it
            // keep their old target.
            if (it != renumbered.end())
                *link = it->second;
        }
        mapdata::WorldObject& b = o.Base();
        b.position.x = b.position.x - cx + centre.x;
        b.position.y = b.position.y - cy + centre.y;
        // What is not an entity here is a spawn point, which carries its floor number itself and
        // has to be given that of the selected floor.
        if (!o.IsEntity())
            static_cast<mapdata::SpawnPoint&>(b).floor = floorIndex;
        // Cleared so that the copy does not enter the document under the uid of its original.
        o.uid = 0;
        out.push_back(edit.Add(std::move(o), floorUid));
    }
    history.Push(edit.Finish("Paste " + std::to_string(out.size()) +
                             (out.size() == 1 ? " object" : " objects")));
    Changed();
    return out;
}

// Records a change that a tool has already made to doc_, such as a drag: before holds the objects
// as they were. The command is pushed, not run, since the document already has the new state.
void MapManager::CommitLiveEdit(const std::string& name, const std::vector<EditorObject>& before) {
    std::vector<ObjectChange> changes;
    for (const EditorObject& b : before) {
        const EditorObject* now = doc_.Find(b.uid);
        const std::optional<ObjectSlot> slot = doc_.SlotOf(b.uid);
        // Leaves out objects that no longer exist and those whose record came out the same.
        if (!now || !slot || SameRecord(now->record, b.record))
            continue;
        // Both sides use the present slot: the step changes the object's record and not its place
        // in the lists.
        changes.push_back({PlacedObject{b, *slot}, PlacedObject{*now, *slot}});
    }
    // A drag that ends where it began leaves no undo step and does not mark the view dirty.
    if (changes.empty())
        return;
    history.Push(std::make_unique<ObjectsCommand>(name, std::move(changes)));
    Changed();
}

// Takes the wanted final state of each object, matched by uid, and makes one undo step of them; if
// the edit records nothing, the history stays as it is.
void MapManager::ChangeObjects(const std::string& name, const std::vector<EditorObject>& after) {
    ObjectEdit edit(doc_);
    for (const EditorObject& o : after)
        edit.Change(o);
    if (edit.Empty())
        return;
    history.Push(edit.Finish(name));
    Changed();
}

// Changed runs just when a step was undone; it also repairs the selection if that step had added
// the selected floor.
bool MapManager::Undo() {
    if (!history.Undo(doc_))
        return false;
    Changed();
    return true;
}

bool MapManager::Redo() {
    if (!history.Redo(doc_))
        return false;
    Changed();
    return true;
}

// For commands not yet applied: the history runs the command on doc_ and records it. Edits already
// made to doc_ use history.Push and call Changed themselves.
void MapManager::Do(std::unique_ptr<EditorCommand> command) {
    history.Do(doc_, std::move(command));
    Changed();
}

// Edges count as inside, and the first match in stored order wins. Halves are exact here, so a
// floor 51 wide reaches 25.5 to each side. A point in the gap between floors gives null.
const EditorFloor* MapManager::FloorAt(mapdata::Vector2 point) const {
    for (const EditorFloor& f : doc_.floors) {
        const float hw = static_cast<float>(f.record.width) * 0.5f;
        const float hh = static_cast<float>(f.record.height) * 0.5f;
        if (std::abs(point.x - f.record.position.x) <= hw &&
            std::abs(point.y - f.record.position.y) <= hh)
            return &f;
    }
    return nullptr;
}

}  // namespace hf::editor
