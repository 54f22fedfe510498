/*
 * Turns a map's records into an editable document and back, and finds, removes, inserts and
 * replaces objects by uid in between. Entities live in the list of their floor, while the two
 * kinds of spawn point have a list each beside the floors. Lookups are linear scans over the
 * floors first and then the spawn lists. The uid counter may only grow, because a uid is the sole
 * link between an object and whoever remembers it. Remove returns the slot that Insert needs to
 * undo it.
 */
#include "game/editor/MapDocument.h"

#include <algorithm>
#include <stdexcept>

namespace hf::editor {

namespace {

constexpr const char* PLAYER_SPAWN_TEMPLATE = "Player Spawn Point";
constexpr const char* ENEMY_SPAWN_TEMPLATE = "Enemy Spawn Point";

}  // namespace

const mapdata::WorldObject& EditorObject::Base() const {
    // The explicit reference return type gives every alternative the same result type and refers
    // to the stored record; a deduced type would copy it.
    return std::visit([](const auto& r) -> const mapdata::WorldObject& { return r; }, record);
}

mapdata::WorldObject& EditorObject::Base() {
    return std::visit([](auto& r) -> mapdata::WorldObject& { return r; }, record);
}

std::string EditorObject::TemplateName() const {
    if (const auto* e = AsEntity())
        return e->objectName.value_or("");
    if (std::holds_alternative<mapdata::PlayerSpawnPoint>(record))
        return PLAYER_SPAWN_TEMPLATE;
    // Reached only by enemy spawn points, the one alternative left.
    return ENEMY_SPAWN_TEMPLATE;
}

MapDocument MapDocument::FromWorld(const mapdata::World& world) {
    MapDocument doc;
    doc.mapInfo = world.mapInfo;
    for (const mapdata::Floor& f : world.worldData) {
        EditorFloor floor;
        // Floors and objects draw from one counter: a first floor with two entities gets 1, 2 and
        // 3, and the next floor gets 4.
        floor.uid = doc.NewUid();
        floor.record = f;
        // The entities are kept in `objects` alone, so no second, outdated list can exist.
        floor.record.props.clear();
        floor.objects.reserve(f.props.size());
        for (const mapdata::Entity& e : f.props)
            floor.objects.push_back({doc.NewUid(), e});
        doc.floors.push_back(std::move(floor));
    }
    for (const mapdata::PlayerSpawnPoint& sp : world.playerSpawnPoints)
        doc.playerSpawns.push_back({doc.NewUid(), sp});
    for (const mapdata::EnemySpawnPoint& sp : world.enemySpawnPoints)
        doc.enemySpawns.push_back({doc.NewUid(), sp});
    // Must follow the loops, since it scans the objects already loaded.
    doc.ResetID();
    return doc;
}

mapdata::World MapDocument::ToWorld() const {
    mapdata::World world;
    world.mapInfo = mapInfo;
    world.worldData.reserve(floors.size());
    for (const EditorFloor& f : floors) {
        mapdata::Floor record = f.record;
        record.props.clear();
        record.props.reserve(f.objects.size());
        // std::get throws std::bad_variant_access for another kind of record, so a floor's list
        // must hold entities only.
        for (const EditorObject& o : f.objects)
            record.props.push_back(std::get<mapdata::Entity>(o.record));
        world.worldData.push_back(std::move(record));
    }
    for (const EditorObject& o : playerSpawns)
        world.playerSpawnPoints.push_back(std::get<mapdata::PlayerSpawnPoint>(o.record));
    for (const EditorObject& o : enemySpawns)
        world.enemySpawnPoints.push_back(std::get<mapdata::EnemySpawnPoint>(o.record));
    return world;
}

void MapDocument::RestoreFrom(const MapDocument& state) {
    // Read before the assignment below overwrites lastUid_. With 12 here and 9 in the snapshot,
    // the next uid is 13, not 10. MAX_ID does go back to the snapshot's value.
    const ObjectUid last = std::max(lastUid_, state.lastUid_);
    *this = state;
    lastUid_ = last;
}

EditorObject* MapDocument::Find(ObjectUid uid) {
    // Casting const away is sound because this overload runs on a non-const document.
    return const_cast<EditorObject*>(static_cast<const MapDocument&>(*this).Find(uid));
}

const EditorObject* MapDocument::Find(ObjectUid uid) const {
    for (const EditorFloor& f : floors) {
        for (const EditorObject& o : f.objects) {
            if (o.uid == uid)
                return &o;
        }
    }
    for (const auto* list : {&playerSpawns, &enemySpawns}) {
        for (const EditorObject& o : *list) {
            if (o.uid == uid)
                return &o;
        }
    }
    return nullptr;
}

std::optional<ObjectSlot> MapDocument::SlotOf(ObjectUid uid) const {
    for (const EditorFloor& f : floors) {
        for (std::size_t i = 0; i < f.objects.size(); ++i) {
            if (f.objects[i].uid == uid)
                return ObjectSlot{f.uid, i};
        }
    }
    for (const auto* list : {&playerSpawns, &enemySpawns}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            // Uids start at 1, so floor 0 can't match a real floor. The slot doesn't say which
            // spawn list it means; Insert learns that from the record.
            if ((*list)[i].uid == uid)
                return ObjectSlot{0, i};
        }
    }
    return std::nullopt;
}

const EditorFloor* MapDocument::FloorOf(ObjectUid uid) const {
    for (const EditorFloor& f : floors) {
        for (const EditorObject& o : f.objects) {
            if (o.uid == uid)
                return &f;
        }
    }
    const EditorObject* o = Find(uid);
    if (!o)
        return nullptr;
    // The floors were searched above, so the object came from a spawn list, whose records have a
    // floor number. The result is null when no floor has that number.
    return FindFloorByIndex(static_cast<const mapdata::SpawnPoint&>(o->Base()).floor);
}

EditorFloor* MapDocument::FindFloor(ObjectUid uid) {
    return const_cast<EditorFloor*>(static_cast<const MapDocument&>(*this).FindFloor(uid));
}

const EditorFloor* MapDocument::FindFloor(ObjectUid uid) const {
    for (const EditorFloor& f : floors) {
        if (f.uid == uid)
            return &f;
    }
    return nullptr;
}

EditorFloor* MapDocument::FindFloorByIndex(int floorIndex) {
    return const_cast<EditorFloor*>(
        static_cast<const MapDocument&>(*this).FindFloorByIndex(floorIndex));
}

const EditorFloor* MapDocument::FindFloorByIndex(int floorIndex) const {
    // If two floors share a number, the first in file order wins.
    for (const EditorFloor& f : floors) {
        if (f.record.index == floorIndex)
            return &f;
    }
    return nullptr;
}

std::vector<EditorObject>* MapDocument::SpawnList(const ObjectRecord& record) {
    if (std::holds_alternative<mapdata::PlayerSpawnPoint>(record))
        return &playerSpawns;
    if (std::holds_alternative<mapdata::EnemySpawnPoint>(record))
        return &enemySpawns;
    // Null means an entity, whose list depends on its slot's floor.
    return nullptr;
}

std::optional<PlacedObject> MapDocument::Remove(ObjectUid uid) {
    for (EditorFloor& f : floors) {
        for (std::size_t i = 0; i < f.objects.size(); ++i) {
            if (f.objects[i].uid == uid) {
                // The object is moved out before erase shifts later ones down, so `i` is also the
                // index that restores the order.
                PlacedObject placed{std::move(f.objects[i]), {f.uid, i}};
                f.objects.erase(f.objects.begin() + static_cast<std::ptrdiff_t>(i));
                return placed;
            }
        }
    }
    for (auto* list : {&playerSpawns, &enemySpawns}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            if ((*list)[i].uid == uid) {
                PlacedObject placed{std::move((*list)[i]), {0, i}};
                list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
                return placed;
            }
        }
    }
    return std::nullopt;
}

void MapDocument::Insert(const PlacedObject& placed) {
    std::vector<EditorObject>* list = SpawnList(placed.object.record);
    if (!list) {
        EditorFloor* f = FindFloor(placed.slot.floor);
        // Thrown before anything is changed.
        if (!f)
            throw std::invalid_argument("object inserted into a floor that is not in the map");
        list = &f->objects;
    }
    // Index 5 in a list of 3 becomes 3, which appends.
    const std::size_t at = std::min(placed.slot.index, list->size());
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(at), placed.object);
    // Keeps NewUid ahead of a uid that came from outside: inserting 20 when the last was 15 makes
    // the next one 21.
    lastUid_ = std::max(lastUid_, placed.object.uid);
}

std::optional<EditorObject> MapDocument::Replace(const EditorObject& object) {
    EditorObject* current = Find(object.uid);
    if (!current)
        return std::nullopt;
    // The object keeps its list and position, so the new record must be of the same kind as the
    // old one, or ToWorld's std::get will throw.
    EditorObject old = std::move(*current);
    *current = object;
    return old;
}

// The pointers refer into the document's vectors, so inserting or removing objects or floors can
// invalidate them.
std::vector<const EditorObject*> MapDocument::AllObjects() const {
    std::vector<const EditorObject*> out;
    out.reserve(ObjectCount());
    for (const EditorFloor& f : floors) {
        for (const EditorObject& o : f.objects)
            out.push_back(&o);
    }
    for (const EditorObject& o : playerSpawns)
        out.push_back(&o);
    for (const EditorObject& o : enemySpawns)
        out.push_back(&o);
    return out;
}

std::vector<EditorObject*> MapDocument::AllObjects() {
    std::vector<EditorObject*> out;
    out.reserve(ObjectCount());
    for (EditorFloor& f : floors) {
        for (EditorObject& o : f.objects)
            out.push_back(&o);
    }
    for (EditorObject& o : playerSpawns)
        out.push_back(&o);
    for (EditorObject& o : enemySpawns)
        out.push_back(&o);
    return out;
}

std::size_t MapDocument::ObjectCount() const {
    std::size_t n = playerSpawns.size() + enemySpawns.size();
    for (const EditorFloor& f : floors)
        n += f.objects.size();
    return n;
}

int MapDocument::LargestID() const {
    // Starting from 0 means negative ids never lower the result. Player spawn points are not
    // scanned.
    int largest = 0;
    for (const EditorFloor& f : floors) {
        for (const EditorObject& o : f.objects)
            largest = std::max(largest, o.Base().id);
    }
    for (const EditorObject& o : enemySpawns)
        largest = std::max(largest, o.Base().id);
    return largest;
}

void MapDocument::ResetID() {
    // A largest ID of 7 gives 8.
    MAX_ID = LargestID() + 1;
}

}  // namespace hf::editor
