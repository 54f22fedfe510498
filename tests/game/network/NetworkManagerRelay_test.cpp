// Real clients against a real relay server on a loopback port chosen at run time.
#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/i18n/Localization.h"

#include "game/network/ChatView.h"
#include "game/network/NetHarness.h"
#include "game/network/NetworkErrorHandler.h"
#include "game/session/GameModeClassic.h"

#include "server/relay/EmbeddedServer.h"

namespace hf::network {
namespace {

using testing::Client;
using testing::PumpUntil;
using testing::TempDir;

constexpr const char* REGION = "test";
// What the server reports: the code with a cluster wildcard.
constexpr const char* REPORTED_REGION = "test/*";

// Each test gets its own server, region file and map list. The manager's events are static, so
// `lost` gathers the causes for whichever client raised them, and `shown` gathers the messages of
// the handlers made by ErrorHandler().
class RelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        relay::ServerConfig config;
        // With port 0 the system picks a free one. The region file below needs the real number, so
        // it is written after Start.
        config.port = 0;
        config.region = REPORTED_REGION;
        std::string error;
        server = relay::EmbeddedServer::Start(config, &error);
        ASSERT_NE(server, nullptr) << error;
        regionsFile = testing::WriteRegions(dir, REGION, server->Port());

        map.mapInfo.mapName = "Hall";
        map.mapInfo.version = "1.2";
        map.mapInfo.maxGenerators = 4;
        map.mapInfo.mapID = "hall";
        map.mapInfo.hash = "0123ABCD";
        // The static map list refers to this fixture's map, which is why TearDown has to clear it.
        session::SessionOptions::activeMapList = [this] {
            return std::vector<session::MapListEntry>{{&map.mapInfo, &map}};
        };
        subs += NetworkManager::onDisconnect.Subscribe(
            [this](DisconnectCause c) { lost.push_back(std::string(protocol::CauseName(c))); });
    }
    void TearDown() override { session::SessionOptions::activeMapList = nullptr; }

    net::ClientSettings Settings() const {
        net::ClientSettings s;
        s.regionsFile = regionsFile;
        return s;
    }
    // An error handler whose messages are collected in `shown`.
    NetworkErrorHandler& ErrorHandler() {
        // Create puts the object into the current application, so a client must exist before this
        // is called. The object is not handed to DontDestroyOnLoad: it belongs to the scene active
        // at that moment, unlike the manager's own object.
        auto& h = GameObject::Create("errors").AddComponent<NetworkErrorHandler>();
        h.showMessage = [this](const std::string& t) { shown.push_back(t); };
        return h;
    }
    // A client with a stored region, an error handler in its menu, connected to the lobby.
    std::unique_ptr<Client> Connected(const std::string& name) {
        auto c = std::make_unique<Client>(dir, name, Settings());
        c->prefs().SetString(NetworkManager::PREF_REGION, REGION);
        ErrorHandler();
        bool inLobby = false;
        c->manager().Connect(false, [&] { inLobby = true; });
        // ASSERT macros need a function that returns void, so a failed connection is only recorded
        // here, and the caller still receives a client that is not in the lobby.
        EXPECT_TRUE(PumpUntil({c.get()}, [&] { return inLobby; })) << name << " reached no lobby";
        return c;
    }
    session::SessionOptions Options(const std::string& room, bool privateRoom) const {
        session::SessionOptions o;
        o.roomName = room;
        o.maxPlayers = 3;
        o.privateRoom = privateRoom;
        o.mapInfo = map.mapInfo;
        // One option is on and one is off, so a joiner that fell back to a single value for both
        // would not match the host's options.
        o.gameOptions.options = {{"versusMode", "", true}, {"showOtherPlayers", "", false}};
        return o;
    }
    // Creates a room on `host` and waits until it has joined it.
    void Host(Client& host, const std::string& room, bool privateRoom) {
        // The client's own nickname is set as the player name before the room is made. A test that
        // constructs Bob's client after Alice's still expects the hostName "Alice" in the room's
        // properties.
        host.manager().SetPlayerName(host.manager().client().NickName());
        host.manager().CreateGame(Options(room, privateRoom), nullptr);
        // Waits for the session as well as the scene, so callers can use both at once. A time-out
        // returns from this helper only; the calling test continues with the failure recorded.
        ASSERT_TRUE(PumpUntil(
            {&host},
            [&] { return host.manager().currentSession() && host.ActiveScene() == "GameScene"; }))
            << "room " << room << " was not created";
    }

    TempDir dir{"relay"};
    std::unique_ptr<relay::EmbeddedServer> server;
    std::string regionsFile;
    mapdata::World map;
    std::vector<std::string> shown;
    std::vector<std::string> lost;
    // Declared last and therefore destroyed first, while the `lost` list its handler writes to
    // still exists.
    SubscriptionSet subs;
};

TEST_F(RelayTest, FirstConnectionPicksARegionAndStoresTheReportedOne) {
    Client c(dir, "Newcomer", Settings());
    // With a single entry in the list, the region picked for a player without a stored one can
    // only be "test".
    c.manager().networkRegions.regionList = {{"Test", REGION}};
    std::vector<bool> busy;
    Subscription s = NetworkManager::onTryConnect.Subscribe([&](bool b) { busy.push_back(b); });
    int lobbies = 0;
    c.manager().Connect(false, [&] { ++lobbies; });
    EXPECT_EQ(c.prefs().GetString(NetworkManager::PREF_REGION), REGION);  // before connecting
    ASSERT_TRUE(PumpUntil({&c}, [&] { return lobbies == 1; }));
    EXPECT_EQ(c.prefs().GetString(NetworkManager::PREF_REGION), REPORTED_REGION);
    EXPECT_EQ(NormalizeRegion(c.prefs().GetString(NetworkManager::PREF_REGION)), "test");
    // Checked before the second Connect below: the indicator went on once when the attempt began
    // and off once when it ended.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));

    // The stored value, wildcard and all, still connects the next time.
    c.manager().Disconnect();
    // Disconnecting takes some frames. The second Connect waits for its end so that it starts from
    // a settled client.
    ASSERT_TRUE(PumpUntil(
        {&c}, [&] { return c.manager().client().State() == net::ClientState::Disconnected; }));
    c.manager().Connect(false, [&] { ++lobbies; });
    ASSERT_TRUE(PumpUntil({&c}, [&] { return lobbies == 2; }));
    // A disconnection the player asked for is not announced through onDisconnect.
    EXPECT_TRUE(lost.empty());
}

TEST_F(RelayTest, StoredRegionIsUsedAsItStands) {
    struct Case {
        const char* stored;
        const char* connectedWith;
    } cases[] = {{"TEST/*", "TEST/*"}, {"test", "test"}, {"", "test"}};
    for (const Case& c : cases) {
        Client client(dir, "Traveller", Settings());  // its region list is the one of Settings()
        client.prefs().SetString(NetworkManager::PREF_REGION, c.stored);
        LogCapture log;
        int lobbies = 0;
        client.manager().Connect(false, [&] { ++lobbies; });
        // Looked up before any frame runs, so the line has to be logged by Connect itself. The
        // capture is new for each case and cannot match a line of the case before.
        EXPECT_TRUE(log.Contains(std::string("CONNECTING TO REGION: ") + c.connectedWith))
            << c.stored;
        ASSERT_TRUE(PumpUntil({&client}, [&] { return lobbies == 1; })) << c.stored;
        EXPECT_EQ(client.prefs().GetString(NetworkManager::PREF_REGION), REPORTED_REGION);
    }
    EXPECT_TRUE(lost.empty());

    // A region the table does not know fails with its cause; the player picks another one in
    // the play window, so the stored value stays until then.
    Client stale(dir, "Stale", Settings());
    stale.prefs().SetString(NetworkManager::PREF_REGION, "gone");
    stale.manager().Connect(false, nullptr);
    // The region file lists only "test", so "gone" finds no entry. Unlike the empty value above,
    // an unknown code is not replaced by a default.
    ASSERT_TRUE(PumpUntil({&stale}, [&] { return !lost.empty(); }));
    EXPECT_EQ(lost, std::vector<std::string>{"InvalidRegion"});
    EXPECT_EQ(stale.prefs().GetString(NetworkManager::PREF_REGION), "gone");
}

TEST_F(RelayTest, CreatedRoomIsListedWithTheLobbyKeysOnly) {
    auto host = Connected("Alice");
    auto viewer = Connected("Bob");
    std::vector<std::string> hostEvents;
    SubscriptionSet s;
    s += NetworkManager::onCreateRoom.Subscribe([&] { hostEvents.push_back("created"); });
    s += NetworkManager::onJoinRoom.Subscribe([&] { hostEvents.push_back("joined"); });
    Host(*host, "Hall room", false);
    // The creator enters its own room: it gets both events, creation first.
    EXPECT_EQ(hostEvents, (std::vector<std::string>{"created", "joined"}));
    // The harness clears its list after the first menu load, so a single entry means the game
    // scene was loaded exactly once.
    EXPECT_EQ(host->loads, std::vector<std::string>{"GameScene"});

    const net::Room* room = host->manager().client().CurrentRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->maxPlayers, 3);
    EXPECT_TRUE(room->isVisible);
    // Compares the order of the keys too. The viewer's copy below is collected into a set, where
    // only the names count.
    EXPECT_EQ(
        room->propertiesListedInLobby,
        (std::vector<std::string>{"mapHash", "mapInfo", "gameOptions", "hostName", "mapName"}));

    // The list reaches the viewer through the relay, so both clients have to run until the room
    // turns up in its cache.
    ASSERT_TRUE(PumpUntil({host.get(), viewer.get()}, [&] {
        return viewer->manager().cachedRoomList.count("Hall room") == 1;
    }));
    const net::RoomInfo& listed = viewer->manager().cachedRoomList.at("Hall room");
    std::set<std::string> keys;
    for (const auto& [k, v] : listed.customProperties)
        keys.insert(k);
    EXPECT_EQ(keys,
              (std::set<std::string>{"mapHash", "mapInfo", "gameOptions", "hostName", "mapName"}));
    EXPECT_EQ(std::get<std::string>(listed.customProperties.at("mapHash")), "0123ABCD");
    EXPECT_EQ(std::get<std::string>(listed.customProperties.at("hostName")), "Alice");
    // The listed name joins the map's name and version with a space: "Hall" and "1.2" give "Hall
    // 1.2".
    EXPECT_EQ(std::get<std::string>(listed.customProperties.at("mapName")), "Hall 1.2");
    // Parsing the listed text back shows that a viewer can recover the map's ID without entering
    // the room.
    EXPECT_EQ(
        mapdata::MapInfo::FromString(std::get<std::string>(listed.customProperties.at("mapInfo")))
            .mapID,
        "hall");
}

TEST_F(RelayTest, JoinersRebuildTheSameOptionsAndFollowTheScene) {
    auto host = Connected("Alice");
    auto second = Connected("Bob");
    auto third = Connected("Carol");
    std::vector<std::string> entered;
    Subscription s = NetworkManager::onPlayerJoin.Subscribe(
        [&](const net::Player& p) { entered.push_back(p.nickName); });
    Host(*host, "Shared", false);
    // The joiners enter one after the other, so Carol arrives when Alice and Bob are already
    // inside. The count of arrival events at the end relies on that order.
    for (Client* joiner : {second.get(), third.get()}) {
        joiner->manager().JoinRoom("Shared");
        ASSERT_TRUE(PumpUntil({host.get(), second.get(), third.get()}, [&] {
            return joiner->manager().currentSession() && joiner->ActiveScene() == "GameScene";
        }));
    }
    // A joiner can be in its scene before the host has heard of it, so the host's own player count
    // is awaited separately.
    ASSERT_TRUE(PumpUntil({host.get(), second.get(), third.get()}, [&] {
        return host->manager().client().CurrentRoom()->players.size() == 3;
    }));
    const session::SessionOptions* ref = host->manager().sessionOptions();
    ASSERT_NE(ref, nullptr);
    for (Client* c : {second.get(), third.get()}) {
        const session::SessionOptions* so = c->manager().sessionOptions();
        ASSERT_NE(so, nullptr);
        EXPECT_EQ(so->roomName, ref->roomName);
        EXPECT_EQ(so->maxPlayers, 3);
        EXPECT_EQ(so->privateRoom, false);
        EXPECT_FALSE(so->singlePlayer);
        EXPECT_EQ(so->testingWorld, nullptr);
        // Map information and game options are compared in their text forms, which cover their
        // serialised content without naming each field.
        EXPECT_EQ(so->mapInfo.ToString(), ref->mapInfo.ToString());
        EXPECT_EQ(so->gameOptions.ToJson(), ref->gameOptions.ToJson());
        EXPECT_EQ(c->loads, std::vector<std::string>{"GameScene"});
    }
    // The option was created as "versusMode", so this also shows that the lookup does not depend
    // on the capitals.
    EXPECT_TRUE(ref->gameOptions.FindByID("versusmode"));
    // Matches the maxGenerators of 4 that SetUp gives the map.
    EXPECT_EQ(session::GameModeClassic::generatorRequired, 4);
    // Bob's and Carol's arrival reached the players already inside.
    EXPECT_GE(entered.size(), 2u);
    // Carol's arrival is announced once by Alice's manager and once by Bob's, as both feed the
    // same static event. A third entry would mean that her own manager announced her as well.
    EXPECT_EQ(std::count(entered.begin(), entered.end(), "Carol"), 2);
}

TEST_F(RelayTest, ReadyPropertyReachesTheOtherPlayers) {
    auto host = Connected("Alice");
    auto guest = Connected("Bob");  // created last: the process's manager, whose player is Bob
    Host(*host, "Ready room", false);
    guest->manager().JoinRoom("Ready room");
    ASSERT_TRUE(PumpUntil({host.get(), guest.get()},
                          [&] { return guest->manager().currentSession() != nullptr; }));
    // Reads Bob's property from the host's copy of the room, so a value seen here has travelled
    // through the relay. Without Bob or without the property the result is empty.
    auto bobReady = [&]() -> std::optional<bool> {
        for (const auto& [actor, p] : host->manager().client().CurrentRoom()->players) {
            if (p.nickName != "Bob")
                continue;
            auto it = p.customProperties.find(NetworkManager::PROP_READY);
            if (it == p.customProperties.end())
                return std::nullopt;
            return std::get<bool>(it->second);
        }
        return std::nullopt;
    };
    NetworkManager::InitializePlayerProperties();
    // An empty optional does not equal false, so this waits until the property has really arrived
    // with the value false, and not merely while it is missing.
    ASSERT_TRUE(PumpUntil({host.get(), guest.get()}, [&] { return bobReady() == false; }));
    // SetReady is static and takes no client. It acts for the process's manager, here Bob's, which
    // is why the guest is constructed after the host.
    NetworkManager::SetReady(true);
    ASSERT_TRUE(PumpUntil({host.get(), guest.get()}, [&] { return bobReady() == true; }));
}

TEST_F(RelayTest, PrivateRoomIsUnlistedButJoinableByName) {
    auto host = Connected("Alice");
    auto other = Connected("Dave");
    auto viewer = Connected("Bob");
    Host(*host, "secret", true);
    Host(*other, "public", false);
    // The secret room was created first. Once the later public one is listed, the viewer has
    // received a room list in which the other could have appeared, so its absence means something.
    ASSERT_TRUE(PumpUntil({host.get(), other.get(), viewer.get()},
                          [&] { return viewer->manager().cachedRoomList.count("public") == 1; }));
    EXPECT_EQ(viewer->manager().cachedRoomList.count("secret"), 0u);

    std::vector<bool> busy;
    // Subscribed only after the three clients have connected, so the busy signals of their
    // connections are not in the list.
    Subscription s = NetworkManager::onTryConnect.Subscribe([&](bool b) { busy.push_back(b); });
    viewer->manager().JoinRoomByName("secret");
    ASSERT_TRUE(PumpUntil({host.get(), other.get(), viewer.get()},
                          [&] { return viewer->manager().currentSession() != nullptr; }));
    // The viewer had no list entry for this room, so the private flag in its options must come
    // from the room it entered.
    EXPECT_TRUE(viewer->manager().sessionOptions()->privateRoom);
    EXPECT_EQ(viewer->manager().sessionOptions()->roomName, "secret");
    EXPECT_EQ(busy, std::vector<bool>{false});  // only the join's end hides the indicator
}

// Two kinds of failure are covered: refusals the server sends back, which need frames to arrive,
// and requests turned down on the client, which are reported before the call returns.
TEST_F(RelayTest, RefusedJoinAndCreateShowTheServicesReason) {
    auto host = Connected("Alice");
    auto viewer = Connected("Bob");
    Host(*host, "taken", false);
    std::vector<std::pair<int, std::string>> joinFailures, createFailures;
    SubscriptionSet s;
    s += NetworkManager::onJoinRoomFailed.Subscribe(
        [&](int c, const std::string& m) { joinFailures.emplace_back(c, m); });
    s += NetworkManager::onCreateRoomFailed.Subscribe(
        [&](int c, const std::string& m) { createFailures.emplace_back(c, m); });
    viewer->manager().JoinRoom("no such room");
    ASSERT_TRUE(PumpUntil({host.get(), viewer.get()}, [&] { return !joinFailures.empty(); }));
    viewer->manager().CreateGame(Options("taken", false), nullptr);
    ASSERT_TRUE(PumpUntil({host.get(), viewer.get()}, [&] { return !createFailures.empty(); }));
    // Two messages for two failures means that a single handler answered. The host's handler was
    // created in the menu scene, which it left when its room opened, so only the viewer's remains.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Connection Error: Join Room Failed - [" +
                            std::to_string(joinFailures[0].first) + "] " + joinFailures[0].second);
    EXPECT_EQ(shown[1], "Connection Error: Create Room Failed - [" +
                            std::to_string(createFailures[0].first) + "] " +
                            createFailures[0].second);
    EXPECT_FALSE(joinFailures[0].second.empty());
    // Requests the service could not even be sent fail at once, with their reason.
    shown.clear();
    const std::string longName(100, 'n');
    viewer->manager().JoinRoomByName(longName);
    viewer->manager().CreateGame(Options(longName, false), nullptr);
    // No frames were pumped after the two calls, so both messages must have been shown within the
    // calls themselves.
    ASSERT_EQ(shown.size(), 2u);
    // rfind with position 0 can match only at the start, so this compares the prefix and leaves
    // the reason after it open.
    EXPECT_EQ(shown[0].rfind("Connection Error: Join Room Failed - [5] ", 0), 0u) << shown[0];
    EXPECT_EQ(shown[1].rfind("Connection Error: Create Room Failed - [5] ", 0), 0u) << shown[1];
    // Still connected: a later join works.
    EXPECT_EQ(viewer->manager().currentSession(), nullptr);
    // The earlier failures must leave no pending join or half-made session behind that would block
    // this one.
    viewer->manager().JoinRoom("taken");
    ASSERT_TRUE(PumpUntil({host.get(), viewer.get()},
                          [&] { return viewer->manager().currentSession() != nullptr; }));
    EXPECT_TRUE(lost.empty());
}

TEST_F(RelayTest, RoomWithUnreadablePropertiesIsLeftWithAnError) {
    auto victim = Connected("Bob");
    // A peer that is not this game, or a broken one: its room's map information is not JSON.
    net::NetClient mallory(Settings());
    mallory.SetNickName("Mallory");
    ASSERT_TRUE(mallory.ConnectToRegion(REGION));
    // The bare client has no application to run it, so the pump services it by hand after each
    // frame of the victim. Without that neither its connection nor its room would progress.
    auto pump = [&](const std::function<bool()>& done) {
        return PumpUntil({victim.get()}, [&] {
            mallory.Service();
            return done();
        });
    };
    ASSERT_TRUE(pump([&] { return mallory.State() == net::ClientState::ConnectedToMaster; }));
    net::RoomOptions bad;
    bad.maxPlayers = 4;
    // The text is cut off after an opening brace, so it cannot be parsed as JSON. It is also among
    // the lobby keys below, which means the broken text already reaches the victim's room list;
    // the room must still be cached there.
    bad.customRoomProperties = {{"mapInfo", std::string("{not json")},
                                {"mapHash", std::string("X")}};
    bad.customRoomPropertiesForLobby = {"mapHash", "mapInfo"};
    ASSERT_TRUE(mallory.CreateRoom("broken", bad));
    ASSERT_TRUE(pump([&] { return victim->manager().cachedRoomList.count("broken") == 1; }));
    std::vector<std::string> joined;
    Subscription s = NetworkManager::onJoinRoom.Subscribe([&] { joined.push_back("joined"); });
    victim->manager().JoinRoom("broken");
    // Leaving the room and showing the message are awaited together, since the checks below need
    // both to have happened.
    ASSERT_TRUE(pump([&] {
        return victim->manager().client().State() == net::ClientState::Disconnected &&
               !shown.empty();
    }));
    // The join succeeds at the server, but the game must not announce it: a listener of onJoinRoom
    // would expect a session, and none is made from unreadable properties.
    EXPECT_TRUE(joined.empty());
    EXPECT_EQ(victim->manager().currentSession(), nullptr);
    EXPECT_EQ(victim->ActiveScene(), "MenuScene");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Connection Error: Join Room Failed - [5] ", 0), 0u) << shown[0];
    // Shown as a failed join and not as a lost connection, although the client ends up
    // disconnected.
    EXPECT_TRUE(lost.empty());
}

TEST_F(RelayTest, LeavingEndsInTheMenuWithNoErrorAndMovesTheMasterRole) {
    // The chat log is static, so lines from an earlier test in this process could still be in it.
    ChatLog::chatText.clear();
    Localization loc;
    loc.LoadFolder(std::string(HF_ASSETS_DIR) + "/locale/game");
    ChatLog::localization = &loc;
    auto host = Connected("Alice");
    auto guest = Connected("Bob");  // created last: the process's manager
    Host(*host, "Leavers", false);
    guest->manager().JoinRoom("Leavers");
    ASSERT_TRUE(
        PumpUntil({host.get(), guest.get()}, [&] { return guest->ActiveScene() == "GameScene"; }));

    // Bob's HUD: not the master before the start, so the ordinary phrases.
    ChatView& view = GameObject::Create("hud").AddComponent<ChatView>();
    // The guest was the last client pumped, so the HUD object was created in Bob's application and
    // its view follows his role in the room.
    ASSERT_TRUE(view.IsEnabled());
    EXPECT_FALSE(view.isMaster);
    EXPECT_EQ(view.quickChatItems[0].chatID, view.chatListReady[0]);

    std::vector<std::string> leftNames, newMasters;
    SubscriptionSet s;
    s += NetworkManager::onPlayerLeft.Subscribe(
        [&](const net::Player& p) { leftNames.push_back(p.nickName); });
    s += NetworkManager::onMasterClientChanged.Subscribe(
        [&](const net::Player& p) { newMasters.push_back(p.nickName); });
    host->manager().LeaveRoom();
    // The host's return to the menu and the guest's notices travel separately, so the three
    // conditions are awaited together before anything is compared.
    ASSERT_TRUE(PumpUntil({host.get(), guest.get()}, [&] {
        return host->ActiveScene() == "MenuScene" && !newMasters.empty() && !leftNames.empty();
    }));
    EXPECT_EQ(host->manager().currentSession(), nullptr);
    // Leaving a room ends the connection as well, and the client does not stay behind in the
    // lobby.
    EXPECT_EQ(host->manager().client().State(), net::ClientState::Disconnected);
    EXPECT_EQ(leftNames, std::vector<std::string>{"Alice"});
    EXPECT_EQ(newMasters, std::vector<std::string>{"Bob"});
    // The view must follow the change of master while it exists: the same object that offered the
    // ordinary phrases now offers the host's.
    EXPECT_TRUE(view.isMaster);
    EXPECT_EQ(view.quickChatItems[0].chatID, view.chatListReadyHost[0]);
    // Bob reads who left and that the room is his now.
    ASSERT_GE(ChatLog::chatText.size(), 2u);
    // Only the last two lines are compared, as earlier ones may already be in the log. Their order
    // matters: the departure is told before the new role.
    EXPECT_EQ(std::vector<std::string>(ChatLog::chatText.end() - 2, ChatLog::chatText.end()),
              (std::vector<std::string>{"Alice left the game", "You are now the host"}));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(lost.empty());
    ChatLog::localization = nullptr;
}

// A relay polled by a thread of the test, which can drop its socket as a crash would.
class CrashableRelay {
public:
    explicit CrashableRelay(relay::ServerConfig config) : server_(std::move(config)) {}
    ~CrashableRelay() { StopThread(); }
    bool Start(std::string* error) {
        if (!server_.Start(error))
            return false;
        // The thread starts only after the server has started, so a failed Start leaves nothing to
        // join.
        thread_ = std::thread([this] {
            // The stop flag is looked at between polls, so StopThread may have to wait for the
            // current Poll to return.
            while (!stop_)
                server_.Poll(5);
        });
        return true;
    }
    uint16_t Port() const { return server_.Port(); }
    void Crash() {
        // The polling thread must have ended before Abort runs, otherwise two threads would work
        // on the server at the same time.
        StopThread();
        server_.Abort();
    }

private:
    void StopThread() {
        stop_ = true;
        // A joined thread is no longer joinable, so the destructor can call this again after Crash
        // without harm.
        if (thread_.joinable())
            thread_.join();
    }
    relay::RelayServer server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(RelayTest, ServerStoppedUnderAClientReturnsToTheMenuWithTheCause) {
    relay::ServerConfig config;
    config.port = 0;
    config.region = REGION;
    CrashableRelay relay(config);
    std::string error;
    ASSERT_TRUE(relay.Start(&error)) << error;
    net::ClientSettings settings;
    // This relay is listed in a file of its own, regions-crashy.json, so the fixture's server is
    // still running but the client does not know it.
    settings.regionsFile = testing::WriteRegions(dir, "crashy", relay.Port());
    settings.timeoutMs = 3000;  // a stalled test machine still reads as the server's silence
    Client c(dir, "Alice", settings);
    c.prefs().SetString(NetworkManager::PREF_REGION, "crashy");
    // The menu scene brings its error handler, as the real one does.
    c.sceneBuilt = [this](const std::string& scene) {
        // The first menu was loaded in the client's constructor, before this hook was set. No
        // handler exists until the game falls back to the menu, so the message checked at the end
        // comes from one created after the crash.
        if (scene == NetworkManager::MENU_SCENE)
            ErrorHandler();
    };
    bool inLobby = false;
    c.manager().Connect(false, [&] { inLobby = true; });
    ASSERT_TRUE(PumpUntil({&c}, [&] { return inLobby; }));
    // The room keeps a dropped player's place for a second: the game tries to come back
    // that long, in the match, and then gives up and says why.
    c.manager().playerTtlMs = 1000;
    Host(c, "doomed", false);

    relay.Crash();
    // About three seconds pass until the silence counts as a loss and one more while the game
    // tries to return, roughly four in all. The default limit of five would leave little room,
    // hence ten.
    ASSERT_TRUE(PumpUntil(
        {&c}, [&] { return !lost.empty(); }, 10.0));
    // The attempts to come back add no causes of their own: the player gets one report, with the
    // original reason.
    EXPECT_EQ(lost, std::vector<std::string>{"ServerTimeout"});
    EXPECT_EQ(c.ActiveScene(), "MenuScene");
    EXPECT_EQ(c.manager().currentSession(), nullptr);
    // The cached rooms came from a server that is gone, so none may remain to be offered in the
    // menu.
    EXPECT_TRUE(c.manager().cachedRoomList.empty());
    EXPECT_EQ(shown, std::vector<std::string>{"Connection Error: Disconnected - ServerTimeout"});
}

TEST_F(RelayTest, ADroppedGuestComesBackIntoTheSameMatchAndTheHostSeesItGoAndReturn) {
    // A relay that notices a silent peer within a second.
    server.reset();
    relay::ServerConfig config;
    config.port = 0;
    config.region = REPORTED_REGION;
    config.peerTimeoutMs = 800;
    std::string error;
    server = relay::EmbeddedServer::Start(config, &error);
    ASSERT_NE(server, nullptr) << error;
    // Uses the same file name as SetUp and overwrites its table. It has to happen before any
    // client takes its Settings(), or that client would look for the server just stopped.
    regionsFile = testing::WriteRegions(dir, REGION, server->Port());
    auto host = Connected("Alice");
    net::ClientSettings settings = Settings();
    settings.autoRejoin = false;  // comes back when the player asks, through the dialog
    // Built by hand because Connected() takes the standard settings and would also add a handler
    // to the menu, while this guest needs its own settings and a handler in the game scene only.
    auto guest = std::make_unique<Client>(dir, "Bob", settings);
    guest->prefs().SetString(NetworkManager::PREF_REGION, REGION);
    bool inLobby = false;
    guest->manager().Connect(false, [&] { inLobby = true; });
    ASSERT_TRUE(PumpUntil({guest.get()}, [&] { return inLobby; }));
    // The guest's game scene brings its error handler, with the dialog that offers a retry.
    std::function<void()> retry;
    std::vector<std::string> asked;
    int hidden = 0;
    guest->sceneBuilt = [&](const std::string& scene) {
        if (scene != NetworkManager::GAME_SCENE)
            return;
        auto& handler = GameObject::Create("game errors").AddComponent<NetworkErrorHandler>();
        handler.showRetry = [&](const std::string& t, std::function<void()> r) {
            asked.push_back(t);
            retry = std::move(r);
        };
        handler.hideMessage = [&] { ++hidden; };
    };
    Host(*host, "Flaky", false);
    guest->manager().JoinRoom("Flaky");
    ASSERT_TRUE(
        PumpUntil({host.get(), guest.get()}, [&] { return guest->ActiveScene() == "GameScene"; }));
    // Session address and actor number are kept from before the drop, to tell a resumed match from
    // a newly joined one.
    const session::SessionBase* session = guest->manager().currentSession();
    int32_t actor = guest->manager().client().LocalActor();

    // Host and guest raise the same static events, so one list records both sides: the host's view
    // of Bob as well as the guest's own "lost" and "back".
    std::vector<std::string> events;
    SubscriptionSet s;
    s += NetworkManager::onPlayerDropped.Subscribe(
        [&](const net::Player& p) { events.push_back("dropped " + p.nickName); });
    s += NetworkManager::onPlayerRejoined.Subscribe(
        [&](const net::Player& p) { events.push_back("rejoined " + p.nickName); });
    s += NetworkManager::onPlayerLeft.Subscribe(
        [&](const net::Player& p) { events.push_back("left " + p.nickName); });
    s += NetworkManager::onConnectionLost.Subscribe(
        [&](DisconnectCause, double) { events.push_back("lost"); });
    s += NetworkManager::onRejoined.Subscribe([&] { events.push_back("back"); });

    // Cuts the guest's connection without leaving the room, so the host should hear "dropped" and
    // not "left".
    guest->manager().client().DropConnection();
    ASSERT_TRUE(PumpUntil({host.get(), guest.get()}, [&] {
        return std::count(events.begin(), events.end(), "dropped Bob") == 1;
    }));
    // Still away after a moment: the player is asked.
    ASSERT_TRUE(PumpUntil({host.get(), guest.get()}, [&] { return !asked.empty(); }));
    EXPECT_EQ(asked, std::vector<std::string>{NetworkErrorHandler::CONNECTION_LOST_TEXT});
    EXPECT_EQ(guest->ActiveScene(), "GameScene") << "the match stays while coming back";
    EXPECT_EQ(guest->manager().currentSession(), session);
    ASSERT_TRUE(retry);
    retry();
    // The host learns of the return and the guest of its own success in no fixed order, so both
    // are awaited. Each must have happened exactly once.
    ASSERT_TRUE(PumpUntil({host.get(), guest.get()}, [&] {
        return std::count(events.begin(), events.end(), "rejoined Bob") == 1 &&
               std::count(events.begin(), events.end(), "back") == 1;
    }));
    // A player who comes back within the time allowed must never have been reported as gone for
    // good.
    EXPECT_EQ(std::count(events.begin(), events.end(), "left Bob"), 0);
    EXPECT_EQ(guest->manager().client().LocalActor(), actor);
    EXPECT_EQ(guest->manager().currentSession(), session) << "the same match, not a new one";
    EXPECT_EQ(guest->ActiveScene(), "GameScene");
    EXPECT_EQ(hidden, 1) << "the question goes once the guest is back";
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(lost.empty()) << "no disconnection was reported";
    // Other messages may have been shown, but none that calls the interruption an error.
    for (const auto& text : shown)
        EXPECT_EQ(text.find("Connection Error"), std::string::npos) << text;
}

}  // namespace
}  // namespace hf::network
