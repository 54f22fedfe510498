/*
 * Saves and opens real map files in a temporary folder, with a map manager and a file manager but
 * no editor scene. A test writes a file, opens it into the map manager, and compares documents or
 * files byte for byte through their serialised text. The open file's name is static state shared
 * by all map managers, so it is checked along with the history's dirty flag. Failures come back as
 * a status with a message, and the tests then check that the map, the name and the old file are
 * unchanged.
 */
#include "game/editor/files/MapFileManager.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/Files.h"

#include "game/editor/EditorFixture.h"
#include "game/editor/MapManager.h"

#include "support/TempDir.h"

namespace hf::editor {
namespace {

using testing::Bytes;
using testing::Catalogue;
using testing::EveryKindMap;

class MapFileTest : public ::testing::Test {
protected:
    // The static file name is cleared before and after each test, so no test starts with a name
    // that another one left.
    void SetUp() override { MapManager::mapFileName.clear(); }
    void TearDown() override { MapManager::mapFileName.clear(); }

    // The order of these members matters: the file manager is built from the folder and the map
    // manager, so both have to come before it.
    hf::testing::TempDir dir{"editor"};
    MapManager maps{Catalogue()};
    MapFileManager files{maps, dir.path()};

    // Puts the text on disk without the file manager's Save, so a test can supply broken files
    // too. The map manager does not notice until the returned path is opened.
    std::filesystem::path Write(const std::string& name, const std::string& text) {
        const auto path = files.PathOf(name);
        WriteFileAtomic(path, text);
        return path;
    }
};

TEST_F(MapFileTest, OpenThenSaveGivesTheSameBytes) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"hollowfen-house",
         ReadFileOrThrow(std::filesystem::path(HF_ASSETS_DIR) / "maps" / "hollowfen-house.json")},
        {"every-kind", Bytes(EveryKindMap())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = Write(c.name, c.text);
        ASSERT_TRUE(files.Open(path).isSuccess);
        // Opening replaces the map without counting as an edit.
        EXPECT_FALSE(maps.history.IsDirty());
        EXPECT_EQ(MapManager::mapFileName, c.name);
        // Saving under another name leaves the source file alone, and the copy is compared with
        // the text that was first written.
        ASSERT_TRUE(files.Save(std::string(c.name) + "-copy").isSuccess);
        EXPECT_EQ(ReadFileOrThrow(files.PathOf(std::string(c.name) + "-copy")), c.text);
        // Open the copy again and save over it: still the same.
        ASSERT_TRUE(files.Open(files.PathOf(std::string(c.name) + "-copy")).isSuccess);
        ASSERT_TRUE(files.Save(std::string(c.name) + "-copy").isSuccess);
        EXPECT_EQ(ReadFileOrThrow(files.PathOf(std::string(c.name) + "-copy")), c.text);
    }
}

TEST_F(MapFileTest, AFailedOpenKeepsTheEditedMapAndItsFileName) {
    const auto good = Write("good", Bytes(EveryKindMap()));
    ASSERT_TRUE(files.Open(good).isSuccess);
    // The edit gives the map something to lose: the loop below can then tell a map that was kept
    // from one that was reloaded.
    ASSERT_NE(maps.PlaceObject("Crate", {1, 1, 0}), 0u);
    const std::string edited = Bytes(maps.document().ToWorld());

    mapdata::World six = EveryKindMap();
    // Copies of the last floor are added with rising indexes until there are six, so the number of
    // floors is wrong but no index repeats.
    while (six.worldData.size() < 6) {
        mapdata::Floor f = six.worldData.back();
        f.index += 1;
        six.worldData.push_back(f);
    }
    mapdata::World badSize = EveryKindMap();
    badSize.worldData[0].width = 81;
    mapdata::World repeated = EveryKindMap();
    repeated.worldData[1].index = 0;
    mapdata::World lostSpawn = EveryKindMap();
    lostSpawn.playerSpawnPoints[0].floor = 4;
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // The rows with an empty message check only the prefix, because searching for an empty string
    // always succeeds.
    const std::vector<Case> cases = {
        {"truncated", Bytes(EveryKindMap()).substr(0, 200), ""},
        {"six-floors", Bytes(six), "Maximum amount of floors reached."},
        {"too-wide", Bytes(badSize), "Invalid map size."},
        {"repeated", Bytes(repeated), "A floor with Floor No 0 already exists."},
        {"lost-spawn", Bytes(lostSpawn), "Spawn point on floor 4"},
        {"bad-tag",
         "{\"mapInfo\":{},\"worldData\":[{\"props\":[{\"objectData\":{\"_type\":\"X\"}}]}]}", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map is not reopened between rows, so every failed open has to leave the same edited
        // map, name and dirty flag for the next one.
        const CommandStatus status = files.Open(Write(c.name, c.text));
        EXPECT_FALSE(status.isSuccess);
        // Searching backwards from position 0 can only match at the start, so this tests that the
        // message begins with the prefix.
        EXPECT_EQ(status.errorMessage.rfind("Opening failed: ", 0), 0u) << status.errorMessage;
        EXPECT_NE(status.errorMessage.find(c.message), std::string::npos) << status.errorMessage;
        EXPECT_EQ(MapManager::mapFileName, "good");
        EXPECT_EQ(Bytes(maps.document().ToWorld()), edited);
        EXPECT_TRUE(maps.history.IsDirty());
    }
    EXPECT_FALSE(files.Open(dir.path() / "missing.json").isSuccess);
}

TEST_F(MapFileTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
    files.NewMap();
    ASSERT_TRUE(files.Save("kept").isSuccess);
    const std::string old = ReadFileOrThrow(files.PathOf("kept"));
    maps.PlaceObject("Crate", {2, 2, 0});
    // A folder in the way of the file makes the rename fail.
    std::filesystem::create_directories(files.PathOf("blocked") / "inside");
    const CommandStatus blocked = files.Save("blocked");
    EXPECT_FALSE(blocked.isSuccess);
    EXPECT_EQ(blocked.errorMessage.rfind("Saving failed: ", 0), 0u);
    // A failed save does not take over the new name, and the unsaved edit still counts as unsaved.
    EXPECT_EQ(MapManager::mapFileName, "kept");
    EXPECT_TRUE(maps.history.IsDirty());

    // A tile without a sprite abandons the save without writing.
    EditorObject tile = maps.document().floors[0].objects.front();
    // This changes a copy; the document gets it only through ChangeObjects on the next line.
    tile.AsEntity()->resID = std::nullopt;
    maps.ChangeObjects("Break tile", {tile});
    EXPECT_FALSE(files.Save("kept").isSuccess);
    // The old text has no crate in it, so equal bytes show that nothing of the edited map was
    // written.
    EXPECT_EQ(ReadFileOrThrow(files.PathOf("kept")), old);
}

TEST_F(MapFileTest, UnnamedMapsAreNamedAfterTheirFile) {
    struct Case {
        std::string mapName;
        std::string fileName;
        std::string expected;
    };
    // A file name of up to three characters gets "-map" added, as "abc" becomes "abc-map". Four
    // characters are enough as they are, and 31 are cut to 20. A map that already has a name keeps
    // it whatever the file is called.
    const std::vector<Case> cases = {
        {"", "ab", "ab-map"},        {"", "abc", "abc-map"},
        {"", "abcd", "abcd"},        {"", std::string(31, 'x'), std::string(20, 'x')},
        {"Named", "other", "Named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        // Starts from a new map in each row, before the name is set, so nothing carries over from
        // the row before.
        files.NewMap();
        maps.mapInfo().mapName = c.mapName;
        ASSERT_TRUE(files.Save(c.fileName).isSuccess);
        EXPECT_EQ(maps.mapInfo().mapName.value_or(""), c.expected);
        // Reads the file back to show that the name was set before writing and not just in memory
        // afterwards.
        const mapdata::World saved =
            mapdata::World::Read(ReadFileOrThrow(files.PathOf(c.fileName)));
        EXPECT_EQ(saved.mapInfo.mapName.value_or(""), c.expected);
        EXPECT_EQ(MapManager::mapFileName, c.fileName);
        EXPECT_TRUE(maps.IsMapSaved());
    }
}

TEST_F(MapFileTest, NewMapHasThreeFloorsWithGroundTilesAndIsNotSaved) {
    files.NewMap();
    EXPECT_FALSE(maps.IsMapSaved());
    EXPECT_EQ(maps.mapInfo().version.value_or(""), "0.1");
    ASSERT_EQ(maps.floors().size(), 3u);
    for (const EditorFloor* f : maps.floors()) {
        EXPECT_EQ(f->record.width, 50);
        const EditorObject* tile = MainTile(*f);
        ASSERT_NE(tile, nullptr);
        // The ground tile is scaled to the floor's width, so the one object covers all 50 units.
        EXPECT_EQ(tile->AsEntity()->scale.x, 50.0f);
        EXPECT_FALSE(tile->AsEntity()->resID.value_or("").empty());
    }
    // The three tiles have IDs 1 to 3; the next object gets 5 (largest + 2).
    const ObjectUid placed = maps.PlaceObject("Crate", {0, 0, 0});
    EXPECT_EQ(maps.document().Find(placed)->Base().id, 5);
}

TEST_F(MapFileTest, DuplicateIDsLoadAndTheNextIDFollowsTheLargest) {
    mapdata::World w = EveryKindMap();
    // Two props share an id on purpose. Opening keeps both as they are instead of renumbering
    // them, so an id cannot be relied on to be unique in a loaded map.
    w.worldData[0].props[2].id = 4;
    w.worldData[0].props[3].id = 4;
    const auto path = Write("dup", Bytes(w));
    ASSERT_TRUE(files.Open(path).isSuccess);
    EXPECT_EQ(maps.document().floors[0].objects[2].Base().id, 4);
    EXPECT_EQ(maps.document().floors[0].objects[3].Base().id, 4);
    const ObjectUid placed = maps.PlaceObject("Crate", {0, 0, 0});
    // The largest id in this map is 102, so the new object gets 104; the repeated 4 plays no part.
    EXPECT_EQ(maps.document().Find(placed)->Base().id, 102 + 2);
}

}  // namespace
}  // namespace hf::editor
