/*
 * Makes document edits reversible by storing what each object was before and after. ObjectEdit
 * changes the document at once and logs every step, and Finish hands the log to an ObjectsCommand,
 * which therefore describes work already done. Undo and Redo then replay the log backward or
 * forward. SameRecord decides what counts as a change, both here and in the map view's Sync.
 */
#include "game/editor/commands/Commands.h"

#include <utility>

namespace hf::editor {

namespace {

// Compares contents, not pointers: two absent data objects are equal, an absent and a present one
// are not. A field added to a data type must be added here too, otherwise an edit of that field
// alone is dropped by ObjectEdit::Change and not shown by Sync. The casts rely on the kind check
// before the switch.
bool SameData(const mapdata::ObjectData* a, const mapdata::ObjectData* b) {
    using Kind = mapdata::ObjectData::Kind;
    if (!a || !b)
        return a == b;
    if (a->GetKind() != b->GetKind())
        return false;
    switch (a->GetKind()) {
        case Kind::Base:
            return true;
        case Kind::Note:
            return static_cast<const mapdata::NoteData&>(*a).content ==
                   static_cast<const mapdata::NoteData&>(*b).content;
        case Kind::Ambient: {
            const auto& x = static_cast<const mapdata::AmbientData&>(*a);
            const auto& y = static_cast<const mapdata::AmbientData&>(*b);
            return x.size == y.size && x.ambientName == y.ambientName;
        }
        case Kind::Vent:
            return static_cast<const mapdata::VentData&>(*a).targetID ==
                   static_cast<const mapdata::VentData&>(*b).targetID;
        case Kind::Remote: {
            const auto& x = static_cast<const mapdata::RemoteData&>(*a);
            const auto& y = static_cast<const mapdata::RemoteData&>(*b);
            return x.targetID == y.targetID && x.targetAction == y.targetAction;
        }
        case Kind::Trigger: {
            const auto& x = static_cast<const mapdata::TriggerData&>(*a);
            const auto& y = static_cast<const mapdata::TriggerData&>(*b);
            if (x.oneTime != y.oneTime || !(x.size == y.size) ||
                x.remoteData.has_value() != y.remoteData.has_value())
                return false;
            // Both sides have remote data or neither has, as checked above, so testing x is enough
            // before reading y.
            return !x.remoteData || (x.remoteData->targetID == y.remoteData->targetID &&
                                     x.remoteData->targetAction == y.remoteData->targetAction);
        }
        case Kind::Door: {
            const auto& x = static_cast<const mapdata::DoorData&>(*a);
            const auto& y = static_cast<const mapdata::DoorData&>(*b);
            return x.keyName == y.keyName && x.keyID == y.keyID;
        }
        case Kind::Key:
            return static_cast<const mapdata::KeyData&>(*a).keyID ==
                   static_cast<const mapdata::KeyData&>(*b).keyID;
        case Kind::InteractGroup:
            return static_cast<const mapdata::InteractGroupData&>(*a).actions ==
                   static_cast<const mapdata::InteractGroupData&>(*b).actions;
        case Kind::Light: {
            const auto& x = static_cast<const mapdata::LightData&>(*a);
            const auto& y = static_cast<const mapdata::LightData&>(*b);
            return x.lightColor == y.lightColor && x.lightBehaviorType == y.lightBehaviorType &&
                   x.castShadows == y.castShadows && x.lightSize == y.lightSize &&
                   x.lightSpriteID == y.lightSpriteID;
        }
    }
    // A kind without a case counts as different, so its edits are still logged and redrawn.
    return false;
}

// Numbers are compared exactly, without tolerance, so even the smallest move is a change.
bool SameBase(const mapdata::WorldObject& a, const mapdata::WorldObject& b) {
    return a.id == b.id && a.isStatic == b.isStatic && a.position == b.position &&
           a.scale == b.scale && a.angle == b.angle &&
           SameData(a.objectData.get(), b.objectData.get());
}

}  // namespace

// The index check ensures both hold the same type, so the std::get calls on b cannot throw. The
// last part takes whatever is left as an enemy spawn point; a further record type needs its own
// branch before it.
bool SameRecord(const ObjectRecord& a, const ObjectRecord& b) {
    if (a.index() != b.index())
        return false;
    if (const auto* x = std::get_if<mapdata::Entity>(&a)) {
        const auto& y = std::get<mapdata::Entity>(b);
        return SameBase(*x, y) && x->objectName == y.objectName && x->resID == y.resID &&
               x->castShadows == y.castShadows && x->canInteract == y.canInteract;
    }
    if (const auto* x = std::get_if<mapdata::PlayerSpawnPoint>(&a)) {
        const auto& y = std::get<mapdata::PlayerSpawnPoint>(b);
        return SameBase(*x, y) && x->floor == y.floor && x->forEnemy == y.forEnemy;
    }
    const auto& x = std::get<mapdata::EnemySpawnPoint>(a);
    const auto& y = std::get<mapdata::EnemySpawnPoint>(b);
    return SameBase(x, y) && x.floor == y.floor && x.enemyType == y.enemyType &&
           x.spawnType == y.spawnType;
}

// A missing side stands for "not in the document": only `from` removes, only `to` inserts, both
// replace. Replacing passes no slot, so a changed object keeps its place in its list.
void ObjectsCommand::Apply(MapDocument& doc, const std::optional<PlacedObject>& from,
                           const std::optional<PlacedObject>& to) {
    if (from && !to) {
        doc.Remove(from->object.uid);
    } else if (!from && to) {
        doc.Insert(*to);
    } else if (from && to) {
        doc.Replace(to->object);
    }
}

void ObjectsCommand::Redo(MapDocument& doc) {
    for (const ObjectChange& c : changes_)
        Apply(doc, c.before, c.after);
}

// Runs last change first with the sides swapped, because each slot holds the index at the moment
// of its change. Removing C and then D from A B C D logs index 2 twice; putting back D, then C, at
// 2 restores A B C D, while the other order would give A B D C.
void ObjectsCommand::Undo(MapDocument& doc) {
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it)
        Apply(doc, it->after, it->before);
}

// Appends the object and returns its uid. A uid of 0 asks for a new one; any other is kept.
// Entities go into their floor's list, spawn points into the document's own lists with floor 0 in
// the slot.
ObjectUid ObjectEdit::Add(EditorObject object, ObjectUid floor) {
    if (object.uid == 0)
        object.uid = doc_.NewUid();
    std::size_t index = 0;
    if (object.IsEntity()) {
        const EditorFloor* f = doc_.FindFloor(floor);
        index = f ? f->objects.size() : 0;
    } else if (std::holds_alternative<mapdata::PlayerSpawnPoint>(object.record)) {
        index = doc_.playerSpawns.size();
        floor = 0;
    } else {
        index = doc_.enemySpawns.size();
        floor = 0;
    }
    PlacedObject placed{std::move(object), {floor, index}};
    doc_.Insert(placed);
    // Read before the next line moves `placed` into the log.
    const ObjectUid uid = placed.object.uid;
    changes_.push_back({std::nullopt, std::move(placed)});
    return uid;
}

// The document hands back the object with its slot, which is what Undo needs to put it back. An
// unknown uid logs nothing.
bool ObjectEdit::Remove(ObjectUid uid) {
    std::optional<PlacedObject> removed = doc_.Remove(uid);
    if (!removed)
        return false;
    changes_.push_back({std::move(removed), std::nullopt});
    return true;
}

bool ObjectEdit::Change(const EditorObject& object) {
    const std::optional<ObjectSlot> slot = doc_.SlotOf(object.uid);
    const EditorObject* current = doc_.Find(object.uid);
    if (!slot || !current || SameRecord(current->record, object.record))
        return false;
    // Copied before Replace, since `current` points at the document's own object, which is about
    // to be overwritten. Both sides share one slot.
    PlacedObject before{*current, *slot};
    doc_.Replace(object);
    changes_.push_back({std::move(before), PlacedObject{object, *slot}});
    return true;
}

// Moves the log out, so an edit is finished once. Without changes the result is a command with an
// empty list, not null.
std::unique_ptr<ObjectsCommand> ObjectEdit::Finish(std::string name) {
    return std::make_unique<ObjectsCommand>(std::move(name), std::move(changes_));
}

// Both directions assign the whole map info, so no field has to be tracked separately.
void MapInfoCommand::Redo(MapDocument& doc) {
    doc.mapInfo = after_;
}

void MapInfoCommand::Undo(MapDocument& doc) {
    doc.mapInfo = before_;
}

}  // namespace hf::editor
