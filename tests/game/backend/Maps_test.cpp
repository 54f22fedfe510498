// Published maps and votes through the client, against the real server.
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/core/Log.h"

#include "game/backend/ClientFixture.h"
#include "game/mapdata/MapCheck.h"
#include "game/mapdata/PackedMap.h"
#include "game/mapdata/internal/Base64.h"

#include "server/backend/Crypto.h"
#include "server/backend/MapPayload.h"
#include "support/SilentServer.h"

namespace hf::backend::test {
namespace {

using mapdata::MapInfo;

// A small map with a typed settings record (a light) and a note whose text mentions "$type".
mapdata::World SampleWorld(const std::string& name) {
    // Builds one floor that holds two props with different record types, so a test can tell
    // whether each record comes back as its own type. The other tests reuse it with just a new
    // name.
    mapdata::World world;
    world.mapInfo.mapName = name;
    world.mapInfo.description = "a test map";
    world.mapInfo.maxGenerators = 2;
    world.mapInfo.version = "0.3";
    // A date is filled in here so that the list test can show it does not come through: the listed
    // map has an empty date.
    world.mapInfo.dateUpdated = "23.12.2026";
    mapdata::Floor floor;
    floor.width = 12;
    floor.height = 9;
    mapdata::Entity lamp;
    lamp.id = 7;
    lamp.objectName = "Lamp";
    auto light = std::make_unique<mapdata::LightData>();
    light->lightSize = 6.5f;
    lamp.objectData = std::move(light);
    // push_back copies the entity, so its record has to be attached before this line; a change to
    // lamp afterwards would not reach the floor.
    floor.props.push_back(lamp);
    mapdata::Entity note;
    note.id = 8;
    note.objectName = "Note";
    auto text = std::make_unique<mapdata::NoteData>();
    // The text contains the very string that the download test wants absent from the decoded
    // payload, while the note read back must still show it unchanged.
    text->content = "beware of $type";
    note.objectData = std::move(text);
    floor.props.push_back(note);
    world.worldData.push_back(floor);
    mapdata::PlayerSpawnPoint spawn;
    spawn.position = {1.0f, 2.0f, 0.0f};
    world.playerSpawnPoints.push_back(spawn);
    return world;
}

// Turns the client's callback style into plain calls: Upload and List start a request, drain the
// handler and hand back the result, so a test can use the value on its next line.
class MapClientTest : public ClientTest {
protected:
    // Returns the new map's id, or an empty string when no response came. The check is an EXPECT
    // because gtest's ASSERT macros need a function that returns void; callers that compare the
    // id's length with 24 fail on the empty string too.
    std::string Upload(const mapdata::World& world) {
        std::optional<UploadResponse> response;
        rest->UploadMap(
            world, [&](const UploadResponse& r) { response = r; }, nullptr);
        // The callback above writes to a local variable, so the request has to finish before this
        // function returns.
        Drain(*rest);
        EXPECT_TRUE(response);
        return response ? response->id : "";
    }
    // Fetches the lists of the logged-in user's maps or of everyone's maps. The result stays empty
    // if the success callback does not run, which looks the same as a backend with no maps.
    std::vector<MapInfo> List(bool mine) {
        std::vector<MapInfo> maps;
        auto ok = [&](const std::vector<MapInfo>& m) { maps = m; };
        if (mine) {
            rest->GetMyMapList(ok, nullptr);
        } else {
            rest->GetMapList(ok, nullptr);
        }
        Drain(*rest);
        return maps;
    }
    // Reads a path straight from the server with a blocking request that bypasses the handler,
    // which gives the tests an independent copy to compare with. It returns an empty string when
    // there is no response; the status is not looked at.
    std::string ServerText(const std::string& path) {
        httplib::Client client("127.0.0.1", server->Port());
        auto r = client.Get(path.c_str());
        return r ? r->body : "";
    }
};

TEST_F(MapClientTest, UploadThenListsCarryTheMapInfo) {
    LogIn("alice");
    std::string id = Upload(SampleWorld("Manor"));
    ASSERT_EQ(id.size(), 24u);
    // currentRequest still describes the upload after it has finished, so its settings can be
    // checked here.
    EXPECT_EQ(rest->currentRequest.retries, 5);
    EXPECT_EQ(shown, hidden);
    // The upload was made with a login, yet the token must not turn up in the debug text.
    EXPECT_EQ(rest->debugOutput.find(rest->GetToken().token), std::string::npos);

    // Created after the upload so that the line looked for below has to come from the list
    // request.
    LogCapture capture;
    auto all = List(false);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(capture.Contains("GET MAP"));
    EXPECT_EQ(all[0].mapID, id);
    EXPECT_EQ(all[0].mapName, "Manor");
    EXPECT_EQ(all[0].author, "alice");
    EXPECT_EQ(all[0].description, "a test map");
    EXPECT_EQ(all[0].maxGenerators, 2);
    EXPECT_EQ(all[0].version, "0.3");
    EXPECT_EQ(all[0].mapFileType, MapInfo::MapFileType::Workshop);
    EXPECT_EQ(all[0].dateUpdated, "") << "the list's date is not used";

    auto mine = List(true);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].mapID, id);
    EXPECT_EQ(mine[0].version, "") << "own maps never copy the version";

    // A second user separates the two lists: the map stays in the common list, but bob1's own list
    // is empty because alice published it.
    rest->Logout();
    LogIn("bob1");
    EXPECT_TRUE(List(true).empty());
    EXPECT_EQ(List(false).size(), 1u);
}

TEST_F(MapClientTest, TheMeasuredEscapeRateIsPublishedAndListed) {
    LogIn("alice");
    // Published with and without a measure; both lists carry what was sent.
    std::optional<UploadResponse> measured;
    // This overload takes the measured rate as its second argument; Upload below uses the one
    // without it, so the backend holds one map of each kind.
    rest->UploadMap(
        SampleWorld("Manor"), 0.45, [&](const UploadResponse& r) { measured = r; }, nullptr);
    Drain(*rest);
    ASSERT_TRUE(measured);
    const std::string unmeasured = Upload(SampleWorld("Cellar"));
    // Alice published both maps, so her own list and the common list must each have two entries.
    for (bool mine : {false, true}) {
        auto maps = List(mine);
        ASSERT_EQ(maps.size(), 2u);
        for (const MapInfo& m : maps) {
            // The maps are told apart by id, so the test does not depend on the order in which the
            // server lists them.
            if (m.mapID == measured->id) {
                ASSERT_TRUE(m.escapeRate) << "mine " << mine;
                EXPECT_DOUBLE_EQ(*m.escapeRate, 0.45);
            } else {
                EXPECT_EQ(m.mapID, unmeasured);
                // A map published without a measure must come back with no value at all, which is
                // different from a measured rate of 0.
                EXPECT_FALSE(m.escapeRate) << "mine " << mine;
            }
        }
    }
}

TEST_F(MapClientTest, DownloadWritesTheResponseByteForByte) {
    LogIn("alice");
    // The name contains multi-byte UTF-8 characters, so the byte comparison below covers more than
    // ASCII. Each hex escape ends before the letter t because t is not a hex digit.
    std::string id = Upload(SampleWorld("Manor \xc3\xa9t\xc3\xa9"));
    LogCapture capture;
    int ok = 0;
    rest->GetMap(
        id, [&] { ++ok; }, nullptr);
    Drain(*rest);
    ASSERT_EQ(ok, 1);
    auto path = rest->MapsFolder() / (id + ".map");
    // Opened in binary mode so that no newline translation can alter the bytes being compared.
    std::ifstream in(path, std::ios::binary);
    std::string stored((std::istreambuf_iterator<char>(in)), {});
    // The reference is fetched after the download and matches only while the map's info stays the
    // same; the vote further down changes it.
    EXPECT_EQ(stored, ServerText("/maps/" + id));
    EXPECT_TRUE(capture.Contains("CUSTOM MAPS DOWNLOAD OK: " + path.string()));

    // The packed file reads back as the map, typed records and all.
    mapdata::World world = mapdata::WorldRaw::Read(stored);
    EXPECT_EQ(world.mapInfo.mapID, id);
    ASSERT_EQ(world.worldData.size(), 1u);
    ASSERT_EQ(world.worldData[0].props.size(), 2u);
    // An ASSERT, because the next line dereferences the same pointer and would crash on null if
    // the record had come back as another type.
    ASSERT_NE(world.worldData[0].props[0].objectData.As<mapdata::LightData>(), nullptr);
    EXPECT_FLOAT_EQ(world.worldData[0].props[0].objectData.As<mapdata::LightData>()->lightSize,
                    6.5f);
    EXPECT_EQ(world.worldData[0].props[1].objectData.As<mapdata::NoteData>()->content,
              "beware of $type");

    // The payload carries its tags as "_type", inside base64.
    auto packed = nlohmann::json::parse(stored);
    auto payload = DecodeBase64(packed["data"].get<std::string>());
    ASSERT_TRUE(payload);
    EXPECT_NE(payload->find("\"_type\""), std::string::npos);
    // The note's own text contained this string, so its absence shows that the writer changes it
    // inside text as well as in tags. The check on the note's content above shows that reading
    // restores it.
    EXPECT_EQ(payload->find("$type"), std::string::npos);

    // A second download replaces the file (the votes in its map info changed).
    rest->Upvote(id, nullptr, nullptr);
    Drain(*rest);
    rest->GetMap(
        id, [&] { ++ok; }, nullptr);
    Drain(*rest);
    std::ifstream again(path, std::ios::binary);
    std::string replaced((std::istreambuf_iterator<char>(again)), {});
    // Had the second download kept the old file, both reads would be equal. The comparison after
    // this one shows that the new content is the server's current answer and not a mix of the two.
    EXPECT_NE(replaced, stored);
    EXPECT_EQ(replaced, ServerText("/maps/" + id));
}

TEST_F(MapClientTest, UnsafeIdsAreRefusedBeforeAnyRequest) {
    // The id becomes part of a file name as well as of the request path. The list covers an empty
    // id, parent folders, both kinds of slash, a colon, wildcard and query characters and a line
    // break.
    for (const char* id :
         {"", "..", "../evil", "a/b", "a\\b", "c:x", "x?y", "a*b", "new\nline", "sub/../x"}) {
        std::optional<RequestError> error;
        // There is no Drain here on purpose: the error callback has to run inside the call itself,
        // before any polling.
        rest->GetMap(id, nullptr, [&](const RequestError& e) { error = e; });
        ASSERT_TRUE(error) << id << ": refused at once";
        EXPECT_EQ(error->statusCode, 0);
        EXPECT_EQ(rest->Pending(), 0u);
    }
    EXPECT_EQ(shown, 0);
    // A refusal must not leave traces on disk either, so not even the maps folder is created.
    EXPECT_FALSE(std::filesystem::exists(rest->MapsFolder()));
    EXPECT_EQ(ServerSaw("GET /maps/"), 0);
}

TEST_F(MapClientTest, MissingMapsAnswer404AndDeleteIsForTheAuthor) {
    LogIn("alice");
    std::string id = Upload(SampleWorld("Manor"));
    std::optional<RequestError> error;
    // This id has the 24 characters of a real one, so it passes the client's own check and the 404
    // comes from the server.
    rest->GetMap("ffffffffffffffffffffffff", nullptr, [&](const RequestError& e) { error = e; });
    Drain(*rest);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode, 404);
    // The body of an error answer must not be saved as if it were a map.
    EXPECT_FALSE(std::filesystem::exists(rest->MapsFolder() / "ffffffffffffffffffffffff.map"));

    rest->Logout();
    LogIn("bob1");
    // Without the reset the 404 from the download would still be stored, and the ASSERT below
    // would pass even if the delete reported nothing.
    error.reset();
    rest->DeleteMap(id, nullptr, [&](const RequestError& e) { error = e; });
    Drain(*rest);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode, 403);
    EXPECT_EQ(ServerSaw("DELETE /maps/" + id + " 403", 6), 6) << "five retries";

    rest->Logout();
    // Plain Login is used because LogIn registers the name first, and alice already has an
    // account.
    rest->Login("alice", "password1", nullptr, nullptr);
    Drain(*rest);
    int deleted = 0;
    rest->DeleteMap(
        id, [&] { ++deleted; }, nullptr);
    Drain(*rest);
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(List(false).empty());
}

TEST_F(MapClientTest, VotesReturnTheNewCountsAndFailuresUseTheVoteTitle) {
    LogIn("alice");
    std::string id = Upload(SampleWorld("Manor"));
    // The steps run in order for one user and one map, and each expected pair depends on the vote
    // before it. A second upvote keeps 1 and 0, the downvote moves that single vote to give 0 and
    // 1, and removing it gives 0 and 0.
    struct Step {
        // A member pointer lets one loop drive the three vote methods, which works as long as they
        // share this signature.
        void (RESTHandler::*vote)(const std::string&, RESTHandler::Callback<VoteResponse>,
                                  RESTHandler::ErrorCallback);
        int up, down;
    } steps[] = {{&RESTHandler::Upvote, 1, 0},
                 {&RESTHandler::Upvote, 1, 0},
                 {&RESTHandler::Downvote, 0, 1},
                 {&RESTHandler::RemoveVote, 0, 0}};
    for (const auto& step : steps) {
        // A new capture for each step, because the expected line is the same for every vote and an
        // older one would otherwise satisfy the check.
        LogCapture capture;
        std::optional<VoteResponse> counts;
        (rest.get()->*step.vote)(
            id, [&](const VoteResponse& r) { counts = r; }, nullptr);
        Drain(*rest);
        ASSERT_TRUE(counts);
        EXPECT_EQ(counts->upvotes, step.up);
        EXPECT_EQ(counts->downvotes, step.down);
        EXPECT_TRUE(capture.Contains("CUSTOM MAP VOTE REQUEST: " + id));
    }
    EXPECT_EQ(shown, hidden);
    LogCapture capture;
    std::optional<RequestError> error;
    rest->Upvote("ffffffffffffffffffffffff", nullptr, [&](const RequestError& e) { error = e; });
    Drain(*rest);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode, 404);
    auto errors = capture.At(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 can match only at the start of the string, so this tests the prefix
    // and leaves the server's wording after the status open.
    EXPECT_EQ(errors[0].rfind("REST ERROR: CUSTOM MAP VOTE ERROR - 404 ", 0), 0u) << errors[0];
}

TEST_F(MapClientTest, ListFailureLogsTheInnerMessage) {
    // Destroying the server leaves nothing listening on its port, so the request fails without an
    // HTTP status and reports 0. The server pointer is null from here on, so helpers that use it
    // cannot be called.
    server.reset();
    LogCapture capture;
    std::optional<RequestError> error;
    rest->GetMapList(nullptr, [&](const RequestError& e) { error = e; });
    Drain(*rest);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode, 0);
    auto errors = capture.At(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    // "{0} {1} {2}": status, message and the (here empty) inner message.
    EXPECT_EQ(errors[0], "REST ERROR: Error - 0 " + error->message + " ");
}

// Answers every map and stats request with a body that is no record.
class GarbageServer {
public:
    // Routes are added and the port is bound before the thread starts, so port is known to the
    // test. The constructor returns only once the server is running. The thread keeps a pointer to
    // this object, which therefore has to stay where it is.
    GarbageServer() {
        auto garbage = [](const httplib::Request&, httplib::Response& res) {
            // The status is left at its default, so the client sees a successful exchange with
            // JSON as its declared type and fails only when it reads the body.
            res.set_content("not a record", "application/json");
        };
        server.Get("/maps", garbage);
        server.Post("/maps", garbage);
        server.Post("/mymaps", garbage);
        server.Post("/maps/upvote", garbage);
        server.Get("/stats", garbage);
        server.Post("/stats", garbage);
        // One request per connection, so that stopping the server does not have to wait for idle
        // connections.
        server.set_keep_alive_max_count(1);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~GarbageServer() {
        // Stopping comes first because it makes listen_after_bind return; join would otherwise
        // wait forever. Leaving out the join would end the program, since destroying a joinable
        // std::thread calls std::terminate.
        server.stop();
        thread.join();
    }
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

// SampleWorld with `floors` floors of the given size.
mapdata::World Building(int floors, int width, int height) {
    mapdata::World world = SampleWorld("Tower");
    // The sample has one floor, and resize fills up with copies of it: for 4 floors it adds 3,
    // each with the same lamp and note.
    world.worldData.resize(static_cast<std::size_t>(floors), world.worldData.front());
    for (int i = 0; i < floors; ++i) {
        // The size check names a floor by this index, so the copies need their own numbers to give
        // a message such as "floor 0 is 1638 x 1638 units".
        world.worldData[static_cast<std::size_t>(i)].index = i;
        world.worldData[static_cast<std::size_t>(i)].width = width;
        world.worldData[static_cast<std::size_t>(i)].height = height;
    }
    return world;
}

TEST_F(MapClientTest, TheBackendRefusesMapsPastTheSizeLimits) {
    LogIn("alice");
    std::optional<RequestError> error;
    // The client sends the oversized map anyway; the 400 below shows that the decision is the
    // server's. Its reason arrives in innerMessage.
    rest->UploadMap(Building(4, 1638, 1638), nullptr, [&](const RequestError& e) { error = e; });
    Drain(*rest);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode, 400);
    EXPECT_NE(error->innerMessage.find(
                  "floor 0 is 1638 x 1638 units; a floor is 1 to 80 units wide and high"),
              std::string::npos)
        << error->innerMessage;
    // A refused map must not leave an entry behind.
    EXPECT_TRUE(List(false).empty());
    // 80 is the largest side allowed, so this building sits exactly on the limit and must be
    // accepted.
    EXPECT_EQ(Upload(Building(5, 80, 80)).size(), 24u);
}

// The backend reads the payload the game writes and refuses what the game refuses to build.
TEST(MapPayloadCheck, AgreesWithTheGamesLimits) {
    // The sizes lie on both sides of the limits: 80 against 81 for each side, 1 against 0 and a
    // negative number, and 5 floors against 6.
    struct Case {
        int floors, width, height;
    } cases[] = {{1, 12, 9},      {5, 80, 80}, {1, 1, 1},   {6, 10, 10}, {1'000, 5, 5},
                 {4, 1638, 1638}, {1, 81, 80}, {1, 80, 81}, {1, 0, 10},  {1, 10, -3}};
    for (const Case& c : cases) {
        const mapdata::World world = Building(c.floors, c.width, c.height);
        // The expected text comes from the game's own check, so changing a limit on one side only
        // makes this test fail. Empty means accepted; otherwise the backend must give the same
        // reason after "map data: ".
        const std::string limit = mapdata::CheckMapLimits(world);
        EXPECT_EQ(CheckMapPayload(mapdata::WorldRaw::EncodePayload(world)),
                  limit.empty() ? "" : "map data: " + limit)
            << c.floors << " floors of " << c.width << " x " << c.height;
    }
    // Payloads the game's writer never makes.
    const std::string lists = R"(,"playerSpawnPoints":[],"enemySpawnPoints":[]})";
    struct Raw {
        std::string worldData;
        std::string reason;
    } raw[] = {
        {R"([{"index":2,"width":10.5,"height":8}])",
         "map data: floor 2 has a size that is not whole"},
        {R"([{"index":0,"width":18446744073709551615,"height":8}])",
         "map data: floor 0 is 9223372036854775807 x 8 units; a floor is 1 to 80 units wide and "
         "high"},
        {R"([{"index":0,"position":{"x":5000,"y":5000},"props":[{"width":900}]}])", ""},
        {R"([{"index":0,"ambientName":"floor without its size"}])", ""},
    };
    // The floor is named by its index field, so a lone floor with index 2 is "floor 2". A width of
    // 10.5 fails for not being whole, although it lies in range. 18446744073709551615 does not fit
    // a signed 64-bit number and is reported as the largest one, 9223372036854775807. The last two
    // are accepted: a floor without a size is allowed, and a position of 5000 or a prop's width of
    // 900 does not count as the floor's size.
    for (const Raw& r : raw) {
        EXPECT_EQ(CheckMapPayload(
                      mapdata::internal::Base64Encode(R"({"worldData":)" + r.worldData + lists)),
                  r.reason)
            << r.worldData;
    }
}

TEST_F(MapClientTest, EveryRequestGivesUpOnABackendThatNeverAnswers) {
    hf::testing::SilentServer silent;
    rest->URL = silent.BaseUrl();
    // The three limits differ so that the timeoutMs check below reveals which one a call picked:
    // 200 for map upload and download, 100 for reading stats and 150 for the rest, posting stats
    // included.
    rest->requestTimeoutMs = 150;
    rest->statsTimeoutMs = 100;
    rest->mapTransferTimeoutMs = 200;
    struct Case {
        const char* name;
        std::function<void(RESTHandler::ErrorCallback)> call;
        long limitMs;
    };
    auto none = [] {};
    const std::vector<Case> cases = {
        {"login", [&](auto e) { rest->Login("alice", "password1", nullptr, e); }, 150},
        {"register", [&](auto e) { rest->Register("a", "b", "c@d.e", nullptr, e); }, 150},
        {"reset mail", [&](auto e) { rest->ResetPasswordCode("c@d.e", none, e); }, 150},
        {"reset", [&](auto e) { rest->ResetPassword("c@d.e", "1", "x", none, e); }, 150},
        {"refresh", [&](auto e) { rest->RefreshToken(e); }, 150},
        {"map list", [&](auto e) { rest->GetMapList(nullptr, e); }, 150},
        {"my maps", [&](auto e) { rest->GetMyMapList(nullptr, e); }, 150},
        {"download", [&](auto e) { rest->GetMap("abc", none, e); }, 200},
        {"upload", [&](auto e) { rest->UploadMap(SampleWorld("x"), nullptr, e); }, 200},
        {"delete", [&](auto e) { rest->DeleteMap("abc", none, e); }, 150},
        {"vote", [&](auto e) { rest->Upvote("abc", nullptr, e); }, 150},
        {"get stats", [&](auto e) { rest->GetStats(nullptr, e); }, 100},
        {"post stats", [&](auto e) { rest->PostStats("a=1", nullptr, e); }, 150},
    };
    // Sized before any call and not resized later, since the callbacks write into its elements
    // while the handler is drained.
    std::vector<std::optional<RequestError>> errors(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The index is captured by value: the callbacks run after this loop has moved on, and each
        // must still fill its own slot.
        cases[i].call([&errors, i](const RequestError& e) { errors[i] = e; });
        // Checked right after the call, because the next request replaces currentRequest.
        EXPECT_EQ(rest->currentRequest.timeoutMs, cases[i].limitMs) << cases[i].name;
        EXPECT_EQ(rest->currentRequest.connectTimeoutMs, RESTHandler::DEFAULT_CONNECT_TIMEOUT_MS)
            << cases[i].name;
    }
    // All at once: each gives up after its limit, once per try.
    Drain(*rest);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(errors[i]) << cases[i].name;
        // Status 0 alone would also fit a server that is not there; timedOut shows that the wait
        // itself ended the request.
        EXPECT_TRUE(errors[i]->timedOut) << cases[i].name << ": " << errors[i]->message;
        EXPECT_EQ(errors[i]->statusCode, 0) << cases[i].name;
    }
    EXPECT_EQ(shown, hidden);
}

// A reply that cannot be read reaches the caller's error callback, not only the log.
TEST_F(MapClientTest, UnreadableRepliesReachTheErrorCallback) {
    GarbageServer garbage;
    rest->URL = "http://127.0.0.1:" + std::to_string(garbage.port);
    struct Case {
        const char* name;
        std::function<void(RESTHandler::ErrorCallback)> call;
        const char* message;
    };
    // The two lists have a message of their own, while the others fall back to the general one. No
    // login is needed, as this server answers without looking at the request.
    const std::vector<Case> cases = {
        {"map list", [&](auto e) { rest->GetMapList(nullptr, e); }, "INVALID MAP LIST"},
        {"my maps", [&](auto e) { rest->GetMyMapList(nullptr, e); }, "INVALID MAP LIST"},
        {"upload", [&](auto e) { rest->UploadMap(SampleWorld("x"), nullptr, e); }, "UNKNOWN ERROR"},
        {"vote", [&](auto e) { rest->Upvote("abc", nullptr, e); }, "UNKNOWN ERROR"},
        {"get stats", [&](auto e) { rest->GetStats(nullptr, e); }, "UNKNOWN ERROR"},
        {"post stats", [&](auto e) { rest->PostStats("a=1", nullptr, e); }, "UNKNOWN ERROR"},
    };
    // One request at a time, so each error clearly belongs to the case that caused it.
    for (const Case& c : cases) {
        std::optional<RequestError> error;
        c.call([&](const RequestError& e) { error = e; });
        Drain(*rest);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->message, c.message) << c.name;
        // The status stays 200 because the exchange itself succeeded, so a caller cannot judge by
        // the status alone whether a request failed.
        EXPECT_EQ(error->statusCode, 200) << c.name;
    }
}

}  // namespace
}  // namespace hf::backend::test
