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
using namespace std::chrono_literals;

// Prints a figure so that a run shows what was measured.
void Report(const std::string& what, double value, const char* unit) {
    std::printf("[ figure   ] %s: %.2f %s\n", what.c_str(), value, unit);
    ::testing::Test::RecordProperty(what, std::to_string(value));
}

// Each case gets a fresh relay, so the second flood meets no leftovers of the first. The flood
// runs from before the first player connects until the timed call is back, so connecting, entering
// a room and calling all happen under load.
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
        ips.reserve(static_cast<size_t>(c.sources));
        for (int i = 0; i < c.sources; ++i) {
            ips.push_back("127.0.1." + std::to_string(i + 1));
        }
        ConnectFlood flood(ips);
        ASSERT_EQ(flood.Sources(), ips.size());
        // 2,000 requests every two seconds, none of them ever answered.
        flood.Start(relay.Port(), 1000);
        // The head start puts the players in the middle of the flood. At 1,000 requests a second,
        // 1.5 s is about 1,500 requests, the least that the check on SentCount accepts.
        std::this_thread::sleep_for(1500ms);

        HonestPlayer host, guest;
        auto pumpHost = [&] { host.Service(); };
        ASSERT_TRUE(host.Connect(relay.Port())) << "the host could not connect";
        ASSERT_TRUE(guest.Connect(relay.Port(), pumpHost)) << "the guest could not connect";
        ASSERT_TRUE(host.EnterRoom("den"));
        ASSERT_TRUE(guest.EnterRoom("den", true, pumpHost));
        ASSERT_TRUE(host.MakeObject());
        // The guest calls on the host's object, so it first has to have been told of that object.
        ASSERT_TRUE(
            guest.PumpUntil([&] { return guest.lastCreated == host.view; }, 4000, pumpHost));
        double rtt = guest.RoundTrip(host.view, 4000, pumpHost);
        flood.Stop();
        EXPECT_GT(rtt, 0.0) << "the guest's call did not come back";
        EXPECT_TRUE(relay.Running());
        // Without this check the test would also pass if the flood had hardly sent anything.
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
    std::vector<size_t> admitted;
    // Members that were turned away can't create rooms, so the filler is given the indexes of the
    // connected and welcomed ones.
    for (size_t i = 0; i < swarm.members.size(); ++i) {
        if (swarm.members[i].connected && swarm.members[i].Welcomed()) {
            admitted.push_back(i);
        }
    }
    RoomFiller filler(swarm, admitted);
    filler.Run(10000);

    int rooms = filler.Rooms();
    uint32_t longestTtl = 0;
    for (const Swarm::Member& m : swarm.members) {
        if (!m.Welcomed()) {
            // A member without a welcome must at least have been told why. The assert also guards
            // the dereference on the next line.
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
    // These bounds leave room for others on this small server: at most 64 of 100 peers and 32 of
    // 200 rooms go to one address, so 36 peers and 168 rooms remain.
    EXPECT_LE(longestTtl, 10000u) << "an empty room is kept for seconds, not minutes";
    EXPECT_LE(admitted.size(), 64u) << "peers admitted from one address";
    EXPECT_LE(rooms, 32) << "rooms created from one address";
    Report("peers admitted from the filling address", static_cast<double>(admitted.size()),
           "peers");
    Report("rooms held by the filling address", rooms, "rooms");

    HonestPlayer honest;
    // The swarm is pumped through all of the honest player's waits, so its members stay connected
    // and hold what they got while the player is measured.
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
    ListedRooms listed;
    ASSERT_TRUE(listed.Fill(port, ADDRESSES, ROOMS_PER_ADDRESS, 5s)) << listed.Why();
    auto pumpHolders = [&] { listed.Pump(); };
    // 8 addresses with 32 rooms each make 256, the number the watcher's list has to reach at the
    // end.
    const size_t rooms = ADDRESSES * ROOMS_PER_ADDRESS;
    ASSERT_EQ(listed.Ready(), rooms);
    Report("relay memory with the listed rooms", relay.RssMiB(), "MiB");

    LobbyAsker attacker(port, 100ms);
    ASSERT_TRUE(attacker.Connected());

    HonestPlayer player, watcher;
    ASSERT_TRUE(Seat(player, port, "quiet", pumpHolders));
    ASSERT_TRUE(watcher.Connect(port, pumpHolders));
    ASSERT_TRUE(watcher.JoinLobby());

    // The attacker asks for the lobby ten times a second and reads twice a second; the honest
    // player keeps timing calls and the watcher reads the whole list.
    auto alongside = [&] {
        listed.Pump();
        watcher.Service();
        attacker.Step();
    };
    Trips trips = Sample(player, 5.0, alongside);
    // The peak is used rather than the present size, because a short spike during the sampling
    // would be gone by now.
    double peak = relay.PeakRssMiB();
    Report("relay peak memory under lobby amplification", peak, "MiB");
    Report("honest round trip p50 under lobby amplification", Percentile(player.roundTrips, 0.5),
           "ms");
    Report("honest round trip max under lobby amplification", Percentile(player.roundTrips, 1.0),
           "ms");
    Report("honest round trips in 5 s of lobby amplification",
           static_cast<double>(player.roundTrips.size()), "calls");
    EXPECT_LT(peak, 512.0);
    EXPECT_EQ(trips.failed, 0);
    EXPECT_TRUE(player.disconnects.empty());
    // Ten calls in five seconds is two a second, a floor that catches a player who is connected
    // but starved.
    EXPECT_GE(player.roundTrips.size(), 10u) << "the honest player was hardly served";
    // The result is ignored on purpose: if the wait runs out, the next line fails and shows how
    // many rooms did arrive.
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
    // The player sees departures as actor numbers, so the sleeper's number is noted while its join
    // reply is at hand.
    int32_t sleeperActor = sleeper.members[0].joined->localActor;

    // The sleeper stops reading; the talkers chat at 400 KB/s each, within their own limits.
    std::string line(16000, 'c');
    auto next = Clock::now();
    // The sleeper is not pumped in here, and that is what makes it a member that stops reading.
    // Adding it to this callback would defeat the test.
    auto chat = [&] {
        talkers.Pump();
        if (Clock::now() >= next) {
            // Stepping from the planned time rather than from now lets a late pump be made up, so
            // the average stays at 25 calls a second: 25 times 16,000 characters is the 400 KB/s.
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
    // The drop must hit the member that reads nothing, not the ones that send a lot.
    EXPECT_TRUE(talkers.members[0].connected && talkers.members[1].connected);
    // If the sleeper was never dropped there is no reason to wait for, and the failure is already
    // recorded above.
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
