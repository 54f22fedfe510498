// The relay executable on loopback under the loads one cheap hostile machine can produce:
// honest players must still get in, create rooms and have their calls relayed, and the
// relay's memory must stay bounded.

#include <cstdio>

#include <gtest/gtest.h>

#include "server/relay/HostileClients.h"

namespace hf::relay::hostile {
namespace {

using protocol::DisconnectCause;
using protocol::FailureCode;
using protocol::MessageType;
using namespace std::chrono_literals;

std::string RelayExe() {
    const char* env = std::getenv("HF_RELAY_EXE");
    return env != nullptr ? env : HF_RELAY_EXE;
}

// Prints a figure so that a run shows what was measured.
void Report(const std::string& what, double value, const char* unit) {
    std::printf("[ figure   ] %s: %.2f %s\n", what.c_str(), value, unit);
    ::testing::Test::RecordProperty(what, std::to_string(value));
}

TEST(RelayUnderAttack, HonestPlayersGetInAndPlayDuringAHalfOpenConnectFlood) {
    struct Case {
        const char* what;
        int sources;  // addresses the flood comes from
    };
    const Case cases[] = {{"one address", 1}, {"64 addresses", 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RelayProcess relay(RelayExe(), "--log-level info");
        ASSERT_NE(relay.Port(), 0) << relay.Log();
        std::vector<std::string> ips;
        for (int i = 0; i < c.sources; ++i) {
            ips.push_back("127.0.1." + std::to_string(i + 1));
        }
        ConnectFlood flood(ips);
        ASSERT_EQ(flood.Sources(), ips.size());
        // 2,000 requests every two seconds, none of them ever answered.
        flood.Start(relay.Port(), 1000);
        std::this_thread::sleep_for(1500ms);

        HonestPlayer host, guest;
        auto pumpHost = [&] { host.Service(); };
        ASSERT_TRUE(host.Connect(relay.Port())) << "the host could not connect";
        ASSERT_TRUE(guest.Connect(relay.Port(), pumpHost)) << "the guest could not connect";
        ASSERT_TRUE(host.EnterRoom("den"));
        ASSERT_TRUE(guest.EnterRoom("den", true, pumpHost));
        ASSERT_TRUE(host.MakeObject());
        ASSERT_TRUE(
            guest.PumpUntil([&] { return guest.lastCreated == host.view; }, 4000, pumpHost));
        double rtt = guest.RoundTrip(host.view, 4000, pumpHost);
        flood.Stop();
        EXPECT_GT(rtt, 0.0) << "the guest's call did not come back";
        EXPECT_TRUE(relay.Running());
        EXPECT_GE(flood.SentCount(), 1500u);
        Report(std::string("call round trip during a flood from ") + c.what, rtt, "ms");
    }
}

TEST(RelayUnderAttack, AnHonestRoomIsCreatedWhileOneAddressTriesToFillTheServer) {
    // A small server, so that one address could fill it quickly without per-address limits.
    RelayProcess relay(RelayExe(), "--log-level info --max-peers 100 --max-rooms 200");
    ASSERT_NE(relay.Port(), 0) << relay.Log();
    Swarm swarm("127.0.0.2", 120);
    ASSERT_TRUE(swarm.Ok());
    swarm.Connect(relay.Port(), 100);
    ASSERT_TRUE(swarm.PumpUntil([&] { return swarm.AllDone(); }, 8000));

    // Each admitted peer creates rooms that outlive it by five minutes, one after another,
    // until the server refuses.
    std::vector<int> made(swarm.members.size(), 0);
    std::vector<bool> stopped(swarm.members.size(), false);
    auto create = [&](size_t i) {
        protocol::CreateRoom m;
        m.name = "hold-" + std::to_string(i) + "-" + std::to_string(made[i]);
        m.visible = true;
        m.open = true;
        m.emptyRoomTtlMs = 300000;
        swarm.Send(i, m);
    };
    swarm.onMessage = [&](size_t i, const protocol::Message& m) {
        if (std::holds_alternative<protocol::RoomJoined>(m)) {
            ++made[i];
            swarm.Send(i, protocol::LeaveRoom{});
            create(i);
        } else if (std::holds_alternative<protocol::OperationFailed>(m)) {
            stopped[i] = true;
        }
    };
    size_t admitted = 0;
    for (size_t i = 0; i < swarm.members.size(); ++i) {
        if (swarm.members[i].connected && swarm.members[i].Welcomed()) {
            ++admitted;
            create(i);
        } else {
            stopped[i] = true;
        }
    }
    swarm.Flush();
    swarm.PumpUntil(
        [&] { return std::all_of(stopped.begin(), stopped.end(), [](bool b) { return b; }); },
        10000);
    swarm.onMessage = nullptr;

    int rooms = 0;
    uint32_t longestTtl = 0;
    for (size_t i = 0; i < swarm.members.size(); ++i) {
        const Swarm::Member& m = swarm.members[i];
        rooms += made[i];
        if (!m.Welcomed()) {
            ASSERT_TRUE(m.disconnect.has_value());
            EXPECT_EQ(*m.disconnect, static_cast<uint32_t>(DisconnectCause::MaxCcuReached));
        }
        if (m.joined) {
            longestTtl = std::max(longestTtl, m.joined->emptyRoomTtlMs);
        }
        for (const auto& f : m.failures) {
            EXPECT_EQ(f.code, static_cast<int16_t>(FailureCode::TooManyRooms)) << f.message;
        }
    }
    EXPECT_LE(longestTtl, 10000u) << "an empty room is kept for seconds, not minutes";
    EXPECT_LE(admitted, 64u) << "peers admitted from one address";
    EXPECT_LE(rooms, 32) << "rooms created from one address";
    Report("peers admitted from the filling address", static_cast<double>(admitted), "peers");
    Report("rooms held by the filling address", rooms, "rooms");

    HonestPlayer honest;
    auto pumpSwarm = [&] { swarm.Pump(); };
    ASSERT_TRUE(honest.Connect(relay.Port(), pumpSwarm)) << "the honest player could not connect";
    ASSERT_TRUE(honest.EnterRoom("mine", false, pumpSwarm))
        << (honest.failures.empty() ? "" : honest.failures.back().second);
    ASSERT_TRUE(honest.MakeObject(pumpSwarm));
    double rtt = honest.RoundTrip(honest.view, 4000, pumpSwarm);
    EXPECT_GT(rtt, 0.0);
    Report("call round trip while one address holds what it may", rtt, "ms");
}

TEST(RelayUnderAttack, MemoryStaysBoundedUnderLobbyAmplification) {
    RelayProcess relay(RelayExe(), "--log-level info");
    ASSERT_NE(relay.Port(), 0) << relay.Log();
    const uint16_t port = relay.Port();

    // 256 listed rooms, each showing about 60 KB of lobby properties: a room list of 15 MB.
    constexpr int ADDRESSES = 8;
    constexpr int ROOMS_PER_ADDRESS = 32;
    std::vector<std::unique_ptr<Swarm>> holders;
    std::string text(15000, 'x');
    size_t ready = 0;
    auto pumpHolders = [&] {
        for (auto& s : holders) {
            s->Pump();
        }
    };
    auto until = [&](const std::function<bool()>& done) {
        for (auto end = Clock::now() + 5s; Clock::now() < end && !done();) {
            pumpHolders();
            std::this_thread::sleep_for(1ms);
        }
        return done();
    };
    // One address after another, as machines come, not all in the same millisecond.
    for (int a = 0; a < ADDRESSES; ++a) {
        holders.push_back(
            std::make_unique<Swarm>("127.0.2." + std::to_string(a + 1), ROOMS_PER_ADDRESS));
        Swarm& s = *holders.back();
        ASSERT_TRUE(s.Ok());
        s.onMessage = [&](size_t, const protocol::Message& m) {
            if (std::holds_alternative<protocol::RoomPropertiesChanged>(m)) {
                ++ready;
            }
        };
        s.Connect(port, ROOMS_PER_ADDRESS);
        ASSERT_TRUE(until([&] { return s.Connected() == ROOMS_PER_ADDRESS; }));
        for (int i = 0; i < ROOMS_PER_ADDRESS; ++i) {
            protocol::CreateRoom m;
            m.name = "listed-" + std::to_string(a) + "-" + std::to_string(i);
            m.visible = true;
            m.open = true;
            m.properties = {{"a", text}, {"b", text}};
            m.lobbyKeys = {"a", "b", "c", "d"};
            s.Send(i, m);
            s.Send(i, protocol::SetRoomProperties{{{"c", text}, {"d", text}}});
        }
        s.Flush();
        const size_t want = static_cast<size_t>(a + 1) * ROOMS_PER_ADDRESS;
        ASSERT_TRUE(until([&] { return ready >= want; }));
    }
    const size_t rooms = ADDRESSES * ROOMS_PER_ADDRESS;
    ASSERT_EQ(ready, rooms);
    Report("relay memory with the listed rooms", relay.RssMiB(), "MiB");

    Swarm attacker("127.0.3.1", 1);
    attacker.Connect(port, 1);
    ASSERT_TRUE(attacker.PumpUntil([&] { return attacker.AllDone(); }, 4000));
    ASSERT_EQ(attacker.Connected(), 1u);

    HonestPlayer player, watcher;
    ASSERT_TRUE(player.Connect(port, pumpHolders));
    ASSERT_TRUE(player.EnterRoom("quiet", false, pumpHolders));
    ASSERT_TRUE(player.MakeObject(pumpHolders));
    ASSERT_TRUE(watcher.Connect(port, pumpHolders));
    ASSERT_TRUE(watcher.JoinLobby());

    // The attacker asks for the lobby ten times a second and reads twice a second; the honest
    // player keeps timing calls and the watcher reads the whole list.
    auto attackEnd = Clock::now() + 5s;
    auto nextAsk = Clock::now();
    auto nextRead = Clock::now() + 500ms;
    bool inLobby = false;
    int failedTrips = 0;
    auto alongside = [&] {
        pumpHolders();
        watcher.Service();
        auto now = Clock::now();
        if (now >= nextAsk) {
            nextAsk += 100ms;
            if (inLobby) {
                attacker.Send(0, protocol::LeaveLobby{});
            }
            attacker.Send(0, protocol::JoinLobby{});
            inLobby = true;
            attacker.Flush();
        }
        if (now >= nextRead) {
            nextRead += 500ms;
            attacker.Pump();
        }
    };
    while (Clock::now() < attackEnd) {
        // One call every 20 ms, as a game's interactions come: well within the message rate.
        auto started = Clock::now();
        if (player.RoundTrip(player.view, 4000, alongside) < 0) {
            ++failedTrips;
        }
        player.PumpUntil([&] { return Clock::now() - started >= 20ms; }, 20, alongside);
    }
    double peak = relay.PeakRssMiB();
    Report("relay peak memory under lobby amplification", peak, "MiB");
    Report("honest round trip p50 under lobby amplification", Percentile(player.roundTrips, 0.5),
           "ms");
    Report("honest round trip max under lobby amplification", Percentile(player.roundTrips, 1.0),
           "ms");
    Report("honest round trips in 5 s of lobby amplification",
           static_cast<double>(player.roundTrips.size()), "calls");
    EXPECT_LT(peak, 512.0);
    EXPECT_EQ(failedTrips, 0);
    EXPECT_TRUE(player.disconnects.empty());
    EXPECT_GE(player.roundTrips.size(), 10u) << "the honest player was hardly served";
    watcher.PumpUntil([&] { return watcher.listed.size() == rooms; }, 10000, pumpHolders);
    EXPECT_EQ(watcher.listed.size(), rooms) << "the honest lobby reader missed rooms";
    EXPECT_TRUE(relay.Running());
}

TEST(RelayUnderAttack, AMemberThatStopsReadingIsDroppedAndItsRoomCarriesOn) {
    RelayProcess relay(RelayExe(), "--log-level info");
    ASSERT_NE(relay.Port(), 0) << relay.Log();
    HonestPlayer player;
    ASSERT_TRUE(player.Connect(relay.Port()));
    ASSERT_TRUE(player.EnterRoom("talk"));
    ASSERT_TRUE(player.MakeObject());

    Swarm sleeper("127.0.0.3", 1), talkers("127.0.0.4", 2);
    sleeper.Connect(relay.Port(), 1);
    talkers.Connect(relay.Port(), 2);
    auto pumpTalkers = [&] { talkers.Pump(); };
    ASSERT_TRUE(sleeper.PumpUntil([&] { return sleeper.AllDone(); }, 4000));
    ASSERT_TRUE(player.PumpUntil([&] { return talkers.AllDone(); }, 4000, pumpTalkers));
    sleeper.Send(0, protocol::JoinRoom{"talk", {}});
    for (size_t i = 0; i < 2; ++i) {
        talkers.Send(i, protocol::JoinRoom{"talk", {}});
    }
    talkers.Flush();
    ASSERT_TRUE(sleeper.PumpUntil([&] { return sleeper.members[0].joined.has_value(); }, 4000));
    ASSERT_TRUE(player.PumpUntil(
        [&] { return talkers.members[0].joined && talkers.members[1].joined; }, 4000, pumpTalkers));
    int32_t sleeperActor = sleeper.members[0].joined->localActor;

    // The sleeper stops reading; the talkers chat at 400 KB/s each, within their own limits.
    std::string line(16000, 'c');
    auto next = Clock::now();
    auto chat = [&] {
        talkers.Pump();
        if (Clock::now() >= next) {
            next += 40ms;
            for (size_t i = 0; i < 2; ++i) {
                talkers.Send(i, protocol::Rpc{player.view, "_SendChat", {line}, false});
            }
            talkers.Flush();
        }
    };
    auto stalled = Clock::now();
    bool dropped = player.PumpUntil(
        [&] {
            return std::find(player.left.begin(), player.left.end(), sleeperActor) !=
                   player.left.end();
        },
        4000, chat);
    double droppedAfter = MsSince(stalled);
    EXPECT_TRUE(dropped) << "a member that reads nothing kept receiving for 4 s";
    double rtt = player.RoundTrip(player.view, 4000, chat);
    EXPECT_GT(rtt, 0.0);
    EXPECT_TRUE(talkers.members[0].connected && talkers.members[1].connected);
    if (dropped) {
        Report("time until the non-reading member was dropped", droppedAfter, "ms");
        // When it reads again it learns why.
        ASSERT_TRUE(
            sleeper.PumpUntil([&] { return sleeper.members[0].disconnect.has_value(); }, 8000));
        EXPECT_EQ(*sleeper.members[0].disconnect,
                  static_cast<uint32_t>(DisconnectCause::DisconnectByOperationLimit));
    }
}

}  // namespace
}  // namespace hf::relay::hostile
