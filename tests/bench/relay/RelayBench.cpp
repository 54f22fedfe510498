// Relay speed on loopback: the room logic alone at saturation, the memory of a room, and a
// load of 100 rooms x 8 real clients streaming state at 20/s plus 5 calls/s against the real
// server, with a probe pair measuring the one-way delay through the relay.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <thread>
#include <time.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include "engine/net/NetClient.h"

#include "server/relay/RelayServer.h"
#include "server/relay/RoomService.h"

namespace {

using namespace hf;
using protocol::Message;

// Counts deliveries without any transport.
struct CountingOutbox : relay::Outbox {
    // Counts recipients, not Send calls: one Send addressed to seven peers adds seven.
    uint64_t deliveries = 0;
    void Send(const relay::PeerId*, size_t count, protocol::Channel,
              const std::vector<uint8_t>&) override {
        deliveries += count;
    }
    void Kick(relay::PeerId, protocol::DisconnectCause) override {}
};

// A service with one room of eight peers, each owning one object. Returns the view of peer 1.
uint32_t FillRoom(relay::RoomService& s, relay::PeerId first, const std::string& name) {
    // The eight ids run from first to first + 7, so callers filling several rooms must space their
    // first ids at least eight apart. Each peer is connected and named before it sends any room
    // message.
    for (relay::PeerId p = first; p < first + 8; ++p) {
        s.OnPeerConnected(p, "bench");
        s.OnMessage(p, protocol::SetNickname{"Player" + std::to_string(p)});
    }
    protocol::CreateRoom create;
    create.name = name;
    create.maxPlayers = 8;
    create.visible = true;
    create.open = true;
    create.properties = {{"mapHash", std::string(32, 'h')},
                         {"mapInfo", std::string(300, 'i')},
                         {"hostName", std::string("Player1")},
                         {"mapName", std::string("Crypt 1.0")},
                         {"gameOptions", std::string(120, 'o')}};
    create.lobbyKeys = {"mapHash", "mapInfo", "gameOptions", "hostName", "mapName"};
    // The room has to exist before the loop below can join it by name, so the first peer creates
    // it and the other seven follow.
    s.OnMessage(first, std::move(create));
    for (relay::PeerId p = first + 1; p < first + 8; ++p) {
        s.OnMessage(p, protocol::JoinRoom{name, {{"ready", false}}});
    }
    for (relay::PeerId p = first; p < first + 8; ++p) {
        s.OnMessage(p, protocol::Instantiate{
                           1, "PlayerCharacter", {1, 2, 0}, 0, 0, false, {90.0f, int32_t{0}}});
    }
    // The id is a constant rather than something read from a reply, because the outbox passed in
    // may discard every payload, as CountingOutbox does. The callers use it as the view that the
    // first peer sends on.
    return 1;
}

std::vector<uint8_t> Encoded(const Message& m) {
    std::vector<uint8_t> b;
    protocol::Encode(m, b);
    return b;
}

// Decode, validate and relay one state update to the seven others, as the server does.
void BM_RelayStateUpdate(benchmark::State& st) {
    spdlog::set_level(spdlog::level::warn);
    CountingOutbox out;
    relay::RoomService s("bench", {}, out);
    s.Tick(0);
    uint32_t view = FillRoom(s, 1, "r");
    // Incremented before use, so the first update carries 1. Being 16 bits wide, it wraps from
    // 65535 to 0 in a long run.
    uint16_t seq = 0;
    for (auto _ : st) {
        // Encoding sits inside the timed loop because the sequence number changes with each
        // update, so the result includes the cost of one encode per iteration.
        std::vector<uint8_t> bytes = Encoded(protocol::State{
            view, ++seq, {protocol::Vec2{1, 2}, 90.0f, 0.0f, protocol::Vec2{0.5f, 0.5f}}});
        Message m;
        protocol::Decode(bytes.data(), bytes.size(), protocol::Direction::ToServer, m);
        s.OnMessage(1, std::move(m));
    }
    // kIsRate makes the library divide the total by the measured time, so the counter shows
    // deliveries per second, not updates per second.
    st.counters["relayed_per_s"] =
        benchmark::Counter(static_cast<double>(out.deliveries), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RelayStateUpdate);

// Decode, validate and relay one remote call to all eight peers.
void BM_RelayCall(benchmark::State& st) {
    spdlog::set_level(spdlog::level::warn);
    CountingOutbox out;
    relay::RoomService s("bench", {}, out);
    s.Tick(0);
    uint32_t view = FillRoom(s, 1, "r");
    // Encoded once outside the loop, since the call never changes. Unlike the state benchmark, the
    // timed part holds only decoding and relaying.
    std::vector<uint8_t> bytes = Encoded(protocol::Rpc{
        view, "_Interact", {int32_t{12}, protocol::Vec2{3, 4}, std::string("Open Door")}, false});
    for (auto _ : st) {
        Message m;
        protocol::Decode(bytes.data(), bytes.size(), protocol::Direction::ToServer, m);
        s.OnMessage(1, std::move(m));
    }
    st.counters["relayed_per_s"] =
        benchmark::Counter(static_cast<double>(out.deliveries), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RelayCall);

// Heap bytes held per room of 8 players with the game's room properties, 8 objects and
// 16 buffered calls.
void BM_RoomMemory(benchmark::State& st) {
    spdlog::set_level(spdlog::level::warn);
    constexpr int ROOMS = 500;
    double perRoom = 0;
    for (auto _ : st) {
        CountingOutbox out;
        // The first reading is taken before the service exists, so the fixed cost of the service
        // itself is also spread over the 500 rooms.
        size_t before = mallinfo2().uordblks;
        relay::ServiceLimits limits;
        limits.maxRoomsPerAddress = ROOMS;  // every peer of the benchmark shares one address
        auto s = std::make_unique<relay::RoomService>("bench", limits, out);
        s->Tick(0);
        for (int r = 0; r < ROOMS; ++r) {
            // Gives each room its own block of ids: room 0 uses 1 to 8, room 1 uses 9 to 16, and
            // room 499 uses 3993 to 4000.
            relay::PeerId first = static_cast<relay::PeerId>(r * 8 + 1);
            FillRoom(*s, first, "room" + std::to_string(r));
            for (int c = 0; c < 16; ++c) {
                // The first peer sends all the calls, and 1 + c % 8 cycles through views 1 to 8,
                // so 16 calls put two on each view. The final true is what differs from the
                // unbuffered calls elsewhere in these benchmarks.
                s->OnMessage(first, protocol::Rpc{
                                        static_cast<uint32_t>(1 + c % 8),
                                        "_PlaySound",
                                        {std::string("step"), protocol::Vec3{1, 2, 0}, true, false},
                                        true});
            }
        }
        // Must be read while the service is still alive, because its destruction at the end of the
        // iteration gives the memory back.
        size_t after = mallinfo2().uordblks;
        perRoom = static_cast<double>(after - before) / ROOMS;
        benchmark::DoNotOptimize(s);
    }
    st.counters["bytes_per_room"] = perRoom;
}
BENCHMARK(BM_RoomMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The clock covers only the calling thread, so the thread being measured has to call this itself.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A steady clock is not moved by changes to the system time. Sender and receiver of a probe call
// live in this process, so their readings can be subtracted directly.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One simulated player: a network client plus the callbacks that record what reaches it. It
// registers its own address with the client, so it must not move in memory; the groups therefore
// hold it through unique_ptr.
struct LoadClient : net::INetCallbacks {
    net::NetClient client;
    // Zero means the client's own object has not been confirmed yet; roomAll waits for this to
    // become non-zero.
    uint32_t view = 0;
    uint32_t requestId = 0;
    int64_t nextCallNs = 0;
    uint64_t statesIn = 0;
    uint64_t callsIn = 0;
    // Borrowed, not owned. The benchmark points it first at the idle samples and then at the load
    // samples, and null turns sampling off.
    std::vector<double>* latenciesMs = nullptr;  // probes only
    explicit LoadClient(net::ClientSettings s) : client(std::move(s)) {
        client.AddCallbackTarget(this);
    }
    ~LoadClient() override { client.RemoveCallbackTarget(this); }
    void OnInstantiate(const net::NetObject& o) override {
        // Both tests are needed: a request id is chosen on the client side, so the creator must
        // also match before the object counts as this client's own. The requestId field has to be
        // set before this callback arrives.
        if (o.requestId == requestId && o.creatorActor == client.LocalActor()) {
            view = o.viewId;
            // The owner's observer writes the same four values, in the same order, as the update
            // in BM_RelayStateUpdate. Objects of other players get an observer that only counts.
            client.SetStateObserver(o.viewId, [](net::StateStream& s) {
                s.SendNext(protocol::Vec2{1, 2});
                s.SendNext(90.0f);
                s.SendNext(0.0f);
                s.SendNext(protocol::Vec2{0.5f, 0.5f});
            });
        } else {
            client.SetStateObserver(o.viewId, [this](net::StateStream&) { ++statesIn; });
        }
    }
    void OnRpc(const net::RpcCall& c) override {
        ++callsIn;
        if (latenciesMs != nullptr && c.method == "_Ping") {
            // Rebuilds the 64-bit send time that RunProbe split into two 32-bit arguments, high
            // half first. The low half goes through uint32_t because a negative value would
            // otherwise sign-extend and overwrite the high half with ones: -1 must contribute
            // 0x00000000FFFFFFFF.
            int64_t sent = (static_cast<int64_t>(std::get<int32_t>(c.args[0])) << 32) |
                           static_cast<uint32_t>(std::get<int32_t>(c.args[1]));
            latenciesMs->push_back(static_cast<double>(NowNs() - sent) / 1e6);
        }
    }
};

template <class F>
bool PumpAll(std::vector<std::unique_ptr<LoadClient>>& cs, F done, int timeoutMs) {
    // Services every client before testing done, so the test sees the effects of callbacks from
    // the same round. The deadline is checked only between rounds, and false means it passed
    // without done holding.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        for (auto& c : cs) {
            c->client.Service();
        }
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Takes the samples by value so that sorting leaves the caller's order alone. With ten samples, p
// = 0.50 picks index 5, the sixth smallest; p = 1.0 would give index 10 and is clamped to 9. No
// samples gives 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Sends a timestamped call every 20 ms from one probe and collects the one-way delays seen
// by both probes (the sender's own call comes back through the server too).
void RunProbe(std::vector<std::unique_ptr<LoadClient>>& probes, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Zero lies in the past, so the first call goes out on the first pass.
    int64_t next = 0;
    while (std::chrono::steady_clock::now() < end) {
        int64_t now = NowNs();
        if (now >= next) {
            // Scheduled from the current time, not from the previous due time, so a late pass
            // delays later calls instead of causing a burst. Five seconds therefore give at most
            // about 250 calls, each of which can yield a sample at both probes.
            next = now + 20'000'000;
            probes[0]->client.Rpc(
                probes[0]->view, "_Ping",
                {static_cast<int32_t>(now >> 32), static_cast<int32_t>(now & 0xFFFFFFFF)}, false);
        }
        for (auto& p : probes) {
            p->client.Service();
        }
        // Arrivals are noticed only when a probe is serviced, so this pause adds to the measured
        // delay and is kept short.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void BM_LoopbackRooms(benchmark::State& st) {
    spdlog::set_level(spdlog::level::warn);
    const int rooms = static_cast<int>(st.range(0));
    // Sets the length of the measurement under load only; the idle probe always runs for one
    // second.
    const double seconds = std::getenv("HF_RELAY_BENCH_SECONDS") != nullptr
                               ? std::atof(std::getenv("HF_RELAY_BENCH_SECONDS"))
                               : 5.0;
    for (auto _ : st) {
        relay::ServerConfig config;
        // Port 0 lets the system pick a free port; the clients ask server.Port() for the real one.
        config.port = 0;
        config.region = "bench";
        // With 100 rooms this is 816, enough for 800 load clients and two probes with some room to
        // spare.
        config.maxPeers = static_cast<size_t>(rooms) * 8 + 16;
        // Every client connects from this machine at once.
        config.maxPeersPerAddress = config.maxPeers;
        config.maxPending = config.maxPeers;
        config.maxPendingPerAddress = config.maxPeers;
        // The extra room is the one the probes share.
        config.limits.maxRoomsPerAddress = static_cast<size_t>(rooms) + 1;
        config.recordBatchTimes = true;
        relay::RelayServer server(config);
        std::string error;
        if (!server.Start(&error)) {
            st.SkipWithError(error.c_str());
            return;
        }
        std::atomic<bool> stop{false};
        std::atomic<bool> measuring{false};
        // Plain doubles suffice because only the server thread writes them and the main thread
        // reads them after joining it.
        double cpuStart = 0, cpuEnd = 0;
        std::thread serverThread([&] {
            bool started = false;
            while (!stop.load()) {
                // The main thread cannot read this thread's CPU clock through ThreadCpuSeconds, so
                // it raises a flag and the server thread takes the starting value itself, once.
                if (!started && measuring.load()) {
                    started = true;
                    cpuStart = ThreadCpuSeconds();
                }
                server.Poll(1);
            }
            cpuEnd = ThreadCpuSeconds();
        });

        net::ClientSettings cs;
        cs.sendRate = 20;
        std::vector<std::unique_ptr<LoadClient>> load, probes;
        for (int i = 0; i < rooms * 8; ++i) {
            load.push_back(std::make_unique<LoadClient>(cs));
        }
        for (int i = 0; i < 2; ++i) {
            probes.push_back(std::make_unique<LoadClient>(cs));
        }
        std::vector<std::unique_ptr<LoadClient>> everyone;
        auto connectAll = [&](std::vector<std::unique_ptr<LoadClient>>& group) {
            for (auto& c : group) {
                c->client.ConnectToAddress("127.0.0.1", server.Port());
            }
            return PumpAll(
                group,
                [&] {
                    return std::all_of(group.begin(), group.end(), [](auto& c) {
                        return c->client.State() == net::ClientState::ConnectedToMaster;
                    });
                },
                20000);
        };
        // Client i belongs to room i / 8, and every eighth client creates one: client 16 creates
        // room 2 and client 19 joins it. The two probes fit the same scheme, with index 0 creating
        // and index 1 joining.
        auto roomAll = [&](std::vector<std::unique_ptr<LoadClient>>& group,
                           const std::string& prefix) {
            for (size_t i = 0; i < group.size(); i += 8) {
                group[i]->client.CreateRoom(prefix + std::to_string(i / 8), {});
            }
            // Joins go out only after the creators are in, so the names exist. The result is not
            // tested here, since a missing room also makes the wait for the whole group fail.
            PumpAll(
                group,
                [&] {
                    for (size_t i = 0; i < group.size(); i += 8) {
                        if (!group[i]->client.InRoom()) {
                            return false;
                        }
                    }
                    return true;
                },
                20000);
            for (size_t i = 0; i < group.size(); ++i) {
                if (i % 8 != 0) {
                    group[i]->client.JoinRoom(prefix + std::to_string(i / 8));
                }
            }
            bool ok = PumpAll(
                group,
                [&] {
                    return std::all_of(group.begin(), group.end(),
                                       [](auto& c) { return c->client.InRoom(); });
                },
                20000);
            for (auto& c : group) {
                c->requestId =
                    c->client.Instantiate("PlayerCharacter", {}, 0, 0, {90.0f, int32_t{0}});
            }
            return ok && PumpAll(
                             group,
                             [&] {
                                 return std::all_of(group.begin(), group.end(),
                                                    [](auto& c) { return c->view != 0; });
                             },
                             20000);
        };
        // The steps run left to right and stop at the first failure. The server thread must be
        // joined before returning, because destroying a joinable std::thread ends the program.
        if (!connectAll(load) || !connectAll(probes) || !roomAll(load, "room") ||
            !roomAll(probes, "probe")) {
            stop = true;
            serverThread.join();
            st.SkipWithError("clients did not all reach their rooms");
            return;
        }
        std::vector<double> idleLatency, loadLatency;
        for (auto& p : probes) {
            p->latenciesMs = &idleLatency;
        }
        // Probe an idle relay first (the load clients are quiet: nobody services them).
        RunProbe(probes, 1.0);
        for (auto& p : probes) {
            p->latenciesMs = &loadLatency;
        }

        std::atomic<bool> loadStop{false};
        // Each driver thread has its own index range, from inclusive and to exclusive, so no load
        // client is touched by two threads. The main thread meanwhile services only the probes.
        auto drive = [&](size_t from, size_t to) {
            int64_t stagger = 0;
            for (size_t i = from; i < to; ++i) {
                // Spreads the first calls over one 200 ms period so that they do not arrive in a
                // lump. With 400 clients per thread the step is 200,000,000 / 401, about 0.5 ms.
                load[i]->nextCallNs = NowNs() + (stagger += 200'000'000 / (to - from + 1));
            }
            while (!loadStop.load()) {
                int64_t now = NowNs();
                for (size_t i = from; i < to; ++i) {
                    LoadClient& c = *load[i];
                    if (now >= c.nextCallNs) {
                        // Advances from the due time rather than from now, so a late pass does not
                        // lower the average rate; a client that fell behind catches up by one call
                        // per pass.
                        c.nextCallNs += 200'000'000;  // 5 calls per second
                        c.client.Rpc(c.view, "_Interact",
                                     {int32_t{12}, protocol::Vec2{3, 4}, std::string("Open Door")},
                                     false);
                    }
                    c.client.Service();
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        };
        size_t half = load.size() / 2;
        std::thread t1(drive, 0, half), t2(drive, half, load.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the rhythm settle

        // Starting values are subtracted later, which keeps joining, idle probing and settling
        // traffic out of the rates.
        uint64_t relayedStart = server.Service().Stats().messagesRelayed;
        uint64_t inStart = server.Service().Stats().messagesIn;
        measuring = true;
        auto wallStart = std::chrono::steady_clock::now();
        RunProbe(probes, seconds);
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        // The load threads finish before the server thread is told to stop, so the server keeps
        // polling while they are still sending. Joining the server thread also makes cpuEnd final.
        loadStop = true;
        t1.join();
        t2.join();
        stop = true;
        serverThread.join();
        uint64_t relayed = server.Service().Stats().messagesRelayed - relayedStart;
        uint64_t in = server.Service().Stats().messagesIn - inStart;
        double cpu = cpuEnd - cpuStart;

        // CPU seconds per wall second: 2.5 s of CPU over a 5 s run shows as 0.5 of a core.
        st.counters["server_cpu_cores"] = cpu / wall;
        st.counters["in_msgs_per_s"] = static_cast<double>(in) / wall;
        st.counters["relayed_per_s"] = static_cast<double>(relayed) / wall;
        st.counters["relayed_per_cpu_s"] = cpu > 0 ? static_cast<double>(relayed) / cpu : 0;
        st.counters["idle_p50_ms"] = Percentile(idleLatency, 0.50);
        st.counters["idle_p99_ms"] = Percentile(idleLatency, 0.99);
        st.counters["load_p50_ms"] = Percentile(loadLatency, 0.50);
        st.counters["load_p99_ms"] = Percentile(loadLatency, 0.99);
        st.counters["probe_samples"] = static_cast<double>(loadLatency.size());
        // What a message waits inside the server at most: the batch in progress when it
        // arrives plus its own batch.
        std::vector<double> batches;
        for (uint32_t us : server.BatchTimesUs()) {
            batches.push_back(us / 1000.0);
        }
        st.counters["batch_p50_ms"] = Percentile(batches, 0.50);
        st.counters["batch_p99_ms"] = Percentile(batches, 0.99);
        st.counters["batch_p999_ms"] = Percentile(batches, 0.999);
        server.Shutdown();
        // The clients go here, while the latency vectors still exist. Those vectors were declared
        // after the probes that point at them, so they would be destroyed first at the end of the
        // scope.
        load.clear();
        probes.clear();
    }
}
// One iteration is already a full timed run. Real time is used because the work happens largely on
// other threads, which the main thread's CPU time would not show.
BENCHMARK(BM_LoopbackRooms)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
