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

std::string RelayExe() {
    const char* env = std::getenv("HF_RELAY_EXE");
    return env != nullptr ? env : HF_RELAY_EXE;
}

// Round trips of one honest player calling on its own object every 20 ms for `seconds`.
struct Trips {
    std::vector<double> ms;
    int failed = 0;
};
Trips Sample(HonestPlayer& p, double seconds, const std::function<void()>& alongside) {
    Trips t;
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        auto started = Clock::now();
        double rtt = p.RoundTrip(p.view, 4000, alongside);
        if (rtt < 0) {
            ++t.failed;
        } else {
            t.ms.push_back(rtt);
        }
        p.PumpUntil([&] { return Clock::now() - started >= 20ms; }, 20, alongside);
    }
    return t;
}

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

// A player in a private room with an object to call on; false when it could not get there.
bool Seat(HonestPlayer& p, uint16_t port, const std::string& room,
          const std::function<void()>& alongside) {
    return p.Connect(port, alongside) && p.EnterRoom(room, false, alongside) &&
           p.MakeObject(alongside);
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
        std::vector<int> made(swarm.members.size(), 0);
        size_t stopped = 0;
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
                ++stopped;
            }
        };
        for (size_t i : creators) {
            create(i);
        }
        swarm.Flush();
        auto fillStart = Clock::now();
        swarm.PumpUntil([&] { return stopped >= creators.size(); }, 20000);
        st.counters["fill_seconds"] = MsSince(fillStart) / 1000.0;
        swarm.onMessage = nullptr;
        int rooms = 0;
        for (int n : made) {
            rooms += n;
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
        std::vector<std::unique_ptr<Swarm>> holders;
        size_t ready = 0;
        auto pumpHolders = [&] {
            for (auto& s : holders) {
                s->Pump();
            }
        };
        auto until = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
            for (auto end = Clock::now() + limit; Clock::now() < end && !done();) {
                pumpHolders();
                std::this_thread::sleep_for(1ms);
            }
            return done();
        };
        // One address after another, as machines come; the earlier ones keep answering.
        std::string text(15000, 'x');
        for (int a = 0; a < ADDRESSES; ++a) {
            holders.push_back(
                std::make_unique<Swarm>("127.0.2." + std::to_string(a + 1), ROOMS_PER_ADDRESS));
            Swarm& s = *holders.back();
            s.onMessage = [&](size_t, const protocol::Message& m) {
                ready += std::holds_alternative<protocol::RoomPropertiesChanged>(m) ? 1 : 0;
            };
            s.Connect(port, ROOMS_PER_ADDRESS);
            if (!until([&] { return s.Connected() == ROOMS_PER_ADDRESS; }, 5s)) {
                st.SkipWithError("the room holders could not all connect");
                return;
            }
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
            until([&] { return ready >= want; }, 5s);
        }
        const size_t rooms = ADDRESSES * ROOMS_PER_ADDRESS;
        st.counters["listed_rooms"] = static_cast<double>(ready);
        st.counters["relay_rss_before_mib"] = relay.RssMiB();

        Swarm attacker("127.0.3.1", 1);
        attacker.Connect(port, 1);
        attacker.PumpUntil([&] { return attacker.AllDone(); }, 4000);
        HonestPlayer p, watcher;
        if (!Seat(p, port, "quiet", pumpHolders) || !watcher.Connect(port, pumpHolders)) {
            st.SkipWithError("the honest players could not connect");
            return;
        }
        watcher.JoinLobby();
        auto listStart = Clock::now();
        double listMs = -1;
        auto nextAsk = Clock::now();
        auto nextRead = Clock::now() + 500ms;
        bool inLobby = false;
        auto alongside = [&] {
            pumpHolders();
            watcher.Service();
            if (listMs < 0 && watcher.listed.size() >= rooms) {
                listMs = MsSince(listStart);
            }
            auto now = Clock::now();
            if (now >= nextAsk) {
                nextAsk += 500ms;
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
        Count(st, Sample(p, 8.0, alongside));
        st.counters["relay_peak_rss_mib"] = relay.PeakRssMiB();
        st.counters["honest_full_list_ms"] = listMs;
        st.counters["honest_listed_rooms"] = static_cast<double>(watcher.listed.size());  // of all
        // The attacker goes; what is left a moment later.
        attacker.Drop(0);
        p.PumpUntil([] { return false; }, 2000, pumpHolders);
        st.counters["relay_rss_after_mib"] = relay.RssMiB();
    }
}
BENCHMARK(BM_Lobby)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
