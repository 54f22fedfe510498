/*
 * Tests the network manager's name rules, room list, room properties, session flow and disconnect
 * handling, along with the components that show its errors and busy state. The fixture publishes
 * one map through a static hook and records four manager events as short strings in one vector, so
 * tests can check order as well as occurrence. Some tests call static helpers directly; others
 * build a Client, drive its manager and pump frames until a condition holds or a limit runs out.
 * The map list hook and the manager's events are shared static state, which is why the fixture
 * resets the hook and holds its subscriptions as members.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Random.h"

#include "game/network/NetHarness.h"
#include "game/network/NetworkErrorHandler.h"
#include "game/session/GameModeClassic.h"

namespace hf::network {
namespace {

using testing::Client;
using testing::TempDir;

// The map list holds one map, "hall", with a version and three generators.
class NetworkManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        map.mapInfo.mapName = "Hall";
        map.mapInfo.version = "1.2";
        map.mapInfo.maxGenerators = 3;
        map.mapInfo.mapID = "hall";
        map.mapInfo.hash = "0123ABCD";
        // The lambda captures the fixture and hands out pointers into its map member, so a test
        // that edits the map changes what the list reports, and the hook must not outlive the
        // fixture.
        session::SessionOptions::activeMapList = [this] {
            return std::vector<session::MapListEntry>{{&map.mapInfo, &map}};
        };
        subs += NetworkManager::onCreateRoom.Subscribe([this] { events.push_back("created"); });
        subs += NetworkManager::onJoinRoom.Subscribe([this] { events.push_back("joined"); });
        // The flag becomes "busy" or "idle", so a full indicator cycle appears in the vector as
        // two neighbouring entries.
        subs += NetworkManager::onTryConnect.Subscribe(
            [this](bool b) { events.push_back(b ? "busy" : "idle"); });
        subs += NetworkManager::onDisconnect.Subscribe([this](DisconnectCause c) {
            events.push_back("lost:" + std::string(protocol::CauseName(c)));
        });
    }
    // The hook is static and captures this fixture; left in place it would point at a destroyed
    // object once the test ends.
    void TearDown() override { session::SessionOptions::activeMapList = nullptr; }

    // Baseline options that each test adjusts. The map info is copied, so changing mapID in the
    // result leaves the listed map as it was, which is how a test can ask for a map that is not
    // listed.
    session::SessionOptions HallOptions() const {
        session::SessionOptions o;
        o.roomName = "room";
        o.maxPlayers = 4;
        o.mapInfo = map.mapInfo;
        o.gameOptions.options = {{"versusMode", "", true}, {"showOtherPlayers", "", false}};
        return o;
    }

    TempDir dir{"unit"};
    mapdata::World map;
    SubscriptionSet subs;
    std::vector<std::string> events;
};

// Length is counted in characters, not bytes, and must be 3 to 15: fifteen Cyrillic letters take
// 30 bytes in UTF-8 and pass, while sixteen fail. Letters of other scripts, digits and underscores
// are accepted; space, hyphen, newline and emoji are not. "ab" plus an emoji has three characters,
// so it fails for its content and not its length. The two byte-escape cases are malformed UTF-8: a
// lead byte with nothing after it, and an overlong sequence.
TEST_F(NetworkManagerTest, PlayerNameRules) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"abc", true},
        {"ab", false},
        {"", false},
        {"Player_1234", true},
        {"a b c", false},
        {"abc-def", false},
        {"123456789012345", true},
        {"1234567890123456", false},
        {"___", true},
        {"Жук", true},
        {"Ёжик_99", true},
        {"名前です", true},
        {"ab\xD0", false},
        {"\xC0\xAF\x61\x62", false},
        {"abc\n", false},
        {"ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ", true},
        {"ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ", false},
        {"ab😀", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetworkManager::ValidatePlayerName(c.name), c.valid) << c.name;
}

TEST_F(NetworkManagerTest, StartUpKeepsAValidStoredNameAndReplacesOthers) {
    struct Case {
        const char* stored;
        bool kept;
    } cases[] = {
        {"Valid_Name1", true}, {"Жук", true}, {"ab", false}, {"has space", false}, {"", false}};
    for (const Case& c : cases) {
        Client client(dir, "x");
        // The name has to be stored before InitializePlayerName runs, because that call reads the
        // preference and decides whether to keep it.
        client.prefs().SetString(NetworkManager::PREF_PLAYER_NAME, c.stored);
        std::vector<std::string> published;
        Subscription s = NetworkManager::onPlayerNameChanged.Subscribe(
            [&](const std::string& n) { published.push_back(n); });
        LogCapture log;
        client.manager().InitializePlayerName();
        const std::string& name = NetworkManager::playerName();
        if (c.kept) {
            EXPECT_EQ(name, c.stored);
        } else {
            // An invented name is "Player" plus four digits, 6 + 4 = 10 characters. This is an
            // ASSERT because the substr and stoi below would throw on a shorter or non-numeric
            // name.
            ASSERT_EQ(name.size(), 10u) << c.stored;
            EXPECT_EQ(name.substr(0, 6), "Player");
            int digits = std::stoi(name.substr(6));
            EXPECT_GE(digits, 1000);
            EXPECT_LE(digits, 9999);
        }
        // Kept or invented, the name must end up the same in the preferences, in the client's
        // nickname, in exactly one published event and in the log.
        EXPECT_EQ(client.prefs().GetString(NetworkManager::PREF_PLAYER_NAME), name);
        EXPECT_EQ(client.manager().client().NickName(), name);
        EXPECT_EQ(published, std::vector<std::string>{name});
        EXPECT_TRUE(log.Contains("Player Name: " + name));
    }
}

TEST_F(NetworkManagerTest, InventedNamesCoverTheWholeFourDigitRange) {
    Client client(dir, "ab");
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        // Seeding makes each round repeatable, so a failing seed fails again on the next run.
        Random::InitState(seed);
        // An empty name is invalid and forces a new one to be invented. Without this reset the
        // valid name stored by the previous round would be kept and later seeds would test
        // nothing.
        client.prefs().SetString(NetworkManager::PREF_PLAYER_NAME, "");
        client.manager().InitializePlayerName();
        int digits = std::stoi(NetworkManager::playerName().substr(6));
        ASSERT_GE(digits, 1000);
        ASSERT_LE(digits, 9999);
        // An invented name must itself pass validation, otherwise it would be thrown away and
        // replaced at the next start.
        EXPECT_TRUE(NetworkManager::ValidatePlayerName(NetworkManager::playerName()));
    }
}

TEST_F(NetworkManagerTest, RoomListUpdatesAddReplaceAndRemove) {
    Client client(dir, "lister");
    NetworkManager& nm = client.manager();
    int updates = 0;
    Subscription s = NetworkManager::onRoomListUpdate.Subscribe([&] { ++updates; });
    // Builds one listing record. The player count doubles as a marker that shows which record for
    // a name ended up in the cache.
    auto room = [](const char* name, bool removed, int players) {
        net::RoomInfo r;
        r.name = name;
        r.removedFromList = removed;
        r.playerCount = static_cast<uint8_t>(players);
        return r;
    };
    nm.OnRoomListUpdate({room("a", false, 1), room("b", false, 2)});
    // Updates are changes, not full lists: "a" is replaced with count 3 and "b" is dropped, which
    // leaves one entry.
    nm.OnRoomListUpdate({room("a", false, 3), room("b", true, 0)});
    ASSERT_EQ(nm.cachedRoomList.size(), 1u);
    EXPECT_EQ(nm.cachedRoomList.at("a").playerCount, 3);
    // Removed then added again in one update: the later record wins.
    nm.OnRoomListUpdate({room("b", false, 1), room("a", true, 0), room("a", false, 4)});
    ASSERT_EQ(nm.cachedRoomList.size(), 2u);
    EXPECT_EQ(nm.cachedRoomList.at("a").playerCount, 4);
    // An empty update changes no entry but still raises the event, so the four calls give four
    // notifications.
    nm.OnRoomListUpdate({});
    EXPECT_EQ(updates, 4);
    // Every disconnection forgets the list.
    nm.OnDisconnected(DisconnectCause::DisconnectByClientLogic);
    EXPECT_TRUE(nm.cachedRoomList.empty());
}

TEST_F(NetworkManagerTest, RoomRowsAndRegionCodes) {
    net::RoomInfo listed;
    listed.name = "evening";
    listed.customProperties = {{"hostName", std::string("Alice")},
                               {"mapName", std::string("Hall 1.2")},
                               {"mapHash", std::string("0123ABCD")}};
    RoomData row = RoomData::FromListing(listed);
    EXPECT_EQ(row.roomName, "evening");
    EXPECT_EQ(row.hostPlayer, "Alice");
    EXPECT_EQ(row.map, "Hall 1.2");
    EXPECT_EQ(row.mapHash, "0123ABCD");
    // A host name of the wrong type and a missing hash both read as empty text instead of
    // throwing, so one odd listing cannot break the room list.
    listed.customProperties = {{"hostName", 3}};
    row = RoomData::FromListing(listed);
    EXPECT_EQ(row.hostPlayer, "");
    EXPECT_EQ(row.mapHash, "");
    // The constructor takes the map before its hash.
    RoomData direct("r", "h", "map", "hash");
    EXPECT_EQ(direct.map, "map");
    EXPECT_EQ(direct.mapHash, "hash");

    struct Case {
        const char* code;
        const char* normal;
    } cases[] = {{"EU/*", "eu"}, {"us", "us"}, {"asia/*/*", "asia"},
                 {"a/*b", "ab"}, {"/", "/"},   {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeRegion(c.code), c.normal) << c.code;
}

// The space is added only together with a non-empty version. A missing name counts as empty, so a
// version of "2" alone gives " 2" with its leading space.
TEST_F(NetworkManagerTest, MapLabelAddsTheVersionWhenThereIsOne) {
    struct Case {
        std::optional<std::string> name, version;
        const char* label;
    } cases[] = {{"Hall", "1.2", "Hall 1.2"},
                 {"Hall", "", "Hall"},
                 {"Hall", std::nullopt, "Hall"},
                 {std::nullopt, "2", " 2"},
                 {"", "", ""}};
    for (const Case& c : cases) {
        mapdata::MapInfo info;
        info.mapName = c.name;
        info.version = c.version;
        EXPECT_EQ(NetworkManager::MapLabel(info), c.label);
    }
}

TEST_F(NetworkManagerTest, RoomPropertiesInCreationOrder) {
    auto props = NetworkManager::BuildRoomProperties(HallOptions(), nullptr, "Host_1");
    std::vector<std::string> keys;
    for (const auto& [k, v] : props)
        keys.push_back(k);
    // The properties come back as an ordered sequence, and the numeric indexes below rely on this
    // order; adding or moving a key means renumbering them.
    EXPECT_EQ(keys, (std::vector<std::string>{"mapHash", "mapInfo", "testingWorld", "hostName",
                                              "mapName", "gameOptions"}));
    EXPECT_EQ(std::get<std::string>(props[0].second), "0123ABCD");
    EXPECT_EQ(mapdata::MapInfo::FromString(std::get<std::string>(props[1].second)).mapID, "hall");
    // Without a play test the key is still present but holds an empty value, so the later
    // positions do not shift.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(props[2].second));
    EXPECT_EQ(std::get<std::string>(props[3].second), "Host_1");
    EXPECT_EQ(std::get<std::string>(props[4].second), "Hall 1.2");
    // Only the id and value of an option are written; the middle field given in HallOptions does
    // not appear in the JSON.
    EXPECT_EQ(
        std::get<std::string>(props[5].second),
        R"({"options":[{"id":"versusMode","value":true},{"id":"showOtherPlayers","value":false}]})");

    auto single = HallOptions();
    single.singlePlayer = true;
    EXPECT_EQ(
        std::get<std::string>(NetworkManager::BuildRoomProperties(single, nullptr, "h")[4].second),
        "");

    // A play test carries the whole map and no hash; the map need not be in the list.
    mapdata::World test = map;
    // This id is absent from the map list, so the call succeeds only if a supplied world skips the
    // lookup.
    test.mapInfo.mapID = "unlisted";
    auto tested = NetworkManager::BuildRoomProperties(HallOptions(), &test, "h");
    EXPECT_EQ(std::get<std::string>(tested[0].second), "");
    EXPECT_EQ(mapdata::World::Read(std::get<std::string>(tested[2].second)).mapInfo.mapID,
              "unlisted");

    // With no play-test world the map has to be found in the list, and an unknown id throws
    // instead of producing a room without a usable map.
    auto missing = HallOptions();
    missing.mapInfo.mapID = "nowhere";
    EXPECT_THROW(NetworkManager::BuildRoomProperties(missing, nullptr, "h"), std::runtime_error);
}

TEST_F(NetworkManagerTest, SinglePlayerPassesThroughRoomCreatedAndJoinedOffline) {
    Client client(dir, "Solo");
    NetworkManager& nm = client.manager();
    client.Frame();
    // The first argument selects offline mode, which is also why the expected events further down
    // hold neither "busy" nor "idle".
    nm.Connect(true, nullptr);
    auto options = HallOptions();
    options.singlePlayer = true;
    options.privateRoom = false;
    nm.CreateGame(options, nullptr);
    ASSERT_TRUE(testing::PumpUntil(
        {&client}, [&] { return nm.currentSession() != nullptr; }, 2.0));
    client.Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"created", "joined"}));  // no busy indicator
    EXPECT_EQ(client.ActiveScene(), "GameScene");
    EXPECT_EQ(client.loads, std::vector<std::string>{"GameScene"});
    const net::Room* room = nm.client().CurrentRoom();
    ASSERT_NE(room, nullptr);
    // Single player overrides the requested "room" and 4 players with a fixed name and one seat;
    // the session options read back below must agree with the room.
    EXPECT_EQ(room->name, "singleplayer");
    EXPECT_EQ(room->maxPlayers, 1);
    EXPECT_EQ(std::get<std::string>(room->customProperties.at("mapName")), "");
    const session::SessionOptions* so = nm.sessionOptions();
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->roomName, "singleplayer");
    EXPECT_EQ(so->maxPlayers, 1);
    // The request set this flag to true, yet the session's options report false, so code running
    // in the session cannot use it to recognise single player.
    EXPECT_FALSE(so->singlePlayer);
    EXPECT_EQ(so->mapInfo.mapID, "hall");
    // The option was stored as "versusMode", so this passes only if the lookup ignores the case of
    // the first letter.
    EXPECT_TRUE(so->gameOptions.FindByID("VersusMode"));
    // The generator count travels from the map's maxGenerators of 3 into a static of the game
    // mode.
    EXPECT_EQ(session::GameModeClassic::generatorRequired, 3);

    // Leaving offline: back to the menu, no error, the options stay for the world loader.
    events.clear();
    nm.LeaveRoom();
    ASSERT_TRUE(testing::PumpUntil(
        {&client}, [&] { return client.ActiveScene() == "MenuScene"; }, 2.0));
    EXPECT_EQ(nm.currentSession(), nullptr);
    EXPECT_NE(nm.sessionOptions(), nullptr);
    EXPECT_TRUE(events.empty());
}

TEST_F(NetworkManagerTest, GoingOnlineFromAnOfflineRoomEndsItsSession) {
    Client client(dir, "Solo");
    NetworkManager& nm = client.manager();
    auto options = HallOptions();
    options.singlePlayer = true;
    // No Connect call comes first: a single-player game starts without a connection, whereas an
    // online request made this way fails.
    nm.CreateGame(options, nullptr);
    ASSERT_TRUE(testing::PumpUntil(
        {&client}, [&] { return nm.currentSession() != nullptr; }, 2.0));
    nm.Connect(false, nullptr);
    // Checked with no frame pumped in between, so the offline session and its room must already be
    // gone when Connect returns.
    EXPECT_EQ(nm.currentSession(), nullptr);
    EXPECT_FALSE(nm.client().InRoom());
    nm.Disconnect();
}

TEST_F(NetworkManagerTest, PlayTestCarriesTheWholeMapAndReturnsToTheEditor) {
    Client client(dir, "Tester");
    NetworkManager& nm = client.manager();
    mapdata::World test = map;
    test.mapInfo.mapID = "draft";
    test.mapInfo.maxGenerators = 5;
    test.worldData.emplace_back();
    // A recognisable width, so that the check on the session's copy shows the world data itself
    // came through and not just the map info.
    test.worldData.back().width = 12;
    nm.playTestWorldSet = true;  // the editor records its play-test world first
    nm.TestWorld(test);
    ASSERT_TRUE(testing::PumpUntil(
        {&client}, [&] { return nm.currentSession() != nullptr; }, 2.0));
    const net::Room* room = nm.client().CurrentRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->name, "singleplayer");
    EXPECT_EQ(std::get<std::string>(room->customProperties.at("mapHash")), "");
    EXPECT_EQ(std::get<std::string>(room->customProperties.at("mapName")), "");
    const session::SessionOptions* so = nm.sessionOptions();
    ASSERT_NE(so, nullptr);
    ASSERT_NE(so->testingWorld, nullptr);
    ASSERT_EQ(so->testingWorld->worldData.size(), 1u);
    EXPECT_EQ(so->testingWorld->worldData[0].width, 12);
    // A play test starts with no game options at all, unlike the games built from HallOptions.
    EXPECT_TRUE(so->gameOptions.options.empty());
    // The value 5 comes from the edited copy; 3 would mean the listed map had been used.
    EXPECT_EQ(session::GameModeClassic::generatorRequired, 5);
    // The same call led to MenuScene after an ordinary single-player game; after a play test it
    // has to lead back to the editor.
    nm.LeaveRoom();
    ASSERT_TRUE(testing::PumpUntil(
        {&client}, [&] { return client.ActiveScene() == "MapEditorScene"; }, 2.0));
}

TEST_F(NetworkManagerTest, DisconnectCausesThatReachThePlayer) {
    // Each row says whether the player is told about the cause. No cause at all and the two
    // logic-driven disconnections stay silent, while timeouts, connection errors and refusals are
    // shown.
    struct Case {
        DisconnectCause cause;
        bool reported;
    } cases[] = {
        {DisconnectCause::None, false},
        {DisconnectCause::DisconnectByServerLogic, false},
        {DisconnectCause::DisconnectByClientLogic, false},
        {DisconnectCause::ServerTimeout, true},
        {DisconnectCause::ClientTimeout, true},
        {DisconnectCause::ExceptionOnConnect, true},
        {DisconnectCause::InvalidRegion, true},
        {DisconnectCause::MaxCcuReached, true},
        {DisconnectCause::DisconnectByDisconnectMessage, true},
    };
    Client client(dir, "Lost");
    std::vector<std::string> shown;
    GameObject& menu = GameObject::Create("errors");
    menu.AddComponent<NetworkErrorHandler>().showMessage = [&](const std::string& t) {
        shown.push_back(t);
    };
    for (const Case& c : cases) {
        // Each round starts outside the menu so the return to it can be observed. The lists are
        // cleared after this load because the load would otherwise be recorded as well.
        client.app().scenes().LoadScene("GameScene");
        client.loads.clear();
        shown.clear();
        events.clear();
        client.manager().OnDisconnected(c.cause);
        std::string name(protocol::CauseName(c.cause));
        EXPECT_EQ(client.ActiveScene(), "MenuScene") << name;
        EXPECT_EQ(client.loads, std::vector<std::string>{"MenuScene"}) << name;
        // The busy indicator is lowered for every cause, and before any loss is reported, so
        // "idle" is expected first in both kinds of row.
        std::vector<std::string> expectedEvents{"idle"};
        if (c.reported)
            expectedEvents.push_back("lost:" + name);
        EXPECT_EQ(events, expectedEvents) << name;
        EXPECT_EQ(shown, c.reported
                             ? std::vector<std::string>{"Connection Error: Disconnected - " + name}
                             : std::vector<std::string>{})
            << name;
    }
    // Already in the menu: nothing is loaded again.
    client.loads.clear();
    client.manager().OnDisconnected(DisconnectCause::None);
    EXPECT_TRUE(client.loads.empty());
}

TEST_F(NetworkManagerTest, OfflineDisconnectionsAreNeverReported) {
    Client client(dir, "Off");
    client.manager().Connect(true, nullptr);
    // ServerTimeout is reported when online, so the silence here comes from offline mode and not
    // from the cause. The same mode also suppresses the loading screen request that follows.
    client.manager().OnDisconnected(DisconnectCause::ServerTimeout);
    client.manager().ShowLoadingScreen(true);
    EXPECT_TRUE(events.empty());
}

TEST_F(NetworkManagerTest, ChatClockRunsOnTheManagersFramesWhileInGame) {
    Client client(dir, "Clock");
    bool inGame = false;
    // The manager asks this callback whether play is running, so flipping the captured flag
    // switches the chat clock without loading a scene.
    client.manager().isInGame = [&] { return inGame; };
    // The chat log is static, and lines left by an earlier test would upset the counts.
    ChatLog::chatText.clear();
    ChatLog::SendMessage("hello", ChatMessageType::System);
    for (int i = 0; i < 40; ++i)
        client.app().RunFrame(0.25f);  // ten seconds in the menu
    EXPECT_EQ(ChatLog::chatText.size(), 1u);
    inGame = true;
    // The ten menu seconds must not count towards the message's age. From here 31 frames of 0.25
    // give 7.75 s and the line stays; the 32nd reaches 8.0 s and removes it. A step of 0.25 is
    // exact in binary floating point, so no rounding blurs the limit.
    for (int i = 0; i < 31; ++i)
        client.app().RunFrame(0.25f);  // 7.75 s
    EXPECT_EQ(ChatLog::chatText.size(), 1u);
    client.app().RunFrame(0.25f);
    EXPECT_TRUE(ChatLog::chatText.empty());
}

TEST_F(NetworkManagerTest, RequestsWithoutAConnectionFailAtOnce) {
    Client client(dir, "Unplugged");
    std::vector<std::string> failures;
    SubscriptionSet s;
    s += NetworkManager::onJoinRoomFailed.Subscribe([&](int c, const std::string& m) {
        failures.push_back("join [" + std::to_string(c) + "] " + m);
    });
    s += NetworkManager::onCreateRoomFailed.Subscribe([&](int c, const std::string& m) {
        failures.push_back("create [" + std::to_string(c) + "] " + m);
    });
    client.manager().JoinRoom("anything");
    client.manager().CreateGame(HallOptions(), nullptr);
    // No frame is pumped, so both failures have to be raised inside the calls themselves, in the
    // order the calls were made.
    EXPECT_EQ(failures, (std::vector<std::string>{"join [7] Not connected to the service",
                                                  "create [7] Not connected to the service"}));
    // The busy indicator never stays up.
    EXPECT_EQ(events, (std::vector<std::string>{"busy", "idle"}));
}

TEST_F(NetworkManagerTest, ErrorTexts) {
    EXPECT_EQ(NetworkErrorHandler::DisconnectText(DisconnectCause::ServerTimeout),
              "Connection Error: Disconnected - ServerTimeout");
    EXPECT_EQ(NetworkErrorHandler::JoinFailedText(2, "Room is full"),
              "Connection Error: Join Room Failed - [2] Room is full");
    // The code is printed with its sign, so a negative value keeps its minus inside the brackets.
    EXPECT_EQ(NetworkErrorHandler::CreateFailedText(-7, "taken"),
              "Connection Error: Create Room Failed - [-7] taken");
}

TEST_F(NetworkManagerTest, ConnectionDialogFollowsTheBusyIndicator) {
    Client client(dir, "Busy");
    GameObject& panel = GameObject::Create("panel");
    GameObject& holder = GameObject::Create("dialog");
    auto& dialog = holder.AddComponent<ConnectionDialog>();
    dialog.loadingPanel = &panel;
    // Starts hidden, so the dialog can only be visible afterwards because the manager's event
    // showed it.
    dialog.SetShown(false);
    client.manager().Connect(false, nullptr);  // online: the indicator shows at once
    EXPECT_TRUE(dialog.isShown());
    EXPECT_TRUE(panel.activeSelf());
    client.manager().ShowLoadingScreen(false);
    EXPECT_FALSE(panel.activeSelf());
    client.manager().Disconnect();
}

TEST_F(NetworkManagerTest, UnreadableRoomPropertiesRefuseTheRoom) {
    // Map info is required and must be a readable string. In the last two rows it is a valid "{}",
    // so the exception has to come from the options or the play-test map.
    struct Case {
        const char* what;
        net::Properties props;
    } cases[] = {
        {"no map info", {{"gameOptions", std::string(R"({"options":[]})")}}},
        {"map info not a string", {{"mapInfo", 5}}},
        {"broken map info", {{"mapInfo", std::string("{")}}},
        {"broken options", {{"mapInfo", std::string("{}")}, {"gameOptions", std::string("[")}}},
        {"broken play-test map",
         {{"mapInfo", std::string("{}")}, {"testingWorld", std::string("x")}}},
    };
    for (const Case& c : cases) {
        net::Room room;
        room.customProperties = c.props;
        // Any exception type is accepted; what matters is that no half-read options are returned.
        EXPECT_ANY_THROW(NetworkManager::ReadRoomOptions(room)) << c.what;
    }
    net::Room ok;
    ok.name = "r";
    ok.maxPlayers = 3;
    ok.isVisible = false;
    // The wrong type is tolerated here, unlike in mapInfo: a numeric testingWorld just means there
    // is no play test. Game options are left out entirely and must read as an empty list.
    ok.customProperties = {{"mapInfo", std::string(R"({"mapID":"hall","maxGenerators":2})")},
                           {"testingWorld", 7}};
    session::SessionOptions o = NetworkManager::ReadRoomOptions(ok);
    EXPECT_EQ(o.roomName, "r");
    EXPECT_EQ(o.maxPlayers, 3);
    // Privacy is not a property of its own here; it is the inverse of the room's visibility.
    EXPECT_TRUE(o.privateRoom);
    EXPECT_EQ(o.testingWorld, nullptr);  // not a string: no play test
    EXPECT_EQ(o.mapInfo.maxGenerators, 2);
    EXPECT_TRUE(o.gameOptions.options.empty());
}

// The bots the master adds travel with the room; what the room says is bounded.
TEST(NetworkManagerRoomOptions, FillBotsAreReadFromTheRoomWithinBounds) {
    struct Case {
        const char* what;
        net::Value value;
        int fill;
    };
    // Values are clamped to 0 through 255: -3 becomes 0 and 999 becomes 255. Text is not
    // converted, so the string "2" gives 0 while the integer 2 gives 2.
    const Case cases[] = {
        {"absent", std::monostate{}, 0},       {"two", int32_t{2}, 2},
        {"not a number", std::string("2"), 0}, {"negative", int32_t{-3}, 0},
        {"too many", int32_t{999}, 255},
    };
    for (const Case& c : cases) {
        net::Room room;
        room.customProperties = {{"mapInfo", std::string(R"({"mapID":"hall"})")}};
        // The empty value marks the "absent" row, for which the key is left out of the room
        // altogether instead of being stored with nothing in it.
        if (!std::holds_alternative<std::monostate>(c.value))
            room.customProperties[NetworkManager::PROP_FILL_BOTS] = c.value;
        EXPECT_EQ(NetworkManager::ReadRoomOptions(room).fillBots, c.fill) << c.what;
    }
}

}  // namespace
}  // namespace hf::network
