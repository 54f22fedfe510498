/*
 * Checks that the map editor's manager can change a document and take every listed kind of change
 * back to the exact same bytes. Most tests load the shared sample map into a fresh MapManager, run
 * one or more commands, and compare serialised snapshots or look objects up by ID. The rest start
 * from an empty map with a chosen number of floors and pin down floor limits, messages, layout and
 * selection. Links between objects get special attention, since deleting, pasting and renumbering
 * must each leave them consistent. Many expected numbers and indices depend on the contents and
 * order of the sample map.
 */
#include "game/editor/MapManager.h"

#include <functional>

#include <gtest/gtest.h>

#include "game/editor/EditorFixture.h"
#include "game/editor/files/MapFileManager.h"

namespace hf::editor {
namespace {

using testing::Bytes;
using testing::Catalogue;
using testing::EveryKindMap;

// Goes through the saved world form instead of comparing live objects, so equality means the
// records match byte for byte. State that ToWorld does not carry over cannot make two snapshots
// differ.
std::string Snapshot(const MapManager& maps) {
    return Bytes(maps.document().ToWorld());
}

// Returns a copy, so changing the result leaves the document alone until the copy is handed to a
// command such as ChangeObjects. The IsEntity check skips other kinds of object that carry the
// same id.
EditorObject ByID(const MapManager& maps, int id) {
    for (const EditorObject* o : maps.document().AllObjects()) {
        if (o->Base().id == id && o->IsEntity())
            return *o;
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so a default object is still
    // returned to the caller.
    ADD_FAILURE() << "no object " << id;
    return {};
}

TEST(MapManager, EveryEditIsUndoneAndRedoneToTheExactRecords) {
    struct Case {
        const char* name;
        // The void return type matters: the ASSERT macros used in some of these lambdas expand to
        // a plain return. A failed ASSERT therefore leaves only the lambda, and the loop below
        // carries on with its own checks.
        std::function<void(MapManager&)> edit;
    };
    const std::vector<Case> cases = {
        {"place",
         [](MapManager& m) {
             m.PlaceObject("Crate", {3, 4, 0});
         }},
        {"place light",
         [](MapManager& m) {
             m.PlaceObject("Ceiling Lamp", {1, 1, 0});
         }},
        {"delete linked door", [](MapManager& m) { m.DeleteObjects({ByID(m, 10).uid}); }},
        {"delete several",
         [](MapManager& m) {
             m.DeleteObjects({ByID(m, 11).uid, ByID(m, 12).uid, ByID(m, 16).uid});
         }},
        {"move",
         [](MapManager& m) {
             // The edit is made on a copy. The document still holds the old position when
             // ChangeObjects is called, and the copy keeps its uid, by which objects are looked
             // up.
             EditorObject o = ByID(m, 13);
             o.Base().position.x += 2.5f;
             m.ChangeObjects("Move", {o});
         }},
        {"rotate live",
         [](MapManager& m) {
             // Here the object changes inside the document first, as during a drag. The copy must
             // be taken before that, because it is the only record of the old angle that
             // CommitLiveEdit receives.
             const EditorObject before = ByID(m, 14);
             m.document().Find(before.uid)->Base().angle = 45;
             m.CommitLiveEdit("Rotate", {before});
         }},
        {"field edit",
         [](MapManager& m) {
             EditorObject o = ByID(m, 12);
             o.AsEntity()->objectData.As<mapdata::LightData>()->lightSize = 9;
             m.ChangeObjects("Light size", {o});
         }},
        {"paste",
         [](MapManager& m) {
             // Switch 14 targets door 10, so this case also covers a paste whose link has to be
             // pointed at the new door.
             m.PasteObjects({ByID(m, 10), ByID(m, 14)}, {4, 4});
         }},
        {"add floor", [](MapManager& m) { ASSERT_TRUE(m.AddFloor(2, false, 10, 10).isSuccess); }},
        {"resize floor",
         [](MapManager& m) { ASSERT_TRUE(m.ChangeFloorProperties(0, true, 60, 30).isSuccess); }},
        {"delete floor", [](MapManager& m) { ASSERT_TRUE(m.DeleteFloor(0).isSuccess); }},
        {"map info",
         [](MapManager& m) {
             // Takes a copy of the map info, changes one field and passes the whole record back as
             // the new value.
             mapdata::MapInfo info = m.mapInfo();
             info.description = "changed";
             m.ChangeMapInfo(info);
         }},
        {"renumber", [](MapManager& m) { m.ResetObjectIDs(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case keeps one edit's history and dirty flag from reaching the
        // next.
        MapManager maps(Catalogue());
        maps.SetDocument(MapDocument::FromWorld(EveryKindMap()));
        const std::string before = Snapshot(maps);
        c.edit(maps);
        const std::string after = Snapshot(maps);
        // Guards against an edit that silently does nothing, for which all the undo and redo
        // comparisons below would pass without proving anything.
        EXPECT_NE(after, before);
        EXPECT_TRUE(maps.history.IsDirty());
        ASSERT_TRUE(maps.Undo());
        EXPECT_EQ(Snapshot(maps), before);
        // Undoing back to the opened state must also clear the dirty flag, not just restore the
        // records.
        EXPECT_FALSE(maps.history.IsDirty());
        ASSERT_TRUE(maps.Redo());
        EXPECT_EQ(Snapshot(maps), after);
        // The second undo shows that a redo leaves the step in a state from which it can be undone
        // again.
        ASSERT_TRUE(maps.Undo());
        EXPECT_EQ(Snapshot(maps), before);
    }
}

// Element i of states holds the snapshot after i edits, so five edits give six entries. Walking
// down and up that list checks each intermediate state, not only the two ends.
TEST(MapManager, ASequenceOfEditsUndoesBackToTheOpenedFile) {
    MapManager maps(Catalogue());
    maps.SetDocument(MapDocument::FromWorld(EveryKindMap()));
    std::vector<std::string> states{Snapshot(maps)};
    maps.PlaceObject("Crate", {1, 2, 0});
    states.push_back(Snapshot(maps));
    maps.AddFloor(2, false, 30, 30);
    states.push_back(Snapshot(maps));
    maps.PlaceObject("Generator", {80, 0, 0});
    states.push_back(Snapshot(maps));
    maps.DeleteFloor(1);
    states.push_back(Snapshot(maps));
    maps.DeleteObjects({ByID(maps, 10).uid});
    states.push_back(Snapshot(maps));
    // Counts down from 5 to 1 and compares with entry i - 1. Stopping at 1 matters because the
    // index is unsigned and i - 1 would wrap at 0.
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(maps.Undo());
        EXPECT_EQ(Snapshot(maps), states[i - 1]) << i;
    }
    // All five steps are used up, so a further undo reports false. The same holds for redo after
    // the second loop.
    EXPECT_FALSE(maps.Undo());
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(maps.Redo());
        EXPECT_EQ(Snapshot(maps), states[i]) << i;
    }
    EXPECT_FALSE(maps.Redo());
}

// Adding and resizing have different lower limits: a 3 x 3 floor can be added, but an existing
// floor cannot be resized to 3 x 3. Each failing row also fixes the exact message text.
TEST(MapManager, FloorCommandsKeepTheirLimitsAndMessages) {
    struct Case {
        const char* name;
        std::function<CommandStatus(MapManager&)> command;
        const char* message;  // "" for success
    };
    const std::vector<Case> cases = {
        {"add 3x3", [](MapManager& m) { return m.AddFloor(3, false, 3, 3); }, ""},
        {"add 81 wide", [](MapManager& m) { return m.AddFloor(3, false, 81, 10); },
         "Invalid map size."},
        {"add 0 high", [](MapManager& m) { return m.AddFloor(3, false, 10, 0); },
         "Invalid map size."},
        {"add existing", [](MapManager& m) { return m.AddFloor(1, false, 10, 10); },
         "A floor with Floor No 1 already exists."},
        {"add sixth with a bad size",
         [](MapManager& m) {
             // Brings the map from three floors to five. The sixth request also has an invalid 0 x
             // 0 size, so the expected message proves that the floor count is checked before the
             // size.
             m.AddFloor(3, false, 10, 10);
             m.AddFloor(4, false, 10, 10);
             return m.AddFloor(5, false, 0, 0);
         },
         "Maximum amount of floors reached."},
        {"resize 3x3", [](MapManager& m) { return m.ChangeFloorProperties(0, false, 3, 3); },
         "Invalid map size. Must be between 5 and 80"},
        {"resize missing", [](MapManager& m) { return m.ChangeFloorProperties(7, false, 10, 10); },
         "Floor No 7 does not exist."},
        {"delete -1", [](MapManager& m) { return m.DeleteFloor(-1); },
         "Invalid floor no. to be deleted."},
        {"delete 3", [](MapManager& m) { return m.DeleteFloor(3); },
         "Invalid floor no. to be deleted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapManager maps(Catalogue());
        // Gives floors 0, 1 and 2. That makes 3 the first free number for adding, 1 a duplicate,
        // and 3 out of range for deleting.
        maps.ResetMap(3);
        std::vector<std::string> shown;
        // The callback writes to shown by reference, so shown is declared first and outlives the
        // subscription when the loop body ends.
        Subscription sub = CommandStatus::onCommandDone.Subscribe([&](const CommandStatus& s) {
            if (!s.isSuccess)
                shown.push_back(s.errorMessage);
        });
        const CommandStatus status = c.command(maps);
        EXPECT_EQ(status.isSuccess, std::string(c.message).empty());
        EXPECT_EQ(status.errorMessage, c.message);
        if (!status.isSuccess) {
            // Calling back() on an empty vector is undefined, so the test must stop here if no
            // error was announced.
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), c.message);
        }
    }
}

// The expected positions fit a step of half a floor's own width plus 40. From width 50 that is 25
// + 40 = 65, and from width 80 it is 40 + 40 = 80, giving 145. The width of the floor being placed
// plays no part: 80 and 30 both land on 65 behind the first floor.
TEST(MapManager, FloorsAreLaidOutSideBySideAndRenumberedOnDelete) {
    MapManager maps(Catalogue());
    maps.ResetMap(1);
    ASSERT_TRUE(maps.ChangeFloorProperties(0, false, 50, 50).isSuccess);
    ASSERT_TRUE(maps.AddFloor(1, false, 80, 20).isSuccess);
    ASSERT_TRUE(maps.AddFloor(2, false, 30, 20).isSuccess);
    // Captures the manager by reference, so each call reads the positions as they are at that
    // moment.
    auto xs = [&] {
        std::vector<float> out;
        for (const EditorFloor* f : maps.floors())
            out.push_back(f->record.position.x);
        return out;
    };
    EXPECT_EQ(xs(), (std::vector<float>{0, 65, 145}));
    // The ground tile moves with its floor.
    EXPECT_EQ(MainTile(*maps.floors()[2])->Base().position.x, 145.0f);

    // Removing the middle floor turns the 30-wide floor from number 2 into number 1 and pulls it
    // from 145 to 65, together with its ground tile.
    ASSERT_TRUE(maps.DeleteFloor(1).isSuccess);
    ASSERT_EQ(maps.floors().size(), 2u);
    EXPECT_EQ(maps.floors()[1]->record.index, 1);
    EXPECT_EQ(maps.floors()[1]->record.width, 30);
    EXPECT_EQ(xs(), (std::vector<float>{0, 65}));
    EXPECT_EQ(maps.currentSelectedFloor(), maps.floors()[1]);
    EXPECT_EQ(MainTile(*maps.floors()[1])->Base().position.x, 65.0f);

    // Next on the last floor wraps to the first, previous on the first to the last.
    maps.SelectFloor(2);
    // Two floors remain at positions 0 and 1, so a request for 2 is one past the end.
    EXPECT_EQ(maps.SelectedFloorPosition(), 0);
    maps.SelectFloor(-1);
    EXPECT_EQ(maps.SelectedFloorPosition(), 1);

    // Deleting the last floors leaves one fresh 50 x 50 floor with its ground tile.
    ASSERT_TRUE(maps.DeleteFloor(0).isSuccess);
    // The same number works twice because the remaining floor was renumbered to 0 by the first
    // deletion.
    ASSERT_TRUE(maps.DeleteFloor(0).isSuccess);
    ASSERT_EQ(maps.floors().size(), 1u);
    EXPECT_EQ(maps.floors()[0]->record.width, 50);
    EXPECT_NE(MainTile(*maps.floors()[0]), nullptr);
}

TEST(MapManager, ResizingWarnsAboutObjectsLeftOutsideAndCopesWithoutAGroundTile) {
    MapManager maps(Catalogue());
    mapdata::World w = EveryKindMap();
    // Removes the first prop of the second world entry, so resizing that floor has no tile to
    // scale and must still succeed.
    w.worldData[1].props.erase(w.worldData[1].props.begin());  // no ground tile
    maps.SetDocument(MapDocument::FromWorld(w));
    std::vector<std::string> notices;
    Subscription sub = maps.onNotice.Subscribe([&](const std::string& n) { notices.push_back(n); });
    ASSERT_TRUE(maps.ChangeFloorProperties(1, false, 20, 12).isSuccess);
    ASSERT_TRUE(maps.ChangeFloorProperties(0, false, 6, 6).isSuccess);
    // Two resizes ran, but only one of them may warn.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("outside the resized floor"), std::string::npos);
    EXPECT_EQ(MainTile(*maps.floors()[0])->AsEntity()->scale.x, 6.0f);
}

TEST(MapManager, DeletingATargetClearsTheLinksToItInTheSameStep) {
    MapManager maps(Catalogue());
    maps.SetDocument(MapDocument::FromWorld(EveryKindMap()));
    std::vector<std::string> notices;
    Subscription sub = maps.onNotice.Subscribe([&](const std::string& n) { notices.push_back(n); });
    // The return value counts deleted objects only. The three links cleared along with the door
    // are reported through the notice instead.
    ASSERT_EQ(maps.DeleteObjects({ByID(maps, 10).uid}), 1);
    EXPECT_EQ(ByID(maps, 14).AsEntity()->objectData.As<mapdata::RemoteData>()->targetID, -1);
    EXPECT_EQ(
        ByID(maps, 15).AsEntity()->objectData.As<mapdata::TriggerData>()->remoteData->targetID, -1);
    // ByID returns a temporary, so it is kept under a name for as long as the reference to its
    // actions is in use.
    const EditorObject group = ByID(maps, 19);
    const auto& actions = group.AsEntity()->objectData.As<mapdata::InteractGroupData>()->actions;
    // A single-target link is set to -1, but in a group the action aimed at the door is gone from
    // the list, leaving only the one for 14.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].id, 14);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Cleared 3 links to deleted objects.");
    // One undo brings back the door and every link.
    maps.Undo();
    // Compares with a freshly built sample map rather than an earlier snapshot, so it also shows
    // that loading and writing back changes no byte.
    EXPECT_EQ(Snapshot(maps), Bytes(EveryKindMap()));
    // A fixed ground tile is never deleted.
    EXPECT_EQ(maps.DeleteObjects({maps.document().floors[0].objects[0].uid}), 0);
}

TEST(MapManager, PasteGivesNewIDsAndRepointsLinksInsideTheGroup) {
    MapManager maps(Catalogue());
    maps.SetDocument(MapDocument::FromWorld(EveryKindMap()));
    const std::vector<EditorObject> clip = {ByID(maps, 10), ByID(maps, 14), ByID(maps, 15)};
    // Read before the paste, because new IDs continue from this value in clip order: the door gets
    // next + 1, the switch next + 2 and the trigger next + 3.
    const int next = maps.document().MAX_ID;
    const auto pasted = maps.PasteObjects(clip, {5, 5});
    ASSERT_EQ(pasted.size(), 3u);
    const EditorObject* door = maps.document().Find(pasted[0]);
    const EditorObject* sw = maps.document().Find(pasted[1]);
    const EditorObject* trig = maps.document().Find(pasted[2]);
    EXPECT_EQ(door->Base().id, next + 1);
    EXPECT_EQ(sw->Base().id, next + 2);
    EXPECT_EQ(trig->Base().id, next + 3);
    // The copied switch pointed at 10. Since 10 was in the clip too, the link must follow the
    // copy, not the original door.
    EXPECT_EQ(sw->AsEntity()->objectData.As<mapdata::RemoteData>()->targetID, next + 1);
    EXPECT_EQ(trig->AsEntity()->objectData.As<mapdata::TriggerData>()->remoteData->targetID,
              next + 1);
    // The group's centre lands on the view's centre.
    float cx = 0;
    for (ObjectUid u : pasted)
        cx += maps.document().Find(u)->Base().position.x;
    EXPECT_NEAR(cx / 3, 5.0f, 1e-4);
    // A link out of the group keeps its target; pasting again gives other IDs.
    const auto again = maps.PasteObjects({ByID(maps, 14)}, {0, 0});
    const EditorObject* sw2 = maps.document().Find(again[0]);
    // Only the switch was in this clip, so there is no new door to point at and the target stays
    // 10.
    EXPECT_EQ(sw2->AsEntity()->objectData.As<mapdata::RemoteData>()->targetID, 10);
    EXPECT_EQ(sw2->Base().id, next + 4);
}

// New IDs run from 1 without gaps, floor by floor in object order, and continue into the enemy
// spawns. Links must be translated with the same old-to-new mapping.
TEST(MapManager, RenumberingRemapsEveryLink) {
    MapManager maps(Catalogue());
    maps.SetDocument(MapDocument::FromWorld(EveryKindMap()));
    ASSERT_TRUE(maps.ResetObjectIDs().isSuccess);
    std::vector<int> ids;
    for (const EditorFloor& f : maps.document().floors) {
        for (const EditorObject& o : f.objects)
            ids.push_back(o.Base().id);
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], static_cast<int>(i) + 1);
    // The door was the third object of floor 0: every link to it follows.
    const EditorObject& door = maps.document().floors[0].objects[2];
    // The fixed indices here rely on the object order of the sample map. This check stops the test
    // if the third object is no longer the door.
    ASSERT_EQ(door.TemplateName(), "Key Door");
    const EditorObject& sw = maps.document().floors[0].objects[6];
    EXPECT_EQ(sw.AsEntity()->objectData.As<mapdata::RemoteData>()->targetID, door.Base().id);
    const EditorObject& vent = maps.document().floors[0].objects[8];
    const EditorObject& vent2 = maps.document().floors[1].objects[2];
    // The two vents sit on different floors and target each other, so remapping one floor at a
    // time with separate tables would break this pair.
    EXPECT_EQ(vent.AsEntity()->objectData.As<mapdata::VentData>()->targetID, vent2.Base().id);
    EXPECT_EQ(vent2.AsEntity()->objectData.As<mapdata::VentData>()->targetID, vent.Base().id);
    EXPECT_EQ(maps.document().enemySpawns[0].Base().id, static_cast<int>(ids.size()) + 1);
}

}  // namespace
}  // namespace hf::editor
