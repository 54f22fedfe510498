/*
 * MapDataList holds the maps the game can offer, in the order they were added, and LocalMapStore
 * fills it from disk. A store scan puts the built-in maps first, then the plain .json files of the
 * editor folder, then the packed .map files of the download folder. An entry is keyed by the
 * address of the MapInfo inside its own World, and its hash is taken from the exact text that was
 * read. A bad built-in map stops the scan with an exception, while a bad file on disk is logged
 * and skipped.
 */
#include "game/core/MapDataList.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Log.h"

#include "game/core/LocalMapStore.h"
#include "game/mapdata/MapError.h"
#include "game/mapdata/PackedMap.h"

#include "support/TempDir.h"

namespace hf::core {
namespace {

namespace fs = std::filesystem;
using mapdata::MapInfo;
using mapdata::World;
using mapdata::WorldRaw;

// A small plain-form map text; `id` empty leaves mapID out.
std::string MapText(const std::string& name, const std::string& id = "", int floors = 1) {
    // The name and id are pasted in unescaped, so they must not contain quotes or backslashes. The
    // mapInfo object is left open here so that the id can still be added, and is closed below.
    std::string text = R"({"mapInfo":{"mapName":")" + name + "\"";
    if (!id.empty())
        text += R"(,"mapID":")" + id + "\"";
    text += R"(},"worldData":[)";
    // The comma goes before every floor but the first. With two floors the array is
    // {"index":0},{"index":1}, and with none it is empty.
    for (int i = 0; i < floors; ++i)
        text += std::string(i ? "," : "") + R"({"index":)" + std::to_string(i) + "}";
    return text + R"(],"playerSpawnPoints":[{}]})";
}

std::string Packed(const std::string& name, const std::string& id, int upvotes) {
    World w = World::Read(MapText(name, id));
    // The votes are part of the written text, so the same map packed with other votes has another
    // hash.
    w.mapInfo.upvotes = upvotes;
    return WorldRaw::Write(w);
}

std::vector<std::string> Ids(const MapDataList& list) {
    std::vector<std::string> ids;
    for (const auto& e : list.allMaps())
        ids.push_back(e.mapInfo->mapID.value_or("<null>"));
    return ids;
}

// The asset name wins over the id in the text: "something-else" is replaced by "manor". A built-in
// map has no file, so its fileName is empty.
TEST(MapDataList, BuiltInMapsTakeTheirAssetNameAsId) {
    MapDataList list;
    list.defaultMaps = {{"manor", MapText("Manor", "something-else")}, {"Farm", MapText("Farm")}};
    LogCapture log;
    list.ScanDetails();
    ASSERT_EQ(Ids(list), (std::vector<std::string>{"manor", "Farm"}));
    const MapInfo& m = *list.allMaps()[0].mapInfo;
    EXPECT_EQ(m.mapFileType, MapInfo::MapFileType::Default);
    EXPECT_EQ(m.fileName, "");
    EXPECT_EQ(m.hash, World::CalculateHash(list.defaultMaps[0].text));
    EXPECT_EQ(&list.allMaps()[0].world->mapInfo, list.allMaps()[0].mapInfo)
        << "keyed by the map's own info";
    EXPECT_TRUE(log.Contains("MAPS:\nmanor\nFarm"));
    EXPECT_TRUE(log.Contains("ADDED MAP: 'Manor: manor' [" + m.hash.value() + "]"));
}

// ScanDetails rebuilds the list: two maps stay two after a second scan and do not become four. A
// MapInfo pointer taken before a scan must not be used after it.
TEST(MapDataList, ScanningTwiceGivesTheSameList) {
    MapDataList list;
    list.defaultMaps = {{"a", MapText("A")}, {"b", MapText("B")}};
    list.ScanDetails();
    std::vector<std::string> first = Ids(list);
    const MapInfo* firstKey = list.allMaps()[0].mapInfo;
    list.ScanDetails();
    EXPECT_EQ(Ids(list), first);
    EXPECT_EQ(list.allMaps().size(), 2u);
    EXPECT_NE(list.Find(list.allMaps()[0].mapInfo), nullptr);
    (void)firstKey;  // the old key's World is gone with the old entry
}

// The maps are read in order and the first bad one ends the scan. "good" stays in the list, "late"
// is never reached, and the exception names the map that failed.
TEST(MapDataList, BadBuiltInMapAbortsWithItsError) {
    MapDataList list;
    list.defaultMaps = {
        {"good", MapText("G")}, {"broken", "{\"worldData\": ["}, {"late", MapText("L")}};
    try {
        list.ScanDetails();
        FAIL() << "no error";
    } catch (const mapdata::MapReadError& e) {
        EXPECT_NE(std::string(e.what()).find("built-in map 'broken'"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"good"}));
}

// The first argument of AddMap is the fallback name. Local and workshop maps use it when they
// bring no id, while a built-in map takes it in any case.
TEST(MapDataList, AddMapKeepsAnOwnIdExceptForBuiltIns) {
    struct Case {
        const char* fileId;  // "" = no mapID member
        MapInfo::MapFileType type;
        const char* expected;
    };
    const Case cases[] = {
        {"own", MapInfo::MapFileType::Local, "own"},
        {"", MapInfo::MapFileType::Local, "file.json"},
        {"own", MapInfo::MapFileType::Workshop, "own"},
        {"", MapInfo::MapFileType::Workshop, "file.json"},
        {"own", MapInfo::MapFileType::Default, "file.json"},
    };
    for (const Case& c : cases) {
        MapDataList list;
        std::string text = MapText("N", c.fileId);
        list.AddMap("file.json", std::make_shared<World>(World::Read(text)), text, c.type,
                    "/x/file.json");
        const MapInfo& m = *list.allMaps().at(0).mapInfo;
        EXPECT_EQ(m.mapID, c.expected) << c.fileId << " " << static_cast<int>(c.type);
        EXPECT_EQ(m.mapFileType, c.type);
        EXPECT_EQ(m.fileName, "/x/file.json");
    }
    // An empty id counts as none.
    MapDataList list;
    // The list shares this World instead of copying it, so the id that AddMap fills in can be read
    // back through w.
    auto w = std::make_shared<World>();
    w->mapInfo.mapID = "";
    list.AddMap("named.json", w, "{}", MapInfo::MapFileType::Local, "p");
    EXPECT_EQ(w->mapInfo.mapID, "named.json");
}

// Both entries have the same id and hash, so a lookup by either gives the first one added. The
// second can still be reached by its file name or by the address of its info. Ids match without
// regard to case, as "DUP" finds "dup".
TEST(MapDataList, DuplicatesAreKeptAndLookupsFollowInsertionOrder) {
    MapDataList list;
    std::string text = MapText("Same", "dup");
    auto first = std::make_shared<World>(World::Read(text));
    auto second = std::make_shared<World>(World::Read(text));
    list.AddMap("x", first, text, MapInfo::MapFileType::Local, "/1");
    list.AddMap("y", second, text, MapInfo::MapFileType::Workshop, "/2");
    ASSERT_EQ(list.allMaps().size(), 2u);
    EXPECT_EQ(list.FindByID("DUP")->world, first);
    EXPECT_EQ(list.FindByHash(*first->mapInfo.hash)->world, first);
    // A hash that lacks its first character finds nothing: the lookup compares the whole text, not
    // a part of it.
    EXPECT_EQ(list.FindByHash(first->mapInfo.hash->substr(1)), nullptr);
    EXPECT_EQ(list.FindByFileName("/2")->world, second);
    EXPECT_EQ(list.Find(&second->mapInfo)->world, second);
    MapInfo lookalike = second->mapInfo;
    EXPECT_EQ(list.Find(&lookalike), nullptr) << "keyed by identity, not by value";
}

class LocalMapStoreTest : public ::testing::Test {
protected:
    // The folders have to exist before a test calls Put, because an ofstream does not create
    // missing directories.
    void SetUp() override {
        store = std::make_unique<LocalMapStore>(dir);
        store->CreateMapDirectory();
        list.defaultMaps = {{"builtin", MapText("Built In", "ignored")}};
    }

    // Binary mode keeps the bytes on disk equal to the text. Line-end translation on Windows would
    // otherwise change what gets hashed. The stream is closed when the statement ends, so the file
    // is ready for a scan.
    fs::path Put(const fs::path& folder, const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    }

    hf::testing::TempDir folder{"maps"};
    fs::path dir = folder.path();
    std::unique_ptr<LocalMapStore> store;
    MapDataList list;
};

// The root of the second store is an ordinary file, so no folder can be made beneath it. The
// failure is logged and also thrown to the caller.
TEST_F(LocalMapStoreTest, CreatesBothFoldersAndReportsFailure) {
    EXPECT_TRUE(fs::is_directory(dir / "custom-maps"));
    EXPECT_TRUE(fs::is_directory(dir / "map-editor"));
    std::ofstream(dir / "blocked") << "a file";
    LocalMapStore blocked(dir / "blocked");
    LogCapture log;
    EXPECT_THROW(blocked.CreateMapDirectory(), fs::filesystem_error);
    EXPECT_FALSE(log.At(LogLevel::Error).empty());
}

// Each folder accepts one extension, so notes.txt, packed.map among the editor files and
// plain.json among the downloads are passed over without an error. Within the editor folder the
// files come in name order: a-no-id.json is listed before b-own-id.json although it was written
// later.
TEST_F(LocalMapStoreTest, ScanReadsBothFoldersAndSkipsBadFiles) {
    fs::path editor = store->EditorFolder(), prod = store->DownloadFolder();
    Put(editor, "b-own-id.json", MapText("Own", "my-map"));
    Put(editor, "a-no-id.json", MapText("Plain"));
    Put(editor, "c-broken.json", "{\"mapInfo\": ");
    Put(editor, "notes.txt", MapText("Not a map file"));
    Put(editor, "packed.map", Packed("Wrong folder", "w", 0));
    // A directory with a matching extension must be neither read nor reported.
    fs::create_directories(editor / "folder.json");
    std::string packedText = Packed("Download", "dl-1", 7);
    fs::path downloaded = Put(prod, "dl-1.map", packedText);
    // The outer JSON is valid, so this file fails one step later than c-broken.json, when its data
    // is decoded.
    Put(prod, "broken.map", "{\"mapInfo\":{},\"data\":\"!!\"}");
    Put(prod, "plain.json", MapText("Plain in downloads"));

    LogCapture log;
    store->ScanMaps(list);
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"builtin", "a-no-id.json", "my-map", "dl-1"}));
    const auto& maps = list.allMaps();
    EXPECT_EQ(maps[1].mapInfo->mapFileType, MapInfo::MapFileType::Local);
    EXPECT_EQ(maps[1].mapInfo->fileName, (editor / "a-no-id.json").string());
    EXPECT_EQ(maps[3].mapInfo->mapFileType, MapInfo::MapFileType::Workshop);
    EXPECT_EQ(maps[3].mapInfo->fileName, downloaded.string());
    EXPECT_EQ(maps[3].mapInfo->hash, World::CalculateHash(packedText)) << "the whole outer text";
    EXPECT_EQ(maps[3].mapInfo->upvotes, 7);

    EXPECT_TRUE(log.Contains("CHECKING EDITOR MAPS ON: '" + editor.string() + "'"));
    EXPECT_TRUE(log.Contains("CHECKING PROD MAPS ON: '" + prod.string() + "'"));
    auto errors = log.At(LogLevel::Error);
    // Exactly two, one per broken file, which also proves that the skipped entries logged nothing.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("c-broken.json"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("broken.map"), std::string::npos) << errors[1];
    EXPECT_NE(errors[1].find("not valid base64"), std::string::npos) << errors[1];

    // A rescan gives the same list.
    store->ScanMaps(list);
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"builtin", "a-no-id.json", "my-map", "dl-1"}));
}

// An editor may put the mark in front of a file. It is stripped before hashing, so the map keeps
// the same hash with or without it.
TEST_F(LocalMapStoreTest, ByteOrderMarkIsNotPartOfTheHashedText) {
    std::string text = MapText("Bom", "bom");
    Put(store->EditorFolder(), "bom.json", "\xEF\xBB\xBF" + text);
    store->ScanMaps(list);
    ASSERT_NE(list.FindByID("bom"), nullptr);
    EXPECT_EQ(list.FindByID("bom")->mapInfo->hash, World::CalculateHash(text));
}

TEST_F(LocalMapStoreTest, CheckHashAndDeletion) {
    MapDataList empty;
    EXPECT_FALSE(LocalMapStore::CheckHash(empty, ""));
    std::string packedText = Packed("Download", "dl-1", 1);
    fs::path file = Put(store->DownloadFolder(), "dl-1.map", packedText);
    store->ScanMaps(list);
    std::string builtinHash = World::CalculateHash(list.defaultMaps[0].text).value();
    std::string downloadHash = World::CalculateHash(packedText).value();
    EXPECT_TRUE(LocalMapStore::CheckHash(list, builtinHash));
    EXPECT_TRUE(LocalMapStore::CheckHash(list, downloadHash));
    // The hash contains upper-case letters, so the lower-cased copy is a different string and must
    // not be found.
    std::string lower = downloadHash;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_FALSE(LocalMapStore::CheckHash(list, lower)) << "exact comparison";

    // A second download of the same payload with other votes is another text.
    EXPECT_NE(World::CalculateHash(Packed("Download", "dl-1", 2)), downloadHash);

    // Deleting works on the path alone and knows no list, so the map leaves the list with the next
    // scan.
    LocalMapStore::DeleteLocalMap(file.string());
    EXPECT_FALSE(fs::exists(file));
    store->ScanMaps(list);
    EXPECT_FALSE(LocalMapStore::CheckHash(list, downloadHash));
    EXPECT_TRUE(LocalMapStore::CheckHash(list, builtinHash));

    // Deleting a file that is already gone logs one error naming the path and does not throw.
    LogCapture log;
    EXPECT_NO_THROW(LocalMapStore::DeleteLocalMap(file.string()));
    ASSERT_EQ(log.At(LogLevel::Error).size(), 1u);
    EXPECT_NE(log.At(LogLevel::Error)[0].find(file.string()), std::string::npos);
}

// The files come back sorted by name although b.json was written first. The name loses its
// extension, because it becomes the map's id, and the byte order mark is stripped from the text.
// Other file types are ignored, and a missing folder gives an empty list instead of an error.
TEST(MapDataList, DefaultMapsComeFromTheFolderByName) {
    hf::testing::TempDir temp{"default-maps"};
    const fs::path folder = temp.path();
    std::ofstream(folder / "b.json") << MapText("B");
    std::ofstream(folder / "a.json") << "\xEF\xBB\xBF" + MapText("A");
    std::ofstream(folder / "readme.txt") << "x";
    auto maps = MapDataList::LoadDefaultMaps(folder);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].name, "a");
    EXPECT_EQ(maps[0].text, MapText("A"));
    EXPECT_EQ(maps[1].name, "b");
    EXPECT_TRUE(MapDataList::LoadDefaultMaps(folder / "missing").empty());
}

}  // namespace
}  // namespace hf::core
