// The two kinds of edit every editor operation is made of: a list of object changes (place,
// delete, move, rotate, a field edit, paste) and a whole-document change (floors, map info,
// renumbering), both undone exactly.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/editor/MapDocument.h"
#include "game/editor/commands/History.h"

namespace hf::editor {

// One object before and after an edit: no `before` for a placed object, no `after` for a
// deleted one.
struct ObjectChange {
    std::optional<PlacedObject> before;
    std::optional<PlacedObject> after;
};

// Changes of single objects, applied in order and undone in reverse order.
class ObjectsCommand final : public EditorCommand {
public:
    ObjectsCommand(std::string name, std::vector<ObjectChange> changes)
        : name_(std::move(name)), changes_(std::move(changes)) {}
    std::string Name() const override { return name_; }
    void Redo(MapDocument& doc) override;
    void Undo(MapDocument& doc) override;
    const std::vector<ObjectChange>& Changes() const { return changes_; }

private:
    static void Apply(MapDocument& doc, const std::optional<PlacedObject>& from,
                      const std::optional<PlacedObject>& to);
    std::string name_;
    std::vector<ObjectChange> changes_;
};

// Records object changes while they are made on the document, so that the slots of a list of
// removals and insertions are the ones each step really used.
class ObjectEdit {
public:
    explicit ObjectEdit(MapDocument& doc) : doc_(doc) {}
    // Adds an object at the end of its floor (or spawn list); returns its uid.
    ObjectUid Add(EditorObject object, ObjectUid floor);
    // Deletes an object; false when it is not in the document.
    bool Remove(ObjectUid uid);
    // Replaces an object's record; false when it is absent or unchanged.
    bool Change(const EditorObject& object);
    bool Empty() const { return changes_.empty(); }
    // The command holding what was done (already applied to the document).
    std::unique_ptr<ObjectsCommand> Finish(std::string name);

private:
    MapDocument& doc_;
    std::vector<ObjectChange> changes_;
};

// The whole document before and after an edit.
class SnapshotCommand final : public EditorCommand {
public:
    SnapshotCommand(std::string name, MapDocument before, MapDocument after)
        : name_(std::move(name)), before_(std::move(before)), after_(std::move(after)) {}
    std::string Name() const override { return name_; }
    void Redo(MapDocument& doc) override { doc.RestoreFrom(after_); }
    void Undo(MapDocument& doc) override { doc.RestoreFrom(before_); }

private:
    std::string name_;
    MapDocument before_;
    MapDocument after_;
};

// The map info before and after an edit (the floors and objects are not copied).
class MapInfoCommand final : public EditorCommand {
public:
    MapInfoCommand(mapdata::MapInfo before, mapdata::MapInfo after)
        : before_(std::move(before)), after_(std::move(after)) {}
    std::string Name() const override { return "Change map info"; }
    void Redo(MapDocument& doc) override;
    void Undo(MapDocument& doc) override;

private:
    mapdata::MapInfo before_;
    mapdata::MapInfo after_;
};

// True when two records are the same, field by field (settings included).
bool SameRecord(const ObjectRecord& a, const ObjectRecord& b);

}  // namespace hf::editor
