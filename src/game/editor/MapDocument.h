// The map being edited, as records: the floors in file order with their placed entities, the
// spawn points and the map info. Every editor command changes this document and nothing else;
// the scene shows it (MapView). Keeping the records themselves, rather than rebuilding them from
// scene objects, is what makes open then save give back the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "game/mapdata/MapRecords.h"

namespace hf::editor {

// Identity of a floor or an object inside the editor; never saved, never reused in a document.
using ObjectUid = std::uint64_t;

// The record of one placed thing: an entity on a floor or a spawn point.
using ObjectRecord =
    std::variant<mapdata::Entity, mapdata::PlayerSpawnPoint, mapdata::EnemySpawnPoint>;

// One placed thing with its editor identity.
struct EditorObject {
    ObjectUid uid = 0;
    ObjectRecord record;

    bool IsEntity() const { return std::holds_alternative<mapdata::Entity>(record); }
    // The common part of every record (position, angle, id, settings).
    const mapdata::WorldObject& Base() const;
    mapdata::WorldObject& Base();
    // The entity record, or null for a spawn point.
    const mapdata::Entity* AsEntity() const { return std::get_if<mapdata::Entity>(&record); }
    mapdata::Entity* AsEntity() { return std::get_if<mapdata::Entity>(&record); }
    // The template the object is made from ("Player Spawn Point" / "Enemy Spawn Point" for
    // spawn points).
    std::string TemplateName() const;
};

// Where an object sits: the floor (for entities) and its position in that list.
struct ObjectSlot {
    // The floor of an entity; 0 for spawn points (their floor is the record's `floor`).
    ObjectUid floor = 0;
    // Position in the floor's entities or in the spawn list of its kind.
    std::size_t index = 0;
};

// An object removed from or inserted into the document, with where it goes.
struct PlacedObject {
    EditorObject object;
    ObjectSlot slot;
};

// One floor: the floor record (its `props` are kept in `objects` instead).
struct EditorFloor {
    ObjectUid uid = 0;
    mapdata::Floor record;
    std::vector<EditorObject> objects;
};

class MapDocument {
public:
    mapdata::MapInfo mapInfo;
    // In file order (not necessarily by floor number).
    std::vector<EditorFloor> floors;
    std::vector<EditorObject> playerSpawns;
    std::vector<EditorObject> enemySpawns;
    // The last object ID handed out; the next placed entity gets MAX_ID + 1.
    int MAX_ID = 0;  // NOLINT(readability-identifier-naming): the editor's own name for it

    // A document holding `world` (every object gets a fresh uid).
    static MapDocument FromWorld(const mapdata::World& world);
    // The records in file order.
    mapdata::World ToWorld() const;

    // A uid not used before in this document.
    ObjectUid NewUid() { return ++lastUid_; }
    // Becomes a copy of `state` (an undo snapshot) without handing out its uids again.
    void RestoreFrom(const MapDocument& state);

    // The object with this uid, or null.
    EditorObject* Find(ObjectUid uid);
    const EditorObject* Find(ObjectUid uid) const;
    // Where the object with this uid sits; nullopt when it is not in the document.
    std::optional<ObjectSlot> SlotOf(ObjectUid uid) const;
    // The floor an object stands on: an entity's floor, a spawn point's floor by number.
    const EditorFloor* FloorOf(ObjectUid uid) const;
    EditorFloor* FindFloor(ObjectUid uid);
    const EditorFloor* FindFloor(ObjectUid uid) const;
    EditorFloor* FindFloorByIndex(int floorIndex);
    const EditorFloor* FindFloorByIndex(int floorIndex) const;

    // Removes the object and returns it with its slot; nullopt when absent.
    std::optional<PlacedObject> Remove(ObjectUid uid);
    // Puts an object back at its slot (the index is clamped to the list's end). Throws
    // std::invalid_argument when the slot names a floor that does not exist.
    void Insert(const PlacedObject& placed);
    // Replaces the record of the object with the same uid; returns the old one (nullopt when
    // absent, and then nothing changes).
    std::optional<EditorObject> Replace(const EditorObject& object);

    // Every object: the entities floor by floor, then the survivor and the enemy spawn points.
    std::vector<const EditorObject*> AllObjects() const;
    std::vector<EditorObject*> AllObjects();
    // Number of objects (entities and spawn points).
    std::size_t ObjectCount() const;

    // The largest object ID among the entities and enemy spawn points, 0 when there are none.
    int LargestID() const;
    // MAX_ID = largest ID + 1 (1 for an empty map), as after new, open and reset.
    void ResetID();

private:
    std::vector<EditorObject>* SpawnList(const ObjectRecord& record);
    ObjectUid lastUid_ = 0;
};

}  // namespace hf::editor
