// What a relay cluster costs: the time a join takes when the room is on another relay (the
// client is redirected and reconnects) against a join on the relay the client is on, and the
// CPU the room directory adds to a relay holding 200 rooms (a cluster relay against a lone one
// with the same rooms, both otherwise idle).
//
//   cluster_bench            (HF_RELAY_EXE picks another build of the relay)

#include <algorithm>
#include <cstdio>

#include "engine/net/NetHarness.h"
#include "engine/net/TestRedis.h"

#include "server/relay/HostileClients.h"

namespace {

using namespace hf::net;
using namespace hf::net::test;
using hf::relay::hostile::RelayExe;
using hf::relay::hostile::RelayProcess;
using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

// Milliseconds from JoinRoom to OnJoinedRoom for a fresh client on `port`, then it leaves.
double TimedJoin(uint16_t port, const std::string& room, TestClient& host) {
    TestClient guest;
    guest.client.ConnectToAddress("127.0.0.1", port);
    if (!PumpUntil({&guest, &host}, [&] { return guest.rec.Has("master"); })) {
        return -1;
    }
    auto start = Clock::now();
    guest.client.JoinRoom(room);
    if (!PumpUntil(
            {&guest, &host}, [&] { return guest.client.InRoom(); }, 5000)) {
        return -1;
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    guest.client.Disconnect();
    PumpUntil(
        {&guest, &host}, [&] { return !guest.rec.disconnects.empty(); }, 1000);
    return ms;
}

}  // namespace

int main() {
    if (RedisExe().empty()) {
        std::printf("cluster_bench: redis-server is not installed; nothing measured\n");
        return 0;
    }
    RedisServer redis;
    std::string args =
        "--region bench --max-rooms-per-address 1000 --max-empty-room-ttl-ms "
        "3600000 --cluster " +
        redis.Url();
    RelayProcess a(RelayExe(), args);
    RelayProcess c(RelayExe(), args);
    RelayProcess lone(RelayExe(),
                      "--region bench --max-rooms-per-address 1000 --max-empty-room-ttl-ms "
                      "3600000");
    if (a.Port() == 0 || c.Port() == 0 || lone.Port() == 0) {
        std::printf("cluster_bench: a relay did not start\n%s", a.Log().c_str());
        return 1;
    }

    // ---- join latency: the room on relay C, guests on C (direct) and on A (redirected)
    TestClient host;
    host.client.ConnectToAddress("127.0.0.1", c.Port());
    PumpUntil({&host}, [&] { return host.rec.Has("master"); });
    host.client.CreateRoom("bench", RoomOptions{});
    PumpUntil({&host}, [&] { return host.client.InRoom(); });
    PumpUntil(
        {&host}, [&] { return redis.Rooms("bench").count("bench") != 0; }, 5000);
    PumpFor({&host}, 1200);  // relay A has read the directory
    constexpr int JOINS = 30;
    std::vector<double> direct, redirected;
    for (int i = 0; i < JOINS; ++i) {
        direct.push_back(TimedJoin(c.Port(), "bench", host));
        redirected.push_back(TimedJoin(a.Port(), "bench", host));
    }
    std::printf("join on the room's relay:  median %.2f ms, p90 %.2f ms (%d joins)\n",
                Percentile(direct, 0.5), Percentile(direct, 0.9), JOINS);
    std::printf("join redirected from A:    median %.2f ms, p90 %.2f ms (%d joins)\n",
                Percentile(redirected, 0.5), Percentile(redirected, 0.9), JOINS);
    std::printf("a redirect adds:           %.2f ms at the median\n",
                Percentile(redirected, 0.5) - Percentile(direct, 0.5));

    // ---- directory CPU: 200 rooms on relay A and on the lone relay, nobody in them
    constexpr int ROOMS = 200;
    for (RelayProcess* relay : {&a, &lone}) {
        TestClient maker;
        maker.client.ConnectToAddress("127.0.0.1", relay->Port());
        PumpUntil({&maker}, [&] { return maker.rec.Has("master"); });
        RoomOptions keep;
        keep.emptyRoomTtlMs = 3600000;
        for (int i = 0; i < ROOMS; ++i) {
            maker.client.CreateRoom((relay == &a ? "a-" : "l-") + std::to_string(i), keep);
            if (!PumpUntil({&maker}, [&] { return maker.client.InRoom(); })) {
                std::printf("cluster_bench: room %d was not created: %s\n", i,
                            maker.rec.failures.empty() ? "no answer"
                                                       : maker.rec.failures.back().second.c_str());
                return 1;
            }
            maker.client.LeaveRoom();
            PumpUntil({&maker}, [&] {
                return !maker.client.InRoom() && maker.client.IsConnectedAndReady() &&
                       maker.rec.Has("left");
            });
            maker.rec.log.clear();
            PumpFor({&maker}, 15);  // within the relay's 100 messages a second per client
        }
        maker.client.Disconnect();
        PumpFor({&maker}, 200);
    }
    host.client.Disconnect();
    PumpFor({&host}, 200);
    std::printf("directory holds %zu rooms\n", redis.Rooms("bench").size());
    constexpr double SECONDS = 10.0;
    double a0 = a.CpuSeconds();
    double d0 = a.OtherThreadsCpuSeconds();
    double l0 = lone.CpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(SECONDS));
    double aShare = (a.CpuSeconds() - a0) / SECONDS * 100.0;
    double dShare = (a.OtherThreadsCpuSeconds() - d0) / SECONDS * 100.0;
    double lShare = (lone.CpuSeconds() - l0) / SECONDS * 100.0;
    std::printf("idle relay with %d rooms, in the cluster: %.2f %% of a core\n", ROOMS, aShare);
    std::printf("idle relay with %d rooms, alone:          %.2f %% of a core\n", ROOMS, lShare);
    std::printf("difference:                               %.2f %% of a core\n", aShare - lShare);
    std::printf("its directory thread (Redis round trips): %.2f %% of a core\n", dShare);
    return 0;
}
