#pragma once

// Real relay server on a loopback port chosen at run time, and real clients that record every
// callback. Clients are polled from the test thread with bounded waits.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/net/NetClient.h"

#include "server/relay/EmbeddedServer.h"

namespace hf::net::test {

// Everything a client was told, in order, as readable lines ("joined", "rpc 1 _SetHP").
struct Recorder : INetCallbacks {
    std::vector<std::string> log;
    std::vector<std::vector<RoomInfo>> roomLists;
    std::vector<RpcCall> calls;
    std::vector<NetObject> created;
    std::vector<NetObject> destroyed;
    std::vector<std::string> scenes;
    std::vector<DisconnectCause> disconnects;
    std::vector<std::pair<int16_t, std::string>> failures;

    void OnConnected() override { log.push_back("connected"); }
    void OnConnectedToMaster() override { log.push_back("master"); }
    void OnDisconnected(DisconnectCause c) override {
        disconnects.push_back(c);
        log.push_back("disconnected " + std::string(protocol::CauseName(c)));
    }
    void OnJoinedLobby() override { log.push_back("lobby"); }
    void OnRoomListUpdate(const std::vector<RoomInfo>& l) override {
        roomLists.push_back(l);
        log.push_back("roomlist");
    }
    void OnCreatedRoom() override { log.push_back("created"); }
    void OnCreateRoomFailed(int16_t code, const std::string& m) override {
        failures.emplace_back(code, m);
        log.push_back("create failed " + std::to_string(code));
    }
    void OnJoinedRoom() override { log.push_back("joined"); }
    void OnJoinRoomFailed(int16_t code, const std::string& m) override {
        failures.emplace_back(code, m);
        log.push_back("join failed " + std::to_string(code));
    }
    void OnLeftRoom() override { log.push_back("left"); }
    void OnPlayerEnteredRoom(const Player& p) override {
        log.push_back("enter " + std::to_string(p.actorNumber));
    }
    void OnPlayerLeftRoom(const Player& p) override {
        log.push_back("leave " + std::to_string(p.actorNumber));
    }
    void OnMasterClientSwitched(const Player& p) override {
        log.push_back("master " + std::to_string(p.actorNumber));
    }
    void OnPlayerInactive(const Player& p) override {
        log.push_back("inactive " + std::to_string(p.actorNumber));
    }
    void OnPlayerReturned(const Player& p) override {
        log.push_back("returned " + std::to_string(p.actorNumber));
    }
    void OnConnectionLost(DisconnectCause c, double) override {
        log.push_back("lost " + std::string(protocol::CauseName(c)));
    }
    void OnRejoinedRoom() override { log.push_back("rejoined"); }
    void OnRejoinFailed(int16_t code, const std::string& m) override {
        failures.emplace_back(code, m);
        log.push_back("rejoin failed " + std::to_string(code));
    }
    void OnInstantiate(const NetObject& o) override {
        created.push_back(o);
        log.push_back("instantiate " + o.prefabName);
    }
    void OnDestroyObject(const NetObject& o) override {
        destroyed.push_back(o);
        log.push_back("destroy " + std::to_string(o.viewId));
    }
    void OnRpc(const RpcCall& c) override {
        calls.push_back(c);
        log.push_back("rpc " + std::to_string(c.senderActor) + " " + c.method);
    }
    void OnLoadScene(const std::string& s) override {
        scenes.push_back(s);
        log.push_back("scene " + s);
    }
    bool Has(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

// A client with its recorder attached.
struct TestClient {
    explicit TestClient(ClientSettings s = Fast()) : client(std::move(s)) {
        client.AddCallbackTarget(&rec);
    }
    ~TestClient() { client.RemoveCallbackTarget(&rec); }
    static ClientSettings Fast() {
        ClientSettings s;
        // Short enough for quick timeout tests, long enough for a busy two-core CI machine.
        s.timeoutMs = 3000;
        s.connectTimeoutMs = 1000;
        s.localProbeTimeoutMs = 300;
        return s;
    }
    NetClient client;
    Recorder rec;
};

inline relay::ServerConfig TestServerConfig() {
    relay::ServerConfig c;
    c.port = 0;
    c.region = "test";
    c.peerTimeoutMs = 3000;
    c.limits.roomListIntervalMs = 10;
    return c;
}

// Polls every client until `done` holds or `timeoutMs` passes; true when it held.
inline bool PumpUntil(const std::vector<TestClient*>& clients, const std::function<bool()>& done,
                      int timeoutMs = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        for (TestClient* c : clients) {
            c->client.Service();
        }
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Polls for a fixed short while, to let anything in flight arrive (used to show absence).
inline void PumpFor(const std::vector<TestClient*>& clients, int ms) {
    PumpUntil(
        clients, [] { return false; }, ms);
}

// A running server plus helpers that bring clients to a state.
class NetFixture : public ::testing::Test {
protected:
    void SetUp() override { StartServer(TestServerConfig()); }

    void StartServer(relay::ServerConfig config) {
        std::string error;
        server = relay::EmbeddedServer::Start(config, &error);
        ASSERT_NE(server, nullptr) << error;
        port = server->Port();
    }

    // Connects and waits for OnConnectedToMaster.
    void Connect(TestClient& c, const std::string& nick) {
        c.client.SetNickName(nick);
        ASSERT_TRUE(c.client.ConnectToAddress("127.0.0.1", port));
        ASSERT_TRUE(PumpUntil({&c}, [&] { return c.rec.Has("master"); })) << nick;
    }
    void Lobby(TestClient& c) {
        ASSERT_TRUE(c.client.JoinLobby());
        ASSERT_TRUE(
            PumpUntil({&c}, [&] { return c.client.InLobby() && !c.rec.roomLists.empty(); }));
    }
    void Create(TestClient& c, const std::string& room, RoomOptions o = {}) {
        ASSERT_TRUE(c.client.CreateRoom(room, o));
        ASSERT_TRUE(PumpUntil({&c}, [&] { return c.client.InRoom(); })) << room;
    }
    void Join(TestClient& c, const std::string& room) {
        ASSERT_TRUE(c.client.JoinRoom(room));
        ASSERT_TRUE(PumpUntil({&c}, [&] { return c.client.InRoom(); })) << room;
    }

    std::unique_ptr<relay::EmbeddedServer> server;
    uint16_t port = 0;
};

}  // namespace hf::net::test
