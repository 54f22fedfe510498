#pragma once

// Loopback tools for loading the relay executable the way a hostile client would: the relay as
// a child process (with its peak memory), half-open connection floods from raw UDP sockets,
// swarms of bare ENet peers bound to another loopback address (so they count as one machine),
// and an honest player that measures its call round trips.
//
// Every address in 127.0.0.0/8 reaches the loopback interface on Linux, so a test can speak
// from 127.0.0.2 while the honest client speaks from 127.0.0.1.

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <regex>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <enet/enet.h>

#include "protocol/DisconnectCause.h"
#include "protocol/Messages.h"

namespace hf::relay::hostile {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// ENet is initialised once per process before the first host is made.
inline void InitEnet() {
    static const bool ready = enet_initialize() == 0;
    (void)ready;
}

// The relay executable running as a child process on a free loopback port.
class RelayProcess {
public:
    // Starts `exe` with `args` (the port and bind address are added) and waits for its
    // listening line. Check Port() != 0 for success; Log() tells why it failed.
    RelayProcess(const std::string& exe, const std::string& args) {
        static int serial = 0;
        log_ =
            "/tmp/hf-relay-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".log";
        pid_ = fork();
        if (pid_ == 0) {
            std::string cmd =
                "exec " + exe + " --bind 127.0.0.1 --port 0 " + args + " > " + log_ + " 2>&1";
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
        auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            std::smatch m;
            std::string text = Log();
            if (std::regex_search(text, m, listening)) {
                port_ = static_cast<uint16_t>(std::stoi(m[1].str()));
                return;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~RelayProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) != pid_; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        std::remove(log_.c_str());
    }
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;

    uint16_t Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    // Ends the relay at once, as a crash would: it tells no one and cleans nothing up.
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    bool Running() const { return pid_ > 0 && kill(pid_, 0) == 0; }
    std::string Log() const {
        std::ifstream in(log_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Resident memory now and at its peak so far, in MiB (0 when unreadable).
    double RssMiB() const { return StatusKiB("VmRSS:") / 1024.0; }
    double PeakRssMiB() const { return StatusKiB("VmHWM:") / 1024.0; }
    // CPU seconds (user and system) used so far: in all, and on the threads other than the
    // main one (a relay in a cluster has one more: the thread that talks to the directory).
    double CpuSeconds() const { return Ticks("/proc/" + std::to_string(pid_) + "/stat"); }
    double OtherThreadsCpuSeconds() const {
        std::string task = "/proc/" + std::to_string(pid_) + "/task";
        double seconds = 0;
        if (DIR* dir = opendir(task.c_str())) {
            while (dirent* entry = readdir(dir)) {
                std::string tid = entry->d_name;
                if (tid != "." && tid != ".." && tid != std::to_string(pid_)) {
                    seconds += Ticks(task + "/" + tid + "/stat");
                }
            }
            closedir(dir);
        }
        return seconds;
    }

private:
    // User plus system time in a /proc stat file, in seconds (0 when unreadable).
    static double Ticks(const std::string& statPath) {
        std::ifstream in(statPath);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t close = text.rfind(')');
        if (close == std::string::npos || close + 2 > text.size()) {
            return 0;
        }
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14 || i == 15) {
                ticks += std::stod(field);
            }
        }
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    double StatusKiB(const std::string& key) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(key, 0) == 0) {
                return std::atof(line.c_str() + key.size());
            }
        }
        return 0;
    }

    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string log_;
};

// Raw UDP sockets that send ENet connection requests and never answer the server's reply:
// each request leaves a half-open connection on the relay.
class ConnectFlood {
public:
    explicit ConnectFlood(const std::vector<std::string>& sourceIps) {
        for (const auto& ip : sourceIps) {
            int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
            int small = 4096;  // the replies are never read
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            fcntl(fd, F_SETFL, O_NONBLOCK);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                fds_.push_back(fd);
            } else {
                ::close(fd);
            }
        }
    }
    ~ConnectFlood() {
        Stop();
        for (int fd : fds_) {
            ::close(fd);
        }
    }
    size_t Sources() const { return fds_.size(); }

    // Sends `count` requests to the relay on `port`, spread over the sources.
    void Send(uint16_t port, size_t count) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (size_t i = 0; i < count && !fds_.empty(); ++i) {
            struct {
                enet_uint16 peerID;
                enet_uint16 sentTime;
                ENetProtocolConnect connect;
            } ENET_PACKED d{};
            d.peerID = htons(static_cast<uint16_t>(unsigned{ENET_PROTOCOL_MAXIMUM_PEER_ID} |
                                                   unsigned{ENET_PROTOCOL_HEADER_FLAG_SENT_TIME}));
            d.sentTime = htons(static_cast<uint16_t>(sent_));
            ENetProtocolConnect& c = d.connect;
            c.header.command =
                static_cast<uint8_t>(unsigned{ENET_PROTOCOL_COMMAND_CONNECT} |
                                     unsigned{ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE});
            c.header.channelID = 0xFF;
            c.header.reliableSequenceNumber = htons(1);
            c.outgoingPeerID = htons(0);
            c.incomingSessionID = 0xFF;
            c.outgoingSessionID = 0xFF;
            c.mtu = htonl(ENET_HOST_DEFAULT_MTU);
            c.windowSize = htonl(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
            c.channelCount = htonl(protocol::CHANNEL_COUNT);
            c.packetThrottleInterval = htonl(ENET_PEER_PACKET_THROTTLE_INTERVAL);
            c.packetThrottleAcceleration = htonl(ENET_PEER_PACKET_THROTTLE_ACCELERATION);
            c.packetThrottleDeceleration = htonl(ENET_PEER_PACKET_THROTTLE_DECELERATION);
            c.connectID = htonl(static_cast<uint32_t>(0x5EED0000u + sent_));
            c.data = htonl(protocol::ConnectToken());
            int fd = fds_[sent_ % fds_.size()];
            ::sendto(fd, &d, sizeof d, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            ++sent_;
        }
    }
    // Sends `perSecond` requests a second in 10 ms slices from a thread until Stop.
    void Start(uint16_t port, size_t perSecond) {
        stop_ = false;
        thread_ = std::thread([this, port, perSecond] {
            auto next = Clock::now();
            while (!stop_.load()) {
                Send(port, std::max<size_t>(1, perSecond / 100));
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
        });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    size_t SentCount() const { return sent_; }

private:
    std::vector<int> fds_;
    std::atomic<size_t> sent_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Many bare ENet peers from one host bound to one loopback address: they speak the protocol
// directly and do whatever a test tells them.
class Swarm {
public:
    struct Member {
        ENetPeer* peer = nullptr;
        bool connected = false;
        std::optional<uint32_t> disconnect;  // the cause the relay sent, or the timeout
        std::map<protocol::MessageType, size_t> counts;
        std::vector<protocol::OperationFailed> failures;
        std::optional<protocol::RoomJoined> joined;  // the last room joined
        size_t bytesIn = 0;
        // Welcomed by the relay (admitted, not merely connected at the transport).
        bool Welcomed() const { return counts.count(protocol::MessageType::Welcome) != 0; }
        bool Done() const { return disconnect.has_value() || Welcomed(); }
    };
    // Called for every message a member receives, after it was counted.
    std::function<void(size_t member, const protocol::Message&)> onMessage;

    Swarm(const std::string& ip, size_t capacity) {
        InitEnet();
        ENetAddress a{};
        enet_address_set_host_ip(&a, ip.c_str());
        a.port = 0;
        host_ = enet_host_create(&a, capacity, protocol::CHANNEL_COUNT, 0, 0);
    }
    ~Swarm() {
        if (host_ != nullptr) {
            for (auto& m : members) {
                if (m.peer != nullptr && !m.disconnect) {
                    enet_peer_reset(m.peer);
                }
            }
            enet_host_destroy(host_);
        }
    }
    Swarm(const Swarm&) = delete;
    Swarm& operator=(const Swarm&) = delete;

    bool Ok() const { return host_ != nullptr; }

    // Starts `n` more connections to the relay, each sending `token` with its request.
    void Connect(uint16_t port, size_t n, uint32_t token = protocol::ConnectToken()) {
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = port;
        for (size_t i = 0; i < n; ++i) {
            ENetPeer* p = enet_host_connect(host_, &a, protocol::CHANNEL_COUNT, token);
            if (p == nullptr) {
                break;
            }
            members.emplace_back();
            members.back().peer = p;
            // ENet's slot for the peer holds the member's number (from 1; 0 is no member).
            p->data = reinterpret_cast<void*>(members.size());  // NOLINT(performance-no-int-to-ptr)
        }
        enet_host_flush(host_);
    }
    // Services the host once, handling every event that is waiting.
    void Pump() {
        ENetEvent ev;
        while (enet_host_service(host_, &ev, 0) > 0) {
            size_t index = reinterpret_cast<size_t>(ev.peer->data);
            if (index == 0 || index > members.size()) {
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(ev.packet);
                }
                continue;
            }
            Member& m = members[index - 1];
            if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                m.connected = true;
            } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                m.connected = false;
                m.disconnect = ev.data;
                m.peer = nullptr;
            } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                m.bytesIn += ev.packet->dataLength;
                protocol::Message msg;
                if (protocol::Decode(ev.packet->data, ev.packet->dataLength,
                                     protocol::Direction::ToClient,
                                     msg) == protocol::DecodeError::Ok) {
                    ++m.counts[protocol::TypeOfMessage(msg)];
                    if (auto* f = std::get_if<protocol::OperationFailed>(&msg)) {
                        m.failures.push_back(*f);
                    } else if (auto* j = std::get_if<protocol::RoomJoined>(&msg)) {
                        m.joined = std::move(*j);
                    }
                    if (onMessage) {
                        onMessage(index - 1, msg);
                    }
                }
                enet_packet_destroy(ev.packet);
            }
        }
    }
    bool PumpUntil(const std::function<bool()>& done, int ms) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            Pump();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void Send(size_t member, const protocol::Message& m) {
        ENetPeer* p = members[member].peer;
        std::vector<uint8_t> bytes;
        if (p == nullptr || !protocol::Encode(m, bytes)) {
            return;
        }
        protocol::Channel ch = protocol::ChannelOf(m);
        ENetPacket* packet =
            enet_packet_create(bytes.data(), bytes.size(),
                               ch == protocol::Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (enet_peer_send(p, static_cast<uint8_t>(ch), packet) != 0) {
            enet_packet_destroy(packet);
        }
    }
    void Flush() { enet_host_flush(host_); }
    // Disconnects a member at once (the relay is told, nothing is waited for).
    void Drop(size_t member) {
        Member& m = members[member];
        if (m.peer != nullptr && !m.disconnect) {
            enet_peer_disconnect_now(m.peer, 0);
            m.peer = nullptr;
            m.connected = false;
            m.disconnect = 0;
        }
    }
    // Members welcomed and still connected.
    size_t Connected() const {
        return static_cast<size_t>(
            std::count_if(members.begin(), members.end(),
                          [](const Member& m) { return m.connected && m.Welcomed(); }));
    }
    bool AllDone() const {
        return std::all_of(members.begin(), members.end(),
                           [](const Member& m) { return m.Done(); });
    }

    std::vector<Member> members;

private:
    ENetHost* host_ = nullptr;
};

// An honest player: one ENet connection that speaks the protocol as the game's client does
// (connect token, welcome, rooms, objects, calls, the lobby), keeps a room and times call
// round trips through the relay on an object of its own.
class HonestPlayer {
public:
    explicit HonestPlayer(uint32_t connectTimeoutMs = 4000) : connectTimeoutMs_(connectTimeoutMs) {
        InitEnet();
        host_ = enet_host_create(nullptr, 1, protocol::CHANNEL_COUNT, 0, 0);
    }
    ~HonestPlayer() {
        if (peer_ != nullptr && connected_) {
            enet_peer_disconnect_now(
                peer_, static_cast<uint32_t>(protocol::DisconnectCause::DisconnectByClientLogic));
        } else if (peer_ != nullptr) {
            enet_peer_reset(peer_);
        }
        if (host_ != nullptr) {
            enet_host_destroy(host_);
        }
    }
    HonestPlayer(const HonestPlayer&) = delete;
    HonestPlayer& operator=(const HonestPlayer&) = delete;

    // Handles everything that arrived.
    void Service() {
        ENetEvent ev;
        while (host_ != nullptr && enet_host_service(host_, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                connected_ = true;
            } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                connected_ = false;
                peer_ = nullptr;
                disconnects.push_back(protocol::CauseFromWire(ev.data));
            } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                protocol::Message m;
                if (protocol::Decode(ev.packet->data, ev.packet->dataLength,
                                     protocol::Direction::ToClient,
                                     m) == protocol::DecodeError::Ok) {
                    Apply(m);
                }
                enet_packet_destroy(ev.packet);
            }
        }
    }
    bool PumpUntil(const std::function<bool()>& done, int ms,
                   const std::function<void()>& alongside = {}) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            Service();
            if (alongside) {
                alongside();
            }
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
    // Connects and waits for the welcome; false when refused or not welcomed in time.
    bool Connect(uint16_t port, const std::function<void()>& alongside = {}) {
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = port;
        peer_ = enet_host_connect(host_, &a, protocol::CHANNEL_COUNT, protocol::ConnectToken());
        if (peer_ == nullptr) {
            return false;
        }
        enet_peer_timeout(peer_, 0, 4000, 8000);
        PumpUntil([&] { return welcomed_ || !disconnects.empty(); },
                  static_cast<int>(connectTimeoutMs_), alongside);
        if (!welcomed_ && peer_ != nullptr) {
            enet_peer_reset(peer_);  // gave up, as the game's connect timeout does
            peer_ = nullptr;
        }
        if (welcomed_) {
            Send(protocol::SetNickname{"Honest"});
        }
        return welcomed_;
    }
    // Creates `room` (private) or joins it with `join`; false when refused or not in time.
    bool EnterRoom(const std::string& room, bool join = false,
                   const std::function<void()>& alongside = {}) {
        size_t failed = failures.size();
        if (join) {
            Send(protocol::JoinRoom{room, {}});
        } else {
            Send(protocol::CreateRoom{room, 0, false, true, 0, {}, {}, {}});
        }
        PumpUntil([&] { return actor_ != 0 || failures.size() > failed; }, 4000, alongside);
        return actor_ != 0;
    }
    bool MakeObject(const std::function<void()>& alongside = {}) {
        Send(protocol::Instantiate{++requestId_, "PlayerCharacter", {}, 0, 0, false, {}});
        PumpUntil([&] { return view != 0; }, 4000, alongside);
        return view != 0;
    }
    // One call on `target` through the relay and back to this player; the time in
    // milliseconds, or a negative value when it did not come back within `ms`.
    double RoundTrip(uint32_t target, int ms = 4000, const std::function<void()>& alongside = {}) {
        int before = callsBack_;
        auto t0 = Clock::now();
        if (!Send(protocol::Rpc{target, "_Ping", {int32_t{before}}, false})) {
            return -1;
        }
        if (!PumpUntil([&] { return callsBack_ > before; }, ms, alongside)) {
            return -1;
        }
        double rtt = MsSince(t0);
        roundTrips.push_back(rtt);
        return rtt;
    }
    bool JoinLobby() { return Send(protocol::JoinLobby{}); }
    bool InRoom() const { return actor_ != 0; }

    uint32_t view = 0;         // the object this player created
    uint32_t lastCreated = 0;  // the newest object it was told about
    std::vector<protocol::DisconnectCause> disconnects;
    std::vector<std::pair<int16_t, std::string>> failures;
    std::vector<int32_t> left;     // actors that left its room
    std::set<std::string> listed;  // the lobby's rooms as this player knows them
    std::vector<double> roundTrips;

private:
    bool Send(const protocol::Message& m) {
        std::vector<uint8_t> bytes;
        if (peer_ == nullptr || !connected_ || !protocol::Encode(m, bytes)) {
            return false;
        }
        protocol::Channel ch = protocol::ChannelOf(m);
        ENetPacket* packet =
            enet_packet_create(bytes.data(), bytes.size(),
                               ch == protocol::Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (enet_peer_send(peer_, static_cast<uint8_t>(ch), packet) != 0) {
            enet_packet_destroy(packet);
            return false;
        }
        enet_host_flush(host_);
        return true;
    }
    void Apply(const protocol::Message& msg) {
        if (std::holds_alternative<protocol::Welcome>(msg)) {
            welcomed_ = true;
        } else if (const auto* f = std::get_if<protocol::OperationFailed>(&msg)) {
            failures.emplace_back(f->code, f->message);
        } else if (const auto* j = std::get_if<protocol::RoomJoined>(&msg)) {
            actor_ = j->localActor;
        } else if (const auto* o = std::get_if<protocol::ObjectCreated>(&msg)) {
            if (o->requestId == requestId_ && o->creator == actor_) {
                view = o->viewId;
            }
            lastCreated = o->viewId;
        } else if (const auto* c = std::get_if<protocol::RpcEvent>(&msg)) {
            if (c->method == "_Ping" && c->sender == actor_) {
                ++callsBack_;
            }
        } else if (const auto* l = std::get_if<protocol::PlayerLeft>(&msg)) {
            left.push_back(l->actor);
        } else if (const auto* list = std::get_if<protocol::RoomList>(&msg)) {
            for (const auto& r : list->rooms) {
                if (r.removed) {
                    listed.erase(r.name);
                } else {
                    listed.insert(r.name);
                }
            }
        }
    }

    uint32_t connectTimeoutMs_;
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    bool connected_ = false;
    bool welcomed_ = false;
    int32_t actor_ = 0;
    uint32_t requestId_ = 0;
    int callsBack_ = 0;
};

inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return -1;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The relay executable to run: $HF_RELAY_EXE, or the build of this tree that the including
// target names in its HF_RELAY_EXE definition.
inline std::string RelayExe() {
    const char* env = std::getenv("HF_RELAY_EXE");
#ifdef HF_RELAY_EXE
    return env != nullptr ? env : HF_RELAY_EXE;
#else
    return env != nullptr ? env : "";
#endif
}

// A player in a private room with an object of its own to call on; false when it could not get
// there.
inline bool Seat(HonestPlayer& p, uint16_t port, const std::string& room,
                 const std::function<void()>& alongside = {}) {
    return p.Connect(port, alongside) && p.EnterRoom(room, false, alongside) &&
           p.MakeObject(alongside);
}

// The round trips of a seated player calling on its own object every 20 ms (as a game's
// interactions come, well within the message rate) for `seconds`.
struct Trips {
    std::vector<double> ms;
    int failed = 0;  // calls that did not come back within 4 s
};
inline Trips Sample(HonestPlayer& p, double seconds, const std::function<void()>& alongside) {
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
        p.PumpUntil([&] { return Clock::now() - started >= std::chrono::milliseconds(20); }, 20,
                    alongside);
    }
    return t;
}

// Members of a swarm that create rooms one after another, each left at once and kept by the
// relay for the five minutes its creator asks, until the relay refuses them.
class RoomFiller {
public:
    // Installs itself as the swarm's message handler; `creators` are members of `swarm`.
    RoomFiller(Swarm& swarm, std::vector<size_t> creators)
        : swarm_(swarm), creators_(std::move(creators)), made_(swarm.members.size(), 0) {
        swarm_.onMessage = [this](size_t i, const protocol::Message& m) {
            if (std::holds_alternative<protocol::RoomJoined>(m)) {
                ++made_[i];
                swarm_.Send(i, protocol::LeaveRoom{});
                Create(i);
            } else if (std::holds_alternative<protocol::OperationFailed>(m)) {
                refused_.insert(i);
            }
        };
    }
    ~RoomFiller() { swarm_.onMessage = nullptr; }
    RoomFiller(const RoomFiller&) = delete;
    RoomFiller& operator=(const RoomFiller&) = delete;

    // Creates until every creator was refused or `ms` passed; true when all were refused.
    bool Run(int ms) {
        for (size_t i : creators_) {
            Create(i);
        }
        swarm_.Flush();
        return swarm_.PumpUntil([&] { return refused_.size() >= creators_.size(); }, ms);
    }
    // Rooms created in all, and by each member.
    int Rooms() const {
        int rooms = 0;
        for (int n : made_) {
            rooms += n;
        }
        return rooms;
    }
    const std::vector<int>& Made() const { return made_; }

private:
    void Create(size_t i) {
        protocol::CreateRoom m;
        m.name = "hold-" + std::to_string(i) + "-" + std::to_string(made_[i]);
        m.visible = true;
        m.open = true;
        m.emptyRoomTtlMs = 300000;
        swarm_.Send(i, m);
    }

    Swarm& swarm_;
    std::vector<size_t> creators_;
    std::vector<int> made_;
    std::set<size_t> refused_;
};

// Listed rooms with about 60 KB of lobby properties each, held by one swarm per address
// (127.0.2.N), the addresses coming one after another as machines do, not all in the same
// millisecond; the earlier ones keep being serviced.
class ListedRooms {
public:
    // Fills the relay with `addresses` x `perAddress` rooms; false (with Why()) when the
    // holders could not connect or the rooms were not all ready within `limit` per address.
    bool Fill(uint16_t port, int addresses, int perAddress, std::chrono::seconds limit) {
        const std::string text(15000, 'x');
        for (int a = 0; a < addresses; ++a) {
            holders_.push_back(std::make_unique<Swarm>("127.0.2." + std::to_string(a + 1),
                                                       static_cast<size_t>(perAddress)));
            Swarm& s = *holders_.back();
            if (!s.Ok()) {
                why_ = "no ENet host for holder " + std::to_string(a);
                return false;
            }
            s.onMessage = [this](size_t, const protocol::Message& m) {
                ready_ += std::holds_alternative<protocol::RoomPropertiesChanged>(m) ? 1 : 0;
            };
            s.Connect(port, static_cast<size_t>(perAddress));
            if (!Until([&] { return s.Connected() == static_cast<size_t>(perAddress); }, limit)) {
                why_ = "the room holders of address " + std::to_string(a) + " did not connect";
                return false;
            }
            for (int i = 0; i < perAddress; ++i) {
                protocol::CreateRoom m;
                m.name = "listed-" + std::to_string(a) + "-" + std::to_string(i);
                m.visible = true;
                m.open = true;
                m.properties = {{"a", text}, {"b", text}};
                m.lobbyKeys = {"a", "b", "c", "d"};
                s.Send(static_cast<size_t>(i), m);
                s.Send(static_cast<size_t>(i),
                       protocol::SetRoomProperties{{{"c", text}, {"d", text}}});
            }
            s.Flush();
            const size_t want = static_cast<size_t>(a + 1) * static_cast<size_t>(perAddress);
            if (!Until([&] { return ready_ >= want; }, limit)) {
                why_ = "the rooms of address " + std::to_string(a) + " were not all ready";
                return false;
            }
        }
        return true;
    }
    // Services every holder once.
    void Pump() {
        for (auto& s : holders_) {
            s->Pump();
        }
    }
    // Rooms created with all their properties.
    size_t Ready() const { return ready_; }
    const std::string& Why() const { return why_; }

private:
    bool Until(const std::function<bool()>& done, std::chrono::seconds limit) {
        for (auto end = Clock::now() + limit; Clock::now() < end && !done();) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    std::vector<std::unique_ptr<Swarm>> holders_;
    size_t ready_ = 0;
    std::string why_;
};

// One peer (from 127.0.3.1) that leaves and joins the lobby every `askEvery`, so that the relay
// would send it the whole room list each time, and reads what arrives only twice a second.
class LobbyAsker {
public:
    LobbyAsker(uint16_t port, std::chrono::milliseconds askEvery)
        : swarm_("127.0.3.1", 1), askEvery_(askEvery) {
        swarm_.Connect(port, 1);
        swarm_.PumpUntil([&] { return swarm_.AllDone(); }, 4000);
    }
    bool Connected() const { return swarm_.Connected() == 1; }
    // Asks or reads when it is time; call it often.
    void Step() {
        auto now = Clock::now();
        if (now >= nextAsk_) {
            nextAsk_ += askEvery_;
            if (inLobby_) {
                swarm_.Send(0, protocol::LeaveLobby{});
            }
            swarm_.Send(0, protocol::JoinLobby{});
            inLobby_ = true;
            swarm_.Flush();
        }
        if (now >= nextRead_) {
            nextRead_ += std::chrono::milliseconds(500);
            swarm_.Pump();
        }
    }
    // Goes at once.
    void Drop() { swarm_.Drop(0); }

private:
    Swarm swarm_;
    std::chrono::milliseconds askEvery_;
    Clock::time_point nextAsk_ = Clock::now();
    Clock::time_point nextRead_ = Clock::now() + std::chrono::milliseconds(500);
    bool inLobby_ = false;
};

}  // namespace hf::relay::hostile
