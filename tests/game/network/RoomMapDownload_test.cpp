// A joiner without the room's map brings it from a real backend on loopback: the published map
// whose hash is the room's is stored; another version, an unpublished map or a backend that
// does not answer is refused with the message that names the map.
#include "game/network/RoomMapDownload.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "game/backend/ClientFixture.h"
#include "game/mapdata/PackedMap.h"

namespace hf::network {
namespace {

using backend::test::Drain;

// A small map of one 8 by 6 floor with a single spawn point. It sets no id, since the backend's
// upload answer supplies that.
mapdata::World Crypt() {
    mapdata::World world;
    world.mapInfo.mapName = "Crypt";
    world.mapInfo.version = "2";
    world.mapInfo.maxGenerators = 1;
    mapdata::Floor floor;
    floor.width = 8;
    floor.height = 6;
    world.worldData.push_back(floor);
    mapdata::PlayerSpawnPoint spawn;
    spawn.position = {1.0f, 1.0f, 0.0f};
    world.playerSpawnPoints.push_back(spawn);
    return world;
}

class RoomMapDownloadTest : public backend::test::ClientTest {
protected:
    // Publishes the crypt and returns the room's view of it: its id and the hash of the file a
    // host that downloaded it holds.
    RoomMap Publish() {
        LogIn("host1");
        // Requests are answered while Drain runs, so the captured optionals may be read only after
        // it.
        std::optional<backend::UploadResponse> uploaded;
        rest->UploadMap(
            Crypt(), [&](const backend::UploadResponse& r) { uploaded = r; }, nullptr);
        Drain(*rest);
        EXPECT_TRUE(uploaded);
        RoomMap map;
        map.roomName = "Abc-1234";
        // EXPECT_TRUE does not stop the function, so a failed upload falls back to an empty id
        // rather than reading an empty optional.
        map.mapID = uploaded ? uploaded->id : "";
        map.mapName = "Crypt 2";
        std::optional<std::string> text;
        rest->FetchMap(
            map.mapID, [&](const std::string& t) { text = t; }, nullptr);
        Drain(*rest);
        EXPECT_TRUE(text);
        // The hash is taken over the text the backend serves, not over the world that was
        // uploaded, because a joiner hashes exactly those bytes.
        map.mapHash = mapdata::World::CalculateHash(text.value_or("")).value_or("");
        // Kept so a test can compare the stored file with the host's byte for byte.
        hostFile = text.value_or("");
        return map;
    }
    // A finished download is expected to fill just one of the two; the tests check that the other
    // stayed empty.
    struct Outcome {
        std::optional<std::filesystem::path> ready;
        std::optional<std::string> failed;
    };
    // Runs one download to its end. The callbacks are set before Start so that no outcome is
    // missed, and the download is declared after the outcome it writes to, so it is destroyed
    // first.
    Outcome Download(const RoomMap& map) {
        Outcome out;
        RoomMapDownload download;
        download.onReady = [&](const std::filesystem::path& f) { out.ready = f; };
        download.onFailed = [&](const std::string& m) { out.failed = m; };
        download.Start(*rest, map);
        Drain(*rest);
        EXPECT_FALSE(download.Running());
        return out;
    }
    std::filesystem::path Stored(const RoomMap& map) const {
        return rest->MapsFolder() / (map.mapID + ".map");
    }
    std::string hostFile;
};

TEST_F(RoomMapDownloadTest, PublishedMapOfTheRoomsVersionIsStored) {
    const RoomMap map = Publish();
    const Outcome out = Download(map);
    // Fatal, because the path is dereferenced below. The refusal text is printed to show why
    // nothing was stored.
    ASSERT_TRUE(out.ready) << out.failed.value_or("");
    EXPECT_FALSE(out.failed);
    EXPECT_EQ(*out.ready, Stored(map));
    // Binary mode keeps line ends untouched, which both the byte comparison and the hash depend
    // on.
    std::ifstream in(Stored(map), std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(stored, hostFile);
    EXPECT_EQ(mapdata::World::CalculateHash(stored), map.mapHash);
    // The map's own record says \"Crypt\", while the room lists it as \"Crypt 2\": the stored file
    // is the published text, with nothing from the listing written into it.
    EXPECT_EQ(mapdata::WorldRaw::Read(stored).mapInfo.mapName, "Crypt");
}

TEST_F(RoomMapDownloadTest, AMapThatCannotBeTheRoomsIsRefusedAndNotStored) {
    const RoomMap published = Publish();
    RoomMap otherVersion = published;
    // The id still names a published map, so the backend has something to send, and only the
    // comparison of hashes can refuse it.
    otherVersion.mapHash = "0123456789ABCDEF0123456789ABCDEF";
    RoomMap unpublished = published;
    unpublished.mapID = "ffffffffffffffffffffffff";
    RoomMap unsafe = published;
    // An id is also used as a file name, and this one would lead out of the maps folder. It is
    // refused with the same text as an unknown id.
    unsafe.mapID = "../escape";
    struct Case {
        const char* name;
        RoomMap map;
        std::string message;
    };
    const Case cases[] = {
        {"another version", otherVersion, RoomMapDownload::OtherVersionText(otherVersion)},
        {"not published", unpublished, RoomMapDownload::NotPublishedText(unpublished)},
        {"not a map id", unsafe, RoomMapDownload::NotPublishedText(unsafe)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Each case starts without the file, so one found afterwards was stored by that case. The
        // error code overload keeps a missing file from throwing.
        std::filesystem::remove(Stored(published), ec);
        const Outcome out = Download(c.map);
        EXPECT_FALSE(out.ready);
        EXPECT_EQ(out.failed, c.message);
        EXPECT_NE(c.message.find("'Crypt 2'"), std::string::npos) << "the message names the map";
        EXPECT_FALSE(std::filesystem::exists(Stored(published)));
        // For \"../escape\" this path lies one level above the maps folder, so it catches a file
        // written outside it.
        EXPECT_FALSE(std::filesystem::exists(Stored(c.map)));
    }
}

TEST_F(RoomMapDownloadTest, ABackendThatDoesNotAnswerIsSaidSo) {
    RoomMap map = Publish();
    // Stopped only after publishing, so the id and hash are good and the silent backend is the
    // only reason left to fail.
    server->Stop();
    server.reset();
    // Bounds how long the download waits before it gives up.
    rest->mapTransferTimeoutMs = 2000;
    const Outcome out = Download(map);
    EXPECT_FALSE(out.ready);
    EXPECT_EQ(out.failed, RoomMapDownload::FailedText(map, "the map service does not answer"));
}

TEST_F(RoomMapDownloadTest, AnAnswerAfterTheDownloadIsGoneIsDropped) {
    const RoomMap map = Publish();
    int answers = 0;
    {
        RoomMapDownload download;
        download.onReady = [&](const std::filesystem::path&) { ++answers; };
        download.onFailed = [&](const std::string&) { ++answers; };
        // The download is destroyed at the end of this block with its request still unanswered.
        download.Start(*rest, map);
    }
    // The answer is handled here, when the download no longer exists. The counter lives outside
    // the block, so a callback that still ran would be counted.
    Drain(*rest);
    EXPECT_EQ(answers, 0);
    EXPECT_FALSE(std::filesystem::exists(Stored(map)));
}

TEST(RoomMap, ReadFromTheRoomListing) {
    net::Properties listed;
    listed["mapHash"] = protocol::Value(std::string("ABCD"));
    // The record is JSON text inside a string property, so it has to be parsed on its own before
    // the id can be read.
    listed["mapInfo"] = protocol::Value(std::string(R"({"mapID":"5f00aa","mapName":"Crypt"})"));
    listed["mapName"] = protocol::Value(std::string("Crypt 2"));
    const std::optional<RoomMap> map = RoomMap::FromListing("Abc-1", listed);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->roomName, "Abc-1");
    EXPECT_EQ(map->mapID, "5f00aa");
    EXPECT_EQ(map->mapHash, "ABCD");
    // The name comes from the listing's own mapName, not from the record, which says only
    // \"Crypt\".
    EXPECT_EQ(map->mapName, "Crypt 2");

    // A play test (no hash), no map record, a record without an id or one that is not JSON.
    struct Case {
        const char* name;
        const char* key;
        protocol::Value value;
    };
    const Case cases[] = {
        {"no hash", "mapHash", protocol::Value(std::string())},
        {"no record", "mapInfo", protocol::Value()},
        {"no id", "mapInfo", protocol::Value(std::string(R"({"mapName":"Crypt"})"))},
        {"not JSON", "mapInfo", protocol::Value(std::string("{"))},
    };
    for (const Case& c : cases) {
        // Each case breaks one key of a fresh copy, so a refusal can be traced to that key alone.
        net::Properties broken = listed;
        broken[c.key] = c.value;
        EXPECT_FALSE(RoomMap::FromListing("Abc-1", broken)) << c.name;
    }
}

}  // namespace
}  // namespace hf::network
