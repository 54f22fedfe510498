// A region at full load: relay processes joined into one cluster through a redis-server, each
// holding its share of the rooms, eight players a room streaming object state at 20 updates a
// second. Measures the relay hop (a call from a probe player through its relay and back, timed
// every 20 ms on every relay while the load runs), the state updates delivered against those
// due, and each relay's CPU: in all, and on its directory thread (the Redis round trips).
//
//   cluster_load_bench
//
// Environment (defaults in brackets):
//   HF_CLUSTER_ROOMS [1000]   rooms in all, spread evenly over the relays
//   HF_CLUSTER_RELAYS [4]     relay processes
//   HF_CLUSTER_SECONDS [10]   length of the measured window
//   HF_CLUSTER_SWARMS [2]     load threads per relay (each one ENet host on its own address)
//   HF_RELAY_CPUS             CPUs for the relays ("0-3" or "0,1,2,3"): relay i runs on the
//                             i-th one alone (taskset) and the load on the others
//   HF_RELAY_EXE              another build of the relay
//
// The load players speak the protocol on bare ENet (many on one host) and connect with the flag
// of a redirected client, so that each relay keeps the rooms created on it.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "engine/net/TestRedis.h"
#include "protocol/Limits.h"

#include "server/relay/HostileClients.h"

namespace {

using namespace hf;
using namespace hf::relay::hostile;
using hf::net::test::RedisExe;
using hf::net::test::RedisServer;

constexpr int PLAYERS = 8;
constexpr int RATE_HZ = 20;

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// "0-3" or "0,2,4" as a list of CPUs.
std::vector<int> ParseCpus(const std::string& text) {
    std::vector<int> cpus;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        size_t dash = part.find('-');
        if (dash == std::string::npos) {
            cpus.push_back(std::atoi(part.c_str()));
        } else {
            for (int c = std::atoi(part.substr(0, dash).c_str());
                 c <= std::atoi(part.substr(dash + 1).c_str()); ++c) {
                cpus.push_back(c);
            }
        }
    }
    return cpus;
}

// CPU seconds of a relay: in all, and on its directory thread.
struct Cpu {
    double all = 0;
    double others = 0;
};

Cpu CpuOf(const RelayProcess& relay) {
    return Cpu{relay.CpuSeconds(), relay.OtherThreadsCpuSeconds()};
}

// CPU seconds of this process so far (the load players and the probes).
double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One load thread: `rooms` rooms of eight bare players on one relay.
struct Load {
    std::unique_ptr<Swarm> swarm;
    std::vector<uint32_t> views;  // each member's own object
    std::vector<std::string> roomNames;
    std::atomic<uint64_t> statesIn{0};
    std::atomic<uint64_t> statesOut{0};
    std::atomic<bool> ready{false};
    std::atomic<bool> failed{false};
    std::string why;
};

bool Setup(Load& load, uint16_t port, int relay, int index, int rooms) {
    const std::string ip = "127.0." + std::to_string(10 + relay) + "." + std::to_string(1 + index);
    const size_t members = static_cast<size_t>(rooms) * PLAYERS;
    load.swarm = std::make_unique<Swarm>(ip, members);
    Swarm& s = *load.swarm;
    if (!s.Ok()) {
        load.why = "no ENet host on " + ip;
        return false;
    }
    load.views.assign(members, 0);
    s.onMessage = [&load, &s](size_t member, const protocol::Message& m) {
        if (std::holds_alternative<protocol::StateEvent>(m)) {
            load.statesIn.fetch_add(1, std::memory_order_relaxed);
        } else if (const auto* o = std::get_if<protocol::ObjectCreated>(&m)) {
            const auto& joined = s.members[member].joined;
            if (o->requestId == 1 && joined && o->creator == joined->localActor) {
                load.views[member] = o->viewId;
            }
        }
    };
    const uint32_t token = protocol::ConnectToken(
        protocol::APPLICATION_ID,
        static_cast<uint16_t>(protocol::PROTOCOL_VERSION | protocol::REDIRECTED_CONNECT_FLAG));
    // A hundred handshakes at a time, as players arrive, not all at one instant.
    for (size_t first = 0; first < members; first += 100) {
        s.Connect(port, std::min<size_t>(100, members - first), token);
        s.PumpUntil([&] { return s.AllDone(); }, 20000);
    }
    if (s.Connected() != members) {
        load.why = ip + ": " + std::to_string(s.Connected()) + " of " + std::to_string(members) +
                   " players connected";
        return false;
    }
    for (int r = 0; r < rooms; ++r) {
        std::string name =
            "load-" + std::to_string(relay) + "-" + std::to_string(index) + "-" + std::to_string(r);
        load.roomNames.push_back(name);
        protocol::CreateRoom create;
        create.name = name;
        create.maxPlayers = PLAYERS;
        create.visible = true;
        create.open = true;
        create.properties = {{"mapName", std::string("Crypt 1.0")},
                             {"hostName", std::string("Player1")}};
        create.lobbyKeys = {"mapName", "hostName"};
        s.Send(static_cast<size_t>(r) * PLAYERS, create);
    }
    s.Flush();
    auto allIn = [&](int from, int to) {
        for (int r = 0; r < rooms; ++r) {
            for (int p = from; p < to; ++p) {
                if (!s.members[(static_cast<size_t>(r) * PLAYERS) + static_cast<size_t>(p)]
                         .joined) {
                    return false;
                }
            }
        }
        return true;
    };
    if (!s.PumpUntil([&] { return allIn(0, 1); }, 30000)) {
        load.why = ip + ": rooms were not all created";
        for (const auto& m : s.members) {
            if (!m.failures.empty()) {
                load.why += " (" + m.failures.back().message + ")";
                break;
            }
        }
        return false;
    }
    for (int r = 0; r < rooms; ++r) {
        for (int p = 1; p < PLAYERS; ++p) {
            s.Send((static_cast<size_t>(r) * PLAYERS) + static_cast<size_t>(p),
                   protocol::JoinRoom{load.roomNames[static_cast<size_t>(r)], {}});
        }
    }
    s.Flush();
    if (!s.PumpUntil([&] { return allIn(1, PLAYERS); }, 30000)) {
        load.why = ip + ": players did not all join";
        return false;
    }
    for (size_t i = 0; i < members; ++i) {
        s.Send(i, protocol::Instantiate{1, "PlayerCharacter", {}, 0, 0, false, {}});
    }
    s.Flush();
    if (!s.PumpUntil(
            [&] {
                return std::all_of(load.views.begin(), load.views.end(),
                                   [](uint32_t v) { return v != 0; });
            },
            30000)) {
        size_t made = static_cast<size_t>(
            std::count_if(load.views.begin(), load.views.end(), [](uint32_t v) { return v != 0; }));
        load.why = ip + ": " + std::to_string(made) + " of " + std::to_string(members) +
                   " objects created, " + std::to_string(members - s.Connected()) +
                   " players disconnected";
        return false;
    }
    return true;
}

// Streams every member's state at RATE_HZ, spread evenly over the period, until `stop`.
void Stream(Load& load, const std::atomic<bool>& stop) {
    Swarm& s = *load.swarm;
    const auto period = std::chrono::nanoseconds(1'000'000'000 / RATE_HZ);
    const size_t members = load.views.size();
    std::vector<Clock::time_point> next(members);
    auto start = Clock::now();
    for (size_t i = 0; i < members; ++i) {
        next[i] = start + period * i / members;
    }
    std::vector<uint16_t> sequence(members, 0);
    while (!stop.load()) {
        auto now = Clock::now();
        for (size_t i = 0; i < members; ++i) {
            if (now >= next[i]) {
                next[i] += period;
                s.Send(i, protocol::State{
                              load.views[i],
                              ++sequence[i],
                              {protocol::Vec2{1, 2}, 90.0f, 0.0f, protocol::Vec2{0.5f, 0.5f}}});
                load.statesOut.fetch_add(1, std::memory_order_relaxed);
            }
        }
        s.Flush();
        s.Pump();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace

int main() {
    if (RedisExe().empty()) {
        std::printf("cluster_load_bench: redis-server is not installed; nothing measured\n");
        return 0;
    }
    const int rooms = EnvInt("HF_CLUSTER_ROOMS", 1000);
    const int relays = EnvInt("HF_CLUSTER_RELAYS", 4);
    const int seconds = EnvInt("HF_CLUSTER_SECONDS", 10);
    const int swarms = EnvInt("HF_CLUSTER_SWARMS", 2);
    std::vector<int> relayCpus;
    if (const char* cpus = std::getenv("HF_RELAY_CPUS")) {
        relayCpus = ParseCpus(cpus);
    }
    if (!relayCpus.empty()) {
        // The load and Redis keep off the relays' CPUs.
        cpu_set_t rest;
        CPU_ZERO(&rest);
        for (int c = 0; c < static_cast<int>(std::thread::hardware_concurrency()); ++c) {
            if (std::find(relayCpus.begin(), relayCpus.end(), c) == relayCpus.end()) {
                CPU_SET(c, &rest);
            }
        }
        sched_setaffinity(0, sizeof rest, &rest);
    }

    RedisServer redis;
    const int perRelay = rooms / relays;
    const int peers = perRelay * PLAYERS + 64;
    std::vector<std::unique_ptr<RelayProcess>> relay;
    for (int r = 0; r < relays; ++r) {
        std::string exe = RelayExe();
        if (!relayCpus.empty()) {
            exe = "taskset -c " +
                  std::to_string(relayCpus[static_cast<size_t>(r) % relayCpus.size()]) + " " + exe;
        }
        std::string n = std::to_string(peers);
        std::string pending = std::to_string(std::min(peers, 2000));
        relay.push_back(std::make_unique<RelayProcess>(
            exe, "--region bench --max-peers " + n + " --max-peers-per-address " + n +
                     " --max-pending " + pending + " --max-pending-per-address " + pending +
                     " --pending-timeout-ms 10000 --max-rooms " + n + " --max-rooms-per-address " +
                     n + " --cluster " + redis.Url()));
        if (relay.back()->Port() == 0) {
            std::printf("cluster_load_bench: relay %d did not start\n%s", r,
                        relay.back()->Log().c_str());
            return 1;
        }
    }
    std::printf("%d relays%s, %d rooms x %d players at %d Hz (%d rooms a relay), %d s\n", relays,
                relayCpus.empty() ? "" : " each on a CPU of its own", perRelay * relays, PLAYERS,
                RATE_HZ, perRelay, seconds);

    // One probe per relay, in a room of its own, created before the load so no relay is the
    // lighter one for it.
    std::vector<std::unique_ptr<HonestPlayer>> probes;
    for (int r = 0; r < relays; ++r) {
        probes.push_back(std::make_unique<HonestPlayer>());
        HonestPlayer& p = *probes.back();
        if (!p.Connect(relay[static_cast<size_t>(r)]->Port()) ||
            !p.EnterRoom("probe-" + std::to_string(r)) || !p.MakeObject()) {
            std::printf("cluster_load_bench: probe %d did not get a room and an object\n", r);
            return 1;
        }
    }

    // The load: every thread sets up its rooms, then streams until told to stop.
    std::vector<std::unique_ptr<Load>> loads;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    auto setupStart = Clock::now();
    for (int r = 0; r < relays; ++r) {
        for (int k = 0; k < swarms; ++k) {
            int share = perRelay / swarms + (k < perRelay % swarms ? 1 : 0);
            loads.push_back(std::make_unique<Load>());
            Load& load = *loads.back();
            uint16_t port = relay[static_cast<size_t>(r)]->Port();
            threads.emplace_back([&load, &stop, port, r, k, share] {
                if (!Setup(load, port, r, k, share)) {
                    load.failed = true;
                    return;
                }
                load.ready = true;
                Stream(load, stop);
            });
        }
    }
    auto everyone = [&](auto test) {
        return std::all_of(loads.begin(), loads.end(), [&](auto& l) { return test(*l); });
    };
    while (!everyone([](Load& l) { return l.ready.load() || l.failed.load(); })) {
        for (auto& p : probes) {
            p->Service();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!everyone([](Load& l) { return l.ready.load(); })) {
        stop = true;
        for (auto& t : threads) {
            t.join();
        }
        for (auto& l : loads) {
            if (l->failed) {
                std::printf("cluster_load_bench: %s\n", l->why.c_str());
            }
        }
        return 1;
    }
    std::printf("set-up: %.1f s\n", MsSince(setupStart) / 1000.0);
    // Let the rhythm settle and the directory fill.
    auto settle = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < settle) {
        for (auto& p : probes) {
            p->Service();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto directory = redis.Rooms("bench");

    std::vector<Cpu> cpu0;
    cpu0.reserve(relay.size());
    for (auto& r : relay) {
        cpu0.push_back(CpuOf(*r));
    }
    uint64_t in0 = 0, out0 = 0;
    for (auto& l : loads) {
        in0 += l->statesIn.load();
        out0 += l->statesOut.load();
    }
    double load0 = ProcessCpuSeconds();
    auto windowStart = Clock::now();
    std::vector<std::thread> probing;
    probing.reserve(probes.size());
    std::vector<int> lost(static_cast<size_t>(relays), 0);
    for (int r = 0; r < relays; ++r) {
        probing.emplace_back([&, r] {
            HonestPlayer& p = *probes[static_cast<size_t>(r)];
            auto end = windowStart + std::chrono::seconds(seconds);
            auto next = Clock::now();
            while (Clock::now() < end) {
                if (p.RoundTrip(p.view, 1000) < 0) {
                    ++lost[static_cast<size_t>(r)];
                }
                next += std::chrono::milliseconds(20);
                std::this_thread::sleep_until(next);
            }
        });
    }
    for (auto& t : probing) {
        t.join();
    }
    double wall = MsSince(windowStart) / 1000.0;
    double loadCores = (ProcessCpuSeconds() - load0) / wall;
    uint64_t in1 = 0, out1 = 0;
    for (auto& l : loads) {
        in1 += l->statesIn.load();
        out1 += l->statesOut.load();
    }
    std::vector<Cpu> cpu1;
    cpu1.reserve(relay.size());
    for (auto& r : relay) {
        cpu1.push_back(CpuOf(*r));
    }
    stop = true;
    for (auto& t : threads) {
        t.join();
    }

    std::vector<double> all;
    std::printf(
        "\nrelay  rooms  hop p50 ms  hop p99 ms  hop max ms  lost  cpu %% of a core  "
        "directory thread %%\n");
    for (int r = 0; r < relays; ++r) {
        const auto& trips = probes[static_cast<size_t>(r)]->roundTrips;
        all.insert(all.end(), trips.begin(), trips.end());
        size_t held = 0;
        for (const auto& [name, where] : directory) {
            held += where == "127.0.0.1:" + std::to_string(relay[static_cast<size_t>(r)]->Port());
        }
        double core =
            (cpu1[static_cast<size_t>(r)].all - cpu0[static_cast<size_t>(r)].all) / wall * 100.0;
        double dir = (cpu1[static_cast<size_t>(r)].others - cpu0[static_cast<size_t>(r)].others) /
                     wall * 100.0;
        std::printf("%5d  %5zu  %10.3f  %10.3f  %10.3f  %4d  %16.1f  %18.2f\n", r, held,
                    Percentile(trips, 0.5), Percentile(trips, 0.99), Percentile(trips, 1.0),
                    lost[static_cast<size_t>(r)], core, dir);
    }
    std::printf("all    %5zu  %10.3f  %10.3f  %10.3f  (%zu hops timed)\n", directory.size(),
                Percentile(all, 0.5), Percentile(all, 0.99), Percentile(all, 1.0), all.size());
    double sent = static_cast<double>(out1 - out0) / wall;
    double delivered = static_cast<double>(in1 - in0) / wall;
    std::printf("state updates sent %.0f/s, delivered %.0f/s of %.0f/s due (%.1f %%)\n", sent,
                delivered, sent * (PLAYERS - 1),
                sent > 0 ? delivered / (sent * (PLAYERS - 1)) * 100.0 : 0.0);
    std::printf("the load players and probes used %.1f cores\n", loadCores);
    return 0;
}
