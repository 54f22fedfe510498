// The relay executable under the loads of one hostile machine, at full scale: what honest
// players see (connections that get in, call round trips) and the relay's memory.
//
//   relay_hostile_bench                      the relay built with this tree
//   HF_RELAY_EXE=/path/to/hollowfen-relay relay_hostile_bench   another build, to compare
//
// Scenarios:
//   Idle       no attack, the reference round trip
//   Flood/N    2,000 never-answered connection requests every 2 s from N addresses
//   Fill       one address opens 1,010 connections and 40 of them create rooms until refused
//   Lobby      1,984 listed rooms of ~60 KB each; one peer asks for the lobby twice a second
//              and reads twice a second

#include <cstdlib>

#include <benchmark/benchmark.h>

#include "server/relay/HostileClients.h"

namespace {

using namespace hf;
using namespace hf::relay::hostile;
using namespace std::chrono_literals;

void Count(benchmark::State& st, const Trips& t) {
    st.counters["rtt_p50_ms"] = Percentile(t.ms, 0.5);
    st.counters["rtt_p99_ms"] = Percentile(t.ms, 0.99);
    st.counters["rtt_max_ms"] = Percentile(t.ms, 1.0);
    st.counters["rtt_samples"] = static_cast<double>(t.ms.size());
    st.counters["rtt_failed"] = t.failed;
}

// Ten honest connection attempts in a row, each given two seconds.
int HonestConnects(uint16_t port, const std::function<void()>& alongside) {
    int ok = 0;
    for (int i = 0; i < 10; ++i) {
        HonestPlayer p(2000);
        ok += p.Connect(port, alongside) ? 1 : 0;
    }
    return ok;
}

void BM_Idle(benchmark::State& st) {
    for (auto _ : st) {
        RelayProcess relay(RelayExe(), "--log-level info");
        HonestPlayer p;
        if (!Seat(p, relay.Port(), "idle", {})) {
            st.SkipWithError("the honest player could not get a room");
            return;
        }
        Count(st, Sample(p, 3.0, {}));
        st.counters["relay_peak_rss_mib"] = relay.PeakRssMiB();
    }
}
BENCHMARK(BM_Idle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Flood(benchmark::State& st) {
    const int sources = static_cast<int>(st.range(0));
    for (auto _ : st) {
        RelayProcess relay(RelayExe(), "--log-level info");
        std::vector<std::string> ips;
        for (int i = 0; i < sources; ++i) {
            ips.push_back("127.0.1." + std::to_string(i + 1));
        }
        ConnectFlood flood(ips);
        flood.Start(relay.Port(), 1000);
        std::this_thread::sleep_for(1500ms);
        st.counters["honest_connected_of_10"] = HonestConnects(relay.Port(), {});
        HonestPlayer p;
        if (Seat(p, relay.Port(), "den", {})) {
            Count(st, Sample(p, 3.0, {}));
        } else {
            st.counters["rtt_failed"] = 1;
        }
        flood.Stop();
        st.counters["relay_peak_rss_mib"] = relay.PeakRssMiB();
    }
}
BENCHMARK(BM_Flood)->Arg(1)->Arg(64)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Fill(benchmark::State& st) {
    for (auto _ : st) {
        RelayProcess relay(RelayExe(), "--log-level info --max-peers 1024 --max-rooms 2000");
        Swarm swarm("127.0.0.2", 1010);
        swarm.Connect(relay.Port(), 1010);
        swarm.PumpUntil([&] { return swarm.AllDone(); }, 15000);
        std::vector<size_t> creators;
        for (size_t i = 0; i < swarm.members.size() && creators.size() < 40; ++i) {
            if (swarm.members[i].connected && swarm.members[i].Welcomed()) {
                creators.push_back(i);
            }
        }
        int rooms = 0;
        {
            RoomFiller filler(swarm, creators);
            auto fillStart = Clock::now();
            filler.Run(20000);
            st.counters["fill_seconds"] = MsSince(fillStart) / 1000.0;
            rooms = filler.Rooms();
        }
        st.counters["attacker_peers"] = static_cast<double>(swarm.Connected());
        st.counters["attacker_rooms"] = rooms;
        auto pump = [&] { swarm.Pump(); };
        st.counters["honest_connected_of_10"] = HonestConnects(relay.Port(), pump);
        HonestPlayer p;
        bool seated = Seat(p, relay.Port(), "mine", pump);
        st.counters["honest_room_created"] = seated ? 1 : 0;
        if (seated) {
            Count(st, Sample(p, 3.0, pump));
        }
        st.counters["relay_peak_rss_mib"] = relay.PeakRssMiB();
    }
}
BENCHMARK(BM_Fill)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Lobby(benchmark::State& st) {
    constexpr int ADDRESSES = 62;
    constexpr int ROOMS_PER_ADDRESS = 32;
    for (auto _ : st) {
        RelayProcess relay(RelayExe(), "--log-level info --max-peers 2100 --max-rooms 2000");
        const uint16_t port = relay.Port();
        ListedRooms listed;
        if (!listed.Fill(port, ADDRESSES, ROOMS_PER_ADDRESS, 5s)) {
            st.SkipWithError(listed.Why().c_str());
            return;
        }
        auto pumpHolders = [&] { listed.Pump(); };
        const size_t rooms = ADDRESSES * ROOMS_PER_ADDRESS;
        st.counters["listed_rooms"] = static_cast<double>(listed.Ready());
        st.counters["relay_rss_before_mib"] = relay.RssMiB();

        LobbyAsker attacker(port, 500ms);
        HonestPlayer p, watcher;
        if (!Seat(p, port, "quiet", pumpHolders) || !watcher.Connect(port, pumpHolders)) {
            st.SkipWithError("the honest players could not connect");
            return;
        }
        watcher.JoinLobby();
        auto listStart = Clock::now();
        double listMs = -1;
        auto alongside = [&] {
            listed.Pump();
            watcher.Service();
            if (listMs < 0 && watcher.listed.size() >= rooms) {
                listMs = MsSince(listStart);
            }
            attacker.Step();
        };
        Count(st, Sample(p, 8.0, alongside));
        st.counters["relay_peak_rss_mib"] = relay.PeakRssMiB();
        st.counters["honest_full_list_ms"] = listMs;
        st.counters["honest_listed_rooms"] = static_cast<double>(watcher.listed.size());  // of all
        // The attacker goes; what is left a moment later.
        attacker.Drop();
        p.PumpUntil([] { return false; }, 2000, pumpHolders);
        st.counters["relay_rss_after_mib"] = relay.RssMiB();
    }
}
BENCHMARK(BM_Lobby)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
