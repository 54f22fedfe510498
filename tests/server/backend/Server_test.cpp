// Map, vote, tuning-table and link routes over real HTTP, against SQLite and PostgreSQL, and
// what must never reach the database or the log.
#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "server/backend/Crypto.h"
#include "server/backend/TestBackend.h"

namespace hf::backend::test {
namespace {

using nlohmann::json;

// Sends raw bytes and returns everything the server answers until it closes.
std::string RawRequest(int port, const std::string& text) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "";
    }
    ::send(fd, text.data(), text.size(), 0);
    std::string reply;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        reply.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return reply;
}

class ServerTest : public ::testing::TestWithParam<Db> {
protected:
    std::string Publish(const std::string& token, const std::string& name) {
        auto r = srv.Post("/maps", Upload(token, name));
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json.value("id", std::string());
    }
    Response Vote(const std::string& kind, const std::string& id, const std::string& token) {
        return srv.Post("/maps/" + kind, {{"map_id", id}, {"token", token}});
    }
    TestServer srv{GetParam(), [] {
                       BackendConfig config;
                       config.statsUploaders = {"Tuner"};
                       config.socialDiscord = "https://discord.example/invite";
                       return config;
                   }()};
};

TEST_P(ServerTest, PublishListDownloadAndUpdateByTheAuthor) {
    std::string alice = srv.Account("alice");
    std::string bob = srv.Account("bob1");
    std::string id = Publish(alice, "Manor");
    EXPECT_EQ(id.size(), 24u);
    srv.now += 60;
    Publish(bob, "Cellar");

    auto list = srv.Call("GET", "/maps");
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.json.size(), 2u);
    const json& first = list.json[1];
    EXPECT_EQ(first["_id"], id);
    EXPECT_EQ(first["mapInfo"]["mapName"], "Manor");
    EXPECT_EQ(first["mapInfo"]["mapDescription"], "desc of Manor");
    EXPECT_EQ(first["mapInfo"]["maxGenerators"], 3);
    EXPECT_EQ(first["mapInfo"]["author"]["username"], "alice");
    EXPECT_EQ(first["mapInfo"]["version"], "1.2");
    EXPECT_EQ(first["mapInfo"]["upvotes"], 0);

    auto mine = srv.Post("/mymaps", {{"token", bob}});
    ASSERT_EQ(mine.status, 200);
    ASSERT_EQ(mine.json.size(), 1u);
    EXPECT_EQ(mine.json[0]["mapInfo"]["mapName"], "Cellar");

    auto packed = srv.Call("GET", "/maps/" + id);
    ASSERT_EQ(packed.status, 200);
    EXPECT_EQ(packed.json["data"], PAYLOAD);
    EXPECT_EQ(packed.json["mapInfo"]["mapID"], id);
    EXPECT_EQ(packed.json["mapInfo"]["mapName"], "Manor");
    EXPECT_EQ(packed.json["mapInfo"]["author"], "alice");
    EXPECT_EQ(packed.json["mapInfo"]["dateUpdated"], "23.12.2026");
    EXPECT_EQ(packed.json["mapInfo"]["jsonAPIVersion"], 1);
    EXPECT_FALSE(packed.json["mapInfo"].contains("mapFileType"));

    ASSERT_EQ(Vote("upvote", id, bob).status, 200);
    // Publishing with the map's id updates it in place and keeps its votes.
    auto update = srv.Post("/maps", Upload(alice, "Manor II", id));
    ASSERT_EQ(update.status, 200);
    EXPECT_EQ(update.json["id"], id);
    packed = srv.Call("GET", "/maps/" + id);
    EXPECT_EQ(packed.json["mapInfo"]["mapName"], "Manor II");
    EXPECT_EQ(packed.json["mapInfo"]["upvotes"], 1);
    EXPECT_EQ(srv.Call("GET", "/maps").json.size(), 2u);

    // An id that names no map publishes a new one.
    srv.now += 60;
    auto fresh = srv.Post("/maps", Upload(alice, "Attic", "built-in-map"));
    ASSERT_EQ(fresh.status, 200);
    EXPECT_NE(fresh.json["id"], "built-in-map");
    EXPECT_EQ(srv.Call("GET", "/maps").json.size(), 3u);
}

TEST_P(ServerTest, TheEscapeRateTravelsWithTheMapAndBadOnesAreRefused) {
    std::string alice = srv.Account("alice");
    auto withRate = [&](json rate, const std::string& id = "") {
        json body = Upload(alice, "Manor", id);
        body["mapInfo"]["escapeRate"] = std::move(rate);
        return body;
    };
    auto r = srv.Post("/maps", withRate(0.45));
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string id = r.json["id"];
    EXPECT_DOUBLE_EQ(srv.Call("GET", "/maps").json[0]["mapInfo"]["escapeRate"].get<double>(), 0.45);
    EXPECT_DOUBLE_EQ(srv.Call("GET", "/maps/" + id).json["mapInfo"]["escapeRate"].get<double>(),
                     0.45);

    struct Case {
        const char* what;
        json rate;
    } bad[] = {{"below 0", -0.01}, {"above 1", 1.5},    {"a percentage", 45},
               {"text", "0.45"},   {"a boolean", true}, {"an object", json::object()}};
    for (const auto& c : bad) {
        auto refused = srv.Post("/maps", withRate(c.rate, id));
        EXPECT_EQ(refused.status, 400) << c.what << ": " << refused.body;
        EXPECT_EQ(refused.json.value("error", ""), "escapeRate must be a number from 0 to 1")
            << c.what;
    }
    // The refused updates left the rate alone; an update without one (or with null) clears it,
    // and the ends of the range are allowed.
    EXPECT_DOUBLE_EQ(srv.Call("GET", "/maps/" + id).json["mapInfo"]["escapeRate"].get<double>(),
                     0.45);
    ASSERT_EQ(srv.Post("/maps", Upload(alice, "Manor", id)).status, 200);
    EXPECT_TRUE(srv.Call("GET", "/maps").json[0]["mapInfo"]["escapeRate"].is_null());
    for (const json& ok : {json(0), json(1), json(0.0), json(nullptr)}) {
        ASSERT_EQ(srv.Post("/maps", withRate(ok, id)).status, 200) << ok.dump();
        EXPECT_EQ(srv.Call("GET", "/maps/" + id).json["mapInfo"]["escapeRate"], ok) << ok.dump();
    }
}

TEST_P(ServerTest, CachedListAndMapsGoOutWholeCompressedOrNot) {
    std::string alice = srv.Account("alice");
    std::string id = Publish(alice, "Manor");
    for (int round = 0; round < 2; ++round) {  // filling the caches, then from them
        for (const std::string& path : {std::string("/maps"), "/maps/" + id}) {
            RawClient plain(srv.port);
            plain.Send("GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
            std::string reply = plain.ReadToEnd();
            ASSERT_EQ(StatusOf(reply), 200) << path;
            EXPECT_EQ(reply.find("Content-Encoding"), std::string::npos) << path;
            auto body = json::parse(reply.substr(reply.find("\r\n\r\n") + 4), nullptr, false);
            EXPECT_EQ(path == "/maps" ? body[0]["_id"] : body["mapInfo"]["mapID"], id) << path;

            httplib::Client compressing("127.0.0.1", srv.port);
            auto r = compressing.Get(path.c_str(), {{"Accept-Encoding", "gzip"}});
            ASSERT_TRUE(r) << path;
            EXPECT_EQ(r->get_header_value("Content-Encoding"), "gzip") << path;
            EXPECT_EQ(json::parse(r->body, nullptr, false), body) << path;
        }
    }
}

TEST_P(ServerTest, OnlyTheAuthorChangesOrDeletesAMap) {
    std::string alice = srv.Account("alice");
    std::string bob = srv.Account("bob1");
    std::string id = Publish(alice, "Manor");

    EXPECT_EQ(srv.Post("/maps", Upload(bob, "Stolen", id)).status, 403);
    EXPECT_EQ(srv.Call("DELETE", "/maps/" + id, json{{"token", bob}}.dump()).status, 403);
    EXPECT_EQ(srv.Call("DELETE", "/maps/" + id, json{{"token", "0"}}.dump()).status, 401);
    EXPECT_EQ(srv.Call("GET", "/maps/" + id).json["mapInfo"]["mapName"], "Manor");

    EXPECT_EQ(srv.Call("DELETE", "/maps/" + id, json{{"token", alice}}.dump()).status, 200);
    EXPECT_EQ(srv.Call("GET", "/maps/" + id).status, 404);
    EXPECT_EQ(srv.Call("DELETE", "/maps/" + id, json{{"token", alice}}.dump()).status, 404);
    EXPECT_TRUE(srv.Call("GET", "/maps").json.empty());
    EXPECT_EQ(srv.Post("/maps", Upload("", "Anonymous")).status, 401);
}

TEST_P(ServerTest, VotesCountOncePerUserAndShowInTheList) {
    std::string alice = srv.Account("alice");
    std::string bob = srv.Account("bob1");
    std::string carol = srv.Account("carol");
    std::string id = Publish(alice, "Manor");
    struct Step {
        const char* kind;
        std::string* token;
        int up, down;
    } steps[] = {{"upvote", &alice, 1, 0},     {"upvote", &alice, 1, 0},
                 {"upvote", &bob, 2, 0},       {"downvote", &carol, 2, 1},
                 {"downvote", &bob, 1, 2},     {"removevote", &alice, 0, 2},
                 {"removevote", &alice, 0, 2}, {"removevote", &carol, 0, 1}};
    for (const auto& step : steps) {
        auto r = Vote(step.kind, id, *step.token);
        ASSERT_EQ(r.status, 200) << step.kind;
        EXPECT_EQ(r.json["upvotes"], step.up) << step.kind;
        EXPECT_EQ(r.json["downvotes"], step.down) << step.kind;
        // The cached list follows every vote.
        auto list = srv.Call("GET", "/maps");
        EXPECT_EQ(list.json[0]["mapInfo"]["upvotes"], step.up);
        EXPECT_EQ(list.json[0]["mapInfo"]["downvotes"], step.down);
    }
    EXPECT_EQ(Vote("upvote", "ffffffffffffffffffffffff", bob).status, 404);
    EXPECT_EQ(Vote("upvote", "../../etc", bob).status, 404);
    EXPECT_EQ(Vote("upvote", id, "").status, 401);
    EXPECT_EQ(Vote("sidevote", id, bob).status, 404);
}

TEST_P(ServerTest, ConcurrentVotesOverHttpAreAllCounted) {
    std::string alice = srv.Account("alice");
    std::string id = Publish(alice, "Manor");
    std::vector<std::string> tokens;
    for (int i = 0; i < 8; ++i)
        tokens.push_back(srv.Account("voter" + std::to_string(i)));
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (const auto& token : tokens) {
        threads.emplace_back([&, token] {
            httplib::Client client("127.0.0.1", srv.port);
            auto r = client.Post("/maps/upvote", json{{"map_id", id}, {"token", token}}.dump(),
                                 "application/json");
            if (r && r->status == 200)
                ++ok;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 8);
    EXPECT_EQ(srv.Call("GET", "/maps/" + id).json["mapInfo"]["upvotes"], 8);
}

TEST_P(ServerTest, BadMapsAreRefusedAndChangeNothing) {
    std::string alice = srv.Account("alice");
    std::string id = Publish(alice, "Manor");
    auto withInfo = [&](json info) {
        json body = Upload(alice, "x");
        body["mapInfo"] = std::move(info);
        return body;
    };
    struct Case {
        const char* what;
        json body;
    } cases[] = {
        {"not base64", Upload(alice, "x", "", "not base64!")},
        {"base64 of text", Upload(alice, "x", "", Base64("hello"))},
        {"array payload", Upload(alice, "x", "", Base64("[]"))},
        {"missing lists", Upload(alice, "x", "", Base64(R"({"worldData":[]})"))},
        {"lists of wrong type",
         Upload(alice, "x", "",
                Base64(R"({"worldData":{},"playerSpawnPoints":[],"enemySpawnPoints":[]})"))},
        {"empty data", Upload(alice, "x", "", "")},
        {"floor not an object",
         Upload(alice, "x", "",
                Base64(R"({"worldData":[1],"playerSpawnPoints":[],"enemySpawnPoints":[]})"))},
        {"truncated JSON",
         Upload(alice, "x", "", Base64(R"({"worldData":[],"playerSpawnPoints":[])"))},
        {"update with bad data", Upload(alice, "Broken", id, Base64("{"))},
        {"mapInfo missing", json{{"token", alice}, {"data", PAYLOAD}}},
        {"mapInfo not an object", withInfo("Manor")},
        {"name with a NUL character", withInfo({{"mapName", std::string("a\0b", 3)}})},
        {"name not a string", withInfo({{"mapName", 5}})},
        {"negative generators", withInfo({{"mapName", "x"}, {"maxGenerators", -1}})},
        {"fractional generators", withInfo({{"mapName", "x"}, {"maxGenerators", 1.5}})},
        {"data not a string", json{{"token", alice}, {"mapInfo", {{"mapName", "x"}}}, {"data", 7}}},
    };
    for (const auto& c : cases) {
        auto r = srv.Post("/maps", c.body);
        EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
        EXPECT_TRUE(r.json.contains("error")) << c.what;
    }
    auto list = srv.Call("GET", "/maps");
    ASSERT_EQ(list.json.size(), 1u);
    EXPECT_EQ(list.json[0]["mapInfo"]["mapName"], "Manor");
    EXPECT_EQ(srv.Call("GET", "/maps/" + id).json["data"], PAYLOAD);
}

TEST_P(ServerTest, HostileIdsAndStringsDoNothingHarmful) {
    std::string alice = srv.Account("alice");
    std::string id = Publish(alice, "x'); DELETE FROM maps; --");
    for (const char* path :
         {"/maps/..%2F..%2Fbackend.db", "/maps/../stats", "/maps/%2e%2e", "/maps/1%20OR%201=1",
          "/maps/' OR '1'='1", "/maps/AAAAAAAAAAAAAAAAAAAAAAAA"}) {
        auto r = srv.Call("GET", path);
        EXPECT_NE(r.status, 200) << path;
        EXPECT_NE(r.status, 500) << path;
    }
    EXPECT_EQ(srv.Call("DELETE", "/maps/..%2Fx", json{{"token", alice}}.dump()).status, 404);
    auto list = srv.Call("GET", "/maps");
    ASSERT_EQ(list.json.size(), 1u);
    EXPECT_EQ(list.json[0]["mapInfo"]["mapName"], "x'); DELETE FROM maps; --");
    EXPECT_EQ(srv.Call("GET", "/maps/" + id).status, 200);
    EXPECT_EQ(srv.Post("/account/login", {{"username", "alice' --"}, {"password", "x"}}).status,
              404);
    EXPECT_EQ(srv.Post("/account/login", {{"username", "' OR 1=1 --"}, {"password", "' OR 1=1 --"}})
                  .status,
              404);
}

TEST_P(ServerTest, OversizeBodiesAreRefusedBeforeUse) {
    std::string alice = srv.Account("alice");
    std::string big(100 * 1024, 'a');
    auto login = srv.Post("/account/login", {{"username", "alice"}, {"password", big}});
    EXPECT_EQ(login.status, 413);
    // A declared oversize map is answered before its body is sent.
    std::string reply =
        RawRequest(srv.port,
                   "POST /maps HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                   "Content-Length: 16842753\r\nConnection: close\r\n\r\n{");
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply;
    EXPECT_TRUE(srv.Call("GET", "/maps").json.empty());
    // A map well above the small limit is accepted.
    std::string payload = R"({"worldData":[{"ambientName":")" + std::string(512 * 1024, 'n') +
                          R"("}],"playerSpawnPoints":[],"enemySpawnPoints":[]})";
    auto large = srv.Post("/maps", Upload(alice, "Large", "", Base64(payload)));
    ASSERT_EQ(large.status, 200);
    EXPECT_EQ(srv.Call("GET", "/maps/" + large.json["id"].get<std::string>()).json["data"],
              Base64(payload));
}

TEST_P(ServerTest, TuningTableIsReadByAllAndWrittenByUploaders) {
    std::string tuner = srv.Account("Tuner");
    std::string other = srv.Account("other");
    EXPECT_EQ(srv.Call("GET", "/stats").json, json({{"data", ""}}));
    EXPECT_EQ(srv.Post("/stats", {{"token", other}, {"data", "a=1"}}).status, 403);
    EXPECT_EQ(srv.Post("/stats", {{"token", ""}, {"data", "a=1"}}).status, 401);
    auto posted = srv.Post(
        "/stats", {{"token", tuner}, {"data", "player_sneakspeed = 1.5\ngenerator_increase=4"}});
    ASSERT_EQ(posted.status, 200);
    EXPECT_EQ(posted.json["data"], "player_sneakspeed = 1.5\ngenerator_increase=4");
    EXPECT_EQ(srv.Call("GET", "/stats").json["data"],
              "player_sneakspeed = 1.5\ngenerator_increase=4");
}

TEST_P(ServerTest, SocialLinksRedirectWhenConfigured) {
    auto discord = srv.Call("GET", "/social/discord");
    EXPECT_EQ(discord.status, 302);
    EXPECT_EQ(discord.location, "https://discord.example/invite");
    EXPECT_EQ(srv.Call("GET", "/social/vk").status, 404);
    EXPECT_EQ(srv.Call("GET", "/healthz").status, 200);
    auto unknown = srv.Call("GET", "/nothing/here");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_TRUE(unknown.json.contains("error"));
}

TEST_P(ServerTest, NoPasswordTokenOrCodeIsStoredOrLogged) {
    const std::string password = "Secret-Pass-7731";
    std::string token = srv.Account("alice", password);
    ASSERT_EQ(srv.Post("/account/reset/email", {{"email", "alice@example.org"}}).status, 200);
    std::string mail;
    for (const auto& entry : std::filesystem::directory_iterator(srv.dir.path() / "outbox")) {
        std::ifstream in(entry.path());
        mail.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto at = mail.find("code is ");
    ASSERT_NE(at, std::string::npos);
    std::string code = mail.substr(at + 8, 8);
    Publish(token, "Manor");
    std::string dump;
    if (GetParam() == Db::Sqlite) {
        srv.server.reset();
        for (const char* file : {"backend.db", "backend.db-wal"}) {
            std::ifstream in(srv.dir.path() / file, std::ios::binary);
            dump.append(std::istreambuf_iterator<char>(in), {});
        }
    } else {
        dump = QueryPostgres(
            srv.dbUrl,
            "SELECT CAST(t AS TEXT) FROM users t UNION ALL SELECT CAST(t AS TEXT) FROM tokens t"
            " UNION ALL SELECT CAST(t AS TEXT) FROM reset_codes t");
        srv.server.reset();
    }
    ASSERT_NE(dump.find("alice"), std::string::npos) << "the dump should hold the account";
    std::string log = srv.Log();
    ASSERT_NE(log.find("/account/login"), std::string::npos);
    for (const std::string& secret : {password, token, code}) {
        EXPECT_EQ(dump.find(secret), std::string::npos) << secret;
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(dump.find(Sha256Hex(token)), std::string::npos);
}

TEST_P(ServerTest, TwoServersShareOneDatabase) {
    // A second backend process on the same database: logins, maps and the cached list agree.
    BackendConfig config;
    config.port = 0;
    config.dataDir = srv.dir.path() / "second";
    config.db = srv.dbUrl;
    config.passwordCost = PasswordCost{1, 8 * 1024};
    config.clock = [this] { return srv.now.load(); };
    config.log = std::make_shared<spdlog::logger>(
        "second", std::make_shared<spdlog::sinks::ostream_sink_mt>(srv.logText));
    BackendServer second(config);
    httplib::Client other("127.0.0.1", second.Start());
    auto post = [&](const std::string& path, const json& body) {
        auto r = other.Post(path.c_str(), body.dump(), "application/json");
        return r ? r->status : 0;
    };
    auto get = [&](const std::string& path) {
        auto r = other.Get(path.c_str());
        return r ? json::parse(r->body) : json();
    };
    EXPECT_TRUE(get("/maps").empty());
    std::string alice = srv.Account("alice");
    std::string id = Publish(alice, "Manor");
    // Each server trusts its reading of the maps revision for a second (its own changes show at
    // once): once it has passed, the second server's list and maps follow the first one's change.
    srv.now += 1;
    ASSERT_EQ(get("/maps").size(), 1u) << "the second server's list follows the first one's change";
    EXPECT_EQ(get("/maps/" + id)["mapInfo"]["mapName"], "Manor");
    ASSERT_EQ(srv.Post("/maps", Upload(alice, "Manor II", id)).status, 200);
    srv.now += 1;
    EXPECT_EQ(get("/maps/" + id)["mapInfo"]["mapName"], "Manor II");
    EXPECT_EQ(post("/maps/upvote", {{"map_id", id}, {"token", alice}}), 200);
    EXPECT_EQ(get("/maps")[0]["mapInfo"]["upvotes"], 1);
    EXPECT_EQ(get("/maps/" + id)["mapInfo"]["upvotes"], 1);
    srv.now += 1;
    EXPECT_EQ(srv.Call("GET", "/maps").json[0]["mapInfo"]["upvotes"], 1);
    EXPECT_EQ(srv.Call("GET", "/maps/" + id).json["mapInfo"]["upvotes"], 1);
    auto refreshed = other.Post("/account/refauth", json{{"token", alice}, {"username", ""}}.dump(),
                                "application/json");
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->status, 200);
    EXPECT_EQ(srv.Post("/mymaps", {{"token", alice}}).status, 401)
        << "the old token is gone on both";
}

INSTANTIATE_TEST_SUITE_P(Databases, ServerTest, ::testing::Values(Db::Sqlite, Db::Postgres),
                         DbName);

TEST(Uploads, AreLimitedPerAccountPerHourAndInSize) {
    BackendConfig config;
    config.uploadsPerHour = 3;
    config.accountMapBytes = 2 * static_cast<std::int64_t>(PAYLOAD.size()) + 10;
    TestServer srv(Db::Sqlite, config);
    std::string alice = srv.Account("alice");
    std::string bob = srv.Account("bob1");

    // Three uploads an hour, updates included.
    auto first = srv.Post("/maps", Upload(alice, "Manor"));
    ASSERT_EQ(first.status, 200);
    std::string id = first.json["id"];
    EXPECT_EQ(srv.Post("/maps", Upload(alice, "Manor", id)).status, 200);
    EXPECT_EQ(srv.Post("/maps", Upload(alice, "Manor", id)).status, 200);
    auto limited = srv.Post("/maps", Upload(alice, "Manor", id));
    EXPECT_EQ(limited.status, 429);
    EXPECT_TRUE(limited.json.contains("error"));
    srv.now += 3600;
    EXPECT_EQ(srv.Post("/maps", Upload(alice, "Manor", id)).status, 200);

    // Room for two maps of this size per account.
    auto second = srv.Post("/maps", Upload(bob, "One"));
    ASSERT_EQ(second.status, 200);
    EXPECT_EQ(srv.Post("/maps", Upload(bob, "Two")).status, 200);
    auto full = srv.Post("/maps", Upload(bob, "Three"));
    EXPECT_EQ(full.status, 413);
    EXPECT_NE(full.body.find("delete one first"), std::string::npos) << full.body;
    EXPECT_EQ(srv.Post("/mymaps", {{"token", bob}}).json.size(), 2u);
    // Replacing a map counts its new size instead of the old one; deleting frees its room.
    srv.now += 3600;
    EXPECT_EQ(srv.Post("/maps", Upload(bob, "One again", second.json["id"])).status, 200);
    EXPECT_EQ(srv.Call("DELETE", "/maps/" + second.json["id"].get<std::string>(),
                       json{{"token", bob}}.dump())
                  .status,
              200);
    EXPECT_EQ(srv.Post("/maps", Upload(bob, "Three")).status, 200);
}

TEST(Uploads, BeyondTheUploadMemoryTheyAreRefusedBeforeTheirBody) {
    BackendConfig config;
    config.uploadMemoryBytes = 17u << 20;
    TestServer srv(Db::Sqlite, config);
    std::string alice = srv.Account("alice");
    const std::string head =
        "POST /maps HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: 10485760\r\n\r\n";
    // A slow upload holds ten of the seventeen MiB while its body trickles in.
    auto slow = std::make_unique<RawClient>(srv.port);
    slow->Send(head + "{\"token\":");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RawClient second(srv.port);
    second.Send(head);
    std::string refusal = second.Read(2000);
    EXPECT_EQ(StatusOf(refusal), 503) << refusal;
    EXPECT_NE(refusal.find("Retry-After:"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("busy with other uploads"), std::string::npos) << refusal;
    // A small upload fits in what is left.
    EXPECT_EQ(srv.Post("/maps", Upload(alice, "Small")).status, 200);
    // Once the slow one is gone, its share is free again: a large upload is read, not refused.
    slow.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RawClient third(srv.port);
    third.Send(head + "{");
    EXPECT_EQ(third.Read(500), "");
    EXPECT_TRUE(third.StillWaiting());
}

// Writes a self-signed certificate for "localhost" and its key as PEM files.
void WriteSelfSignedCertificate(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    ASSERT_NE(key, nullptr);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
    FILE* out = std::fopen(certPath.c_str(), "w");
    PEM_write_X509(out, cert);
    std::fclose(out);
    out = std::fopen(keyPath.c_str(), "w");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(cert);
    EVP_PKEY_free(key);
}

TEST(ServerTls, ServesHttpsWithTheGivenCertificate) {
    TempDir dir;
    std::string cert = (dir.path() / "cert.pem").string();
    std::string key = (dir.path() / "key.pem").string();
    WriteSelfSignedCertificate(cert, key);
    BackendConfig config;
    config.tlsCert = cert;
    config.tlsKey = key;
    TestServer srv(Db::Sqlite, config);
    EXPECT_EQ(srv.server->BaseUrl().rfind("https://127.0.0.1:", 0), 0u);
    httplib::SSLClient client("127.0.0.1", srv.port);
    client.enable_server_certificate_verification(false);
    auto r = client.Get("/healthz");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // Plain HTTP gets no answer from the TLS port.
    EXPECT_EQ(srv.Call("GET", "/healthz").status, 0);
}

TEST(ServerStartup, RefusesABusyPortAndHalfATlsPair) {
    TestServer first(Db::Sqlite);
    TempDir dir;
    BackendConfig config;
    config.dataDir = dir.path();
    config.port = first.port;
    config.passwordCost = PasswordCost{1, 8 * 1024};
    BackendServer second(config);
    EXPECT_THROW(second.Bind(), std::runtime_error);
    config.port = 0;
    config.tlsCert = "/nonexistent.pem";
    EXPECT_THROW(BackendServer{config}, std::runtime_error);
}

TEST(PasswordHashing, DefaultCostMeetsTheMinimumAndVerifies) {
    PasswordCost cost;
    EXPECT_GE(cost.memLimit, 19u * 1024u * 1024u);
    EXPECT_GE(cost.opsLimit, 2u);
    std::string hash = HashPassword("correct horse", cost);
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
    EXPECT_NE(hash.find("m=19456"), std::string::npos);
    EXPECT_NE(hash.find("t=2"), std::string::npos);
    EXPECT_TRUE(VerifyPassword("correct horse", hash));
    EXPECT_FALSE(VerifyPassword("correct horsf", hash));
    EXPECT_FALSE(VerifyPassword("correct horse", "garbage"));
    EXPECT_FALSE(PasswordNeedsRehash(hash, cost));
    EXPECT_TRUE(PasswordNeedsRehash(hash, PasswordCost{1, 8 * 1024}));
}

}  // namespace
}  // namespace hf::backend::test
