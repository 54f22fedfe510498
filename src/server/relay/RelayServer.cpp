#include "server/relay/RelayServer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <unordered_map>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include "protocol/Limits.h"
#include "protocol/Messages.h"

#include "server/relay/ClusterDirectory.h"
#include "server/relay/RateLimiter.h"

namespace hf::relay {

using namespace hf::protocol;

namespace {

// Peers beyond the admitted limit still need a slot to be told why they are refused.
constexpr size_t REFUSAL_SLOTS = 32;
constexpr size_t ENET_PEER_LIMIT = 4095;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void InitEnetOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() != 0) {
            spdlog::critical("relay: ENet failed to initialise");
        }
    });
}

std::string HostText(const ENetAddress& a) {
    char ip[64] = "?";
    enet_address_get_host_ip(&a, ip, sizeof ip);
    return ip;
}

std::string AddressText(const ENetAddress& a) {
    return HostText(a) + ":" + std::to_string(a.port);
}

// Bytes the peer holds for sending: commands not sent yet and reliable ones not acknowledged,
// with their bookkeeping.
size_t QueuedOn(const ENetPeer* peer) {
    size_t bytes = 0;
    for (const ENetList* list : {&peer->outgoingCommands, &peer->sentReliableCommands}) {
        auto* end = const_cast<ENetListNode*>(&list->sentinel);
        for (ENetListNode* it = list->sentinel.next; it != end; it = it->next) {
            const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
            bytes += command->fragmentLength + sizeof(ENetOutgoingCommand);
        }
    }
    return bytes;
}

// A peer slot taken by a connection that is not (or no longer) a session: its handshake is
// unfinished, or it was refused and is being told why.
bool HoldsHandshake(const ENetPeer& p) {
    switch (p.state) {
        case ENET_PEER_STATE_ACKNOWLEDGING_CONNECT:
        case ENET_PEER_STATE_CONNECTION_PENDING:
        case ENET_PEER_STATE_CONNECTION_SUCCEEDED:
            return true;
        case ENET_PEER_STATE_CONNECTED:
        case ENET_PEER_STATE_DISCONNECT_LATER:
        case ENET_PEER_STATE_DISCONNECTING:
        case ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT:
            return p.data == nullptr && (p.flags & ENET_PEER_FLAG_NEEDS_DISPATCH) == 0;
        default:
            return false;
    }
}

}  // namespace

struct RelayServer::Impl final : Outbox {
    struct Session {
        PeerId id = 0;
        ENetPeer* peer = nullptr;
        uint32_t address = 0;     // the IPv4 host, for the per-address count
        bool kicked = false;      // removed from the service; waiting for the disconnect to finish
        bool overflowed = false;  // holds more than maxQueuedBytes; dropped after this event
        size_t queued = 0;  // bytes waiting for the peer: exact when measured, plus sends since
        bool measured = false;
        uint32_t heardAt = 0;  // the peer's last receive time when `queued` was measured
        TokenBucket messages;
        TokenBucket states;
        TokenBucket bytes;
    };
    // When the handshake in a peer slot was first seen, to expire it.
    struct SlotWatch {
        uint32_t connectId = 0;
        int64_t sinceMs = -1;  // -1 while the slot holds no handshake
    };

    ServerConfig config;
    ENetHost* host = nullptr;
    RoomService* service = nullptr;
    PeerId nextId = 1;
    std::unordered_map<PeerId, std::unique_ptr<Session>> sessions;
    std::unordered_map<uint32_t, size_t> peersByAddress;    // sessions per IPv4 host
    std::unordered_map<uint32_t, size_t> pendingByAddress;  // handshakes per host, as last seen
    std::vector<SlotWatch> watch;                           // one per ENet peer slot
    std::vector<std::pair<int64_t, size_t>> handshakes;     // reused by Reap
    std::vector<PeerId> overflowed;                         // sessions to drop for not reading
    TransportStats transport;
    TransportStats lastTransportReport;
    int64_t lastReapMs = -1;
    int64_t lastTrimMs = -1;
    bool trimDue = false;  // a dropped peer freed much memory: give it back to the system
    int64_t refusalLogSecond = -1;
    int refusalLogLines = 0;
    std::vector<uint32_t> batchTimes;  // ring of the latest batch durations, in microseconds
    size_t batchNext = 0;
    int64_t lastReportMs = -1;  // when the last activity line was logged
    ServiceStats lastReport;    // totals at that time

    explicit Impl(ServerConfig c) : config(std::move(c)) {}

    ~Impl() override {
        if (host != nullptr) {
            enet_host_destroy(host);
        }
    }

    // The server whose host is being serviced on this thread, for the receive hook.
    static thread_local Impl* serving;
    // Marks this server as the one serviced on this thread while it lives.
    class Scope {
    public:
        explicit Scope(Impl* impl) : previous_(serving) { serving = impl; }
        ~Scope() { serving = previous_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Impl* previous_;
    };

    // Looks at every datagram before ENet does: a connection request from an address that
    // already has its share of unfinished handshakes is ignored (its sender retries), so one
    // address cannot take the peer slots.
    static int ENET_CALLBACK Intercept(ENetHost* h, ENetEvent*) {
        Impl* self = serving;
        if (self == nullptr || self->host != h) {
            return 0;
        }
        return self->IsConnectOverLimit() ? 1 : 0;
    }

    bool IsConnectOverLimit() {
        const uint8_t* data = host->receivedData;
        size_t length = host->receivedDataLength;
        enet_uint16 raw = 0;
        if (length < sizeof raw) {
            return false;
        }
        std::memcpy(&raw, data, sizeof raw);
        enet_uint16 header = ENET_NET_TO_HOST_16(raw);
        enet_uint16 peerId =
            header & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
        if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID) {
            return false;
        }
        size_t offset = (header & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0
                            ? sizeof(ENetProtocolHeader)
                            : sizeof(enet_uint16);
        if (length <= offset ||
            (data[offset] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) {
            return false;
        }
        size_t& pending = pendingByAddress[host->receivedAddress.host];
        if (pending >= config.maxPendingPerAddress) {
            ++transport.handshakesIgnored;
            return true;
        }
        ++pending;  // counted until the next look at the slots
        return false;
    }

    // Drops unfinished handshakes that are too old, beyond an address's share or beyond the
    // overall bound (the oldest first, so that a fresh honest handshake survives a flood).
    void Reap(int64_t now) {
        pendingByAddress.clear();
        handshakes.clear();
        for (size_t i = 0; i < host->peerCount; ++i) {
            ENetPeer& p = host->peers[i];
            SlotWatch& w = watch[i];
            if (!HoldsHandshake(p)) {
                w.sinceMs = -1;
                continue;
            }
            if (w.sinceMs < 0 || w.connectId != p.connectID) {
                w.sinceMs = now;
                w.connectId = p.connectID;
            }
            handshakes.emplace_back(w.sinceMs, i);
        }
        std::sort(handshakes.begin(), handshakes.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        size_t kept = 0;
        for (const auto& [since, i] : handshakes) {
            ENetPeer& p = host->peers[i];
            size_t& fromAddress = pendingByAddress[p.address.host];
            if (now - since >= config.pendingTimeoutMs ||
                fromAddress >= config.maxPendingPerAddress || kept >= config.maxPending) {
                enet_peer_reset(&p);
                watch[i].sinceMs = -1;
                ++transport.handshakesDropped;
                continue;
            }
            ++fromAddress;
            ++kept;
        }
    }

    // Logs a refused connection, at most a few lines a second (a flood is summed up each
    // minute instead).
    template <class... Args>
    void LogRefusal(spdlog::format_string_t<Args...> fmt, Args&&... args) {
        int64_t second = NowMs() / 1000;
        if (second != refusalLogSecond) {
            refusalLogSecond = second;
            refusalLogLines = 0;
        }
        if (++refusalLogLines <= 5) {
            spdlog::warn(fmt, std::forward<Args>(args)...);
        }
    }

    // Refuses a connection that finished its handshake, telling the peer why.
    void Refuse(ENetPeer* peer, DisconnectCause cause) {
        enet_peer_disconnect(peer, static_cast<uint32_t>(cause));
    }

    void EraseSession(PeerId id) {
        auto it = sessions.find(id);
        if (it == sessions.end()) {
            return;
        }
        auto count = peersByAddress.find(it->second->address);
        if (count != peersByAddress.end() && --count->second == 0) {
            peersByAddress.erase(count);
        }
        sessions.erase(it);
    }

    void ClearSessions() {
        sessions.clear();
        peersByAddress.clear();
        overflowed.clear();
    }

    void Measure(Session& s) {
        s.queued = QueuedOn(s.peer);
        s.measured = true;
        s.heardAt = s.peer->lastReceiveTime;
    }

    // A backlog shrinks when the peer acknowledges, so it is measured again only after the
    // peer was heard from; until then what was sent since counts on top. A peer that stopped
    // reading costs nothing to ask about.
    size_t QueuedBytes(PeerId id) override {
        auto it = sessions.find(id);
        if (it == sessions.end() || it->second->kicked) {
            return 0;
        }
        Session& s = *it->second;
        if (!s.measured || s.peer->lastReceiveTime != s.heardAt) {
            Measure(s);
        }
        return s.queued;
    }

    // Counts what was handed to a peer; past the bound, measures, and marks it to be dropped.
    void Account(Session& s, size_t bytes) {
        // About one command per MTU-sized fragment.
        constexpr size_t FRAGMENT_BYTES = 1200;
        s.queued += bytes + (bytes / FRAGMENT_BYTES + 1) * sizeof(ENetOutgoingCommand);
        if (s.queued <= config.maxQueuedBytes) {
            return;
        }
        Measure(s);
        if (s.queued > config.maxQueuedBytes && !s.overflowed) {
            s.overflowed = true;
            overflowed.push_back(s.id);
        }
    }

    // Drops the peers that stopped reading (kicking one can overflow no other: it only sends
    // small notices to its room).
    void DropOverflowed() {
        while (!overflowed.empty()) {
            std::vector<PeerId> ids;
            ids.swap(overflowed);
            for (PeerId id : ids) {
                auto it = sessions.find(id);
                if (it == sessions.end() || it->second->kicked) {
                    continue;
                }
                spdlog::warn("relay: peer {} does not read: {} KiB wait for it (at most {} KiB)",
                             id, it->second->queued / 1024, config.maxQueuedBytes / 1024);
                ++transport.droppedSlowPeers;
                trimDue = true;
                Kick(id, DisconnectCause::DisconnectByOperationLimit);
            }
        }
    }

    // Gives freed heap back to the system after a large queue went, at most once a second.
    void TrimMemory(int64_t now) {
        if (!trimDue || (lastTrimMs >= 0 && now - lastTrimMs < 1000)) {
            return;
        }
        trimDue = false;
        lastTrimMs = now;
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }

    void Send(const PeerId* peers, size_t count, Channel ch,
              const std::vector<uint8_t>& bytes) override {
        uint32_t flags = ch == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
        if (packet == nullptr) {
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            auto it = sessions.find(peers[i]);
            if (it == sessions.end()) {
                continue;
            }
            Session& s = *it->second;
            if (!s.kicked && !s.overflowed &&
                enet_peer_send(s.peer, static_cast<uint8_t>(ch), packet) == 0) {
                Account(s, bytes.size());
            }
        }
        if (packet->referenceCount == 0) {
            enet_packet_destroy(packet);
        }
    }

    void Kick(PeerId id, DisconnectCause cause) override {
        auto it = sessions.find(id);
        if (it == sessions.end() || it->second->kicked) {
            return;
        }
        Session& s = *it->second;
        s.kicked = true;
        service->OnPeerLeft(id);
        // Also drops what was waiting to be sent to the peer.
        enet_peer_disconnect(s.peer, static_cast<uint32_t>(cause));
        spdlog::info("relay: peer {} disconnected by the server: {}", id, CauseName(cause));
    }

    void OnConnect(ENetPeer* peer, uint32_t token) {
        peer->data = nullptr;
        std::string address = AddressText(peer->address);
        uint16_t app = static_cast<uint16_t>(token >> 16);
        auto version = static_cast<uint16_t>(token & 0xFFFF);
        auto unflagged = static_cast<uint16_t>(version & ~REDIRECTED_CONNECT_FLAG);
        bool redirected =
            (version & REDIRECTED_CONNECT_FLAG) != 0 && unflagged >= REDIRECT_PROTOCOL_VERSION;
        if (redirected) {
            version = static_cast<uint16_t>(version & ~REDIRECTED_CONNECT_FLAG);
        }
        if (app != APPLICATION_ID) {
            LogRefusal("relay: refused {}: unknown application id {:#06x}", address, app);
            Refuse(peer, DisconnectCause::InvalidAuthentication);
            return;
        }
        if (version < MIN_PROTOCOL_VERSION || version > PROTOCOL_VERSION) {
            LogRefusal("relay: refused {}: protocol version {} (server speaks {} to {})", address,
                       version, MIN_PROTOCOL_VERSION, PROTOCOL_VERSION);
            Refuse(peer, DisconnectCause::ExceptionOnConnect);
            return;
        }
        size_t admitted = 0;
        for (const auto& [id, s] : sessions) {
            admitted += s->kicked ? 0 : 1;
        }
        if (admitted >= config.maxPeers) {
            LogRefusal("relay: refused {}: server full ({} peers)", address, config.maxPeers);
            Refuse(peer, DisconnectCause::MaxCcuReached);
            return;
        }
        uint32_t host = peer->address.host;
        auto fromAddress = peersByAddress.find(host);
        if (fromAddress != peersByAddress.end() &&
            fromAddress->second >= config.maxPeersPerAddress) {
            ++transport.refusedPerAddress;
            LogRefusal("relay: refused {}: {} peers from that address already", address,
                       fromAddress->second);
            Refuse(peer, DisconnectCause::MaxCcuReached);
            return;
        }
        auto s = std::make_unique<Session>();
        s->id = nextId++;
        s->peer = peer;
        s->address = host;
        ++peersByAddress[host];
        const RateLimits& r = config.rates;
        s->messages = TokenBucket(r.messagesPerSecond, r.messagesBurst);
        s->states = TokenBucket(r.statesPerSecond, r.statesBurst);
        s->bytes = TokenBucket(r.bytesPerSecond, r.bytesBurst);
        peer->data = s.get();
        enet_peer_timeout(peer, 0, config.peerTimeoutMs / 2, config.peerTimeoutMs);
        PeerId id = s->id;
        sessions[id] = std::move(s);
        spdlog::info("relay: peer {} connected from {}", id, address);
        service->OnPeerConnected(id, HostText(peer->address), version >= REDIRECT_PROTOCOL_VERSION,
                                 redirected, version >= REJOIN_PROTOCOL_VERSION);
    }

    void OnReceive(ENetPeer* peer, uint8_t channel, const ENetPacket* packet) {
        auto* s = static_cast<Session*>(peer->data);
        if (s == nullptr || s->kicked) {
            return;
        }
        int64_t now = NowMs();
        if (!s->bytes.Take(static_cast<double>(packet->dataLength), now)) {
            spdlog::warn("relay: peer {} exceeded {} bytes per second", s->id,
                         config.rates.bytesPerSecond);
            Kick(s->id, DisconnectCause::DisconnectByOperationLimit);
            return;
        }
        Message m;
        DecodeError e = Decode(packet->data, packet->dataLength, Direction::ToServer, m);
        if (e == DecodeError::Ok && static_cast<uint8_t>(ChannelOf(m)) != channel) {
            e = DecodeError::WrongDirection;
        }
        if (e != DecodeError::Ok) {
            spdlog::warn("relay: peer {} sent a malformed message ({}, {} bytes on channel {})",
                         s->id, DecodeErrorName(e), packet->dataLength, channel);
            Kick(s->id, DisconnectCause::DisconnectByServerReasonUnknown);
            return;
        }
        bool isState = std::holds_alternative<State>(m);
        TokenBucket& bucket = isState ? s->states : s->messages;
        if (!bucket.Take(1.0, now)) {
            spdlog::warn("relay: peer {} flooded {} messages", s->id,
                         isState ? "state" : "reliable");
            Kick(s->id, DisconnectCause::DisconnectByOperationLimit);
            return;
        }
        service->OnMessage(s->id, std::move(m));
    }

    void OnDisconnect(ENetPeer* peer, uint32_t data) {
        auto* s = static_cast<Session*>(peer->data);
        peer->data = nullptr;
        if (s == nullptr) {
            return;
        }
        PeerId id = s->id;
        if (!s->kicked) {
            // A client that says goodbye leaves; one that went silent may come back.
            bool dropped = data != static_cast<uint32_t>(DisconnectCause::DisconnectByClientLogic);
            service->OnPeerLeft(id, dropped);
            if (!dropped) {
                spdlog::info("relay: peer {} disconnected", id);
            } else {
                spdlog::info("relay: peer {} timed out", id);
            }
        }
        EraseSession(id);
    }

    void Handle(ENetEvent& ev) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT:
                OnConnect(ev.peer, ev.data);
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                OnReceive(ev.peer, ev.channelID, ev.packet);
                enet_packet_destroy(ev.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                OnDisconnect(ev.peer, ev.data);
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
};

thread_local RelayServer::Impl* RelayServer::Impl::serving = nullptr;

RelayServer::RelayServer(ServerConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {
    service_ = std::make_unique<RoomService>(impl_->config.region, impl_->config.limits, *impl_);
    impl_->service = service_.get();
}

RelayServer::~RelayServer() {
    cluster_.reset();
    // The service must go before the transport it sends through.
    service_.reset();
}

bool RelayServer::Start(std::string* error) {
    InitEnetOnce();
    const ServerConfig& c = impl_->config;
    ENetAddress address{};
    if (c.bindAddress.empty() || c.bindAddress == "0.0.0.0" || c.bindAddress == "*") {
        address.host = ENET_HOST_ANY;
    } else if (enet_address_set_host_ip(&address, c.bindAddress.c_str()) != 0 &&
               enet_address_set_host(&address, c.bindAddress.c_str()) != 0) {
        if (error != nullptr) {
            *error = "cannot resolve bind address '" + c.bindAddress + "'";
        }
        return false;
    }
    address.port = c.port;
    // Admitted peers, unfinished handshakes and refusals each have their own share of slots.
    size_t slots = std::min(ENET_PEER_LIMIT, c.maxPeers + c.maxPending + REFUSAL_SLOTS);
    impl_->host = enet_host_create(&address, slots, CHANNEL_COUNT, 0, 0);
    if (impl_->host == nullptr) {
        if (error != nullptr) {
            *error = "cannot bind UDP " + c.bindAddress + ":" + std::to_string(c.port) +
                     " (address in use or not available)";
        }
        return false;
    }
    // ENet's defaults allow 32 MiB packets and 32 MiB waiting per peer; the service needs far less.
    impl_->host->maximumPacketSize = MAX_SERVER_MESSAGE_BYTES;
    impl_->host->maximumWaitingData = 4 * MAX_CLIENT_MESSAGE_BYTES;
    // ENet's own bound on the slots one address may hold in any state.
    impl_->host->duplicatePeers = c.maxPeersPerAddress + c.maxPendingPerAddress;
    impl_->host->intercept = &Impl::Intercept;
    impl_->watch.assign(impl_->host->peerCount, Impl::SlotWatch{});
    ENetAddress bound{};
    enet_socket_get_address(impl_->host->socket, &bound);
    port_ = bound.port;
    spdlog::info("relay: region '{}' listening on {}:{} (at most {} peers, {} per address)",
                 c.region, c.bindAddress, port_, c.maxPeers, c.maxPeersPerAddress);
    if (!c.clusterUrl.empty()) {
        ClusterConfig cc;
        cc.url = c.clusterUrl;
        cc.region = c.region;
        cc.publicAddress = c.publicAddress;
        if (cc.publicAddress.empty()) {
            cc.publicAddress = c.bindAddress;
        }
        size_t colon = cc.publicAddress.rfind(':');
        if (colon == std::string::npos) {
            cc.publicAddress += ":" + std::to_string(port_);
        } else if (cc.publicAddress.substr(colon + 1) == "0") {
            cc.publicAddress = cc.publicAddress.substr(0, colon + 1) + std::to_string(port_);
        }
        cc.refreshMs = c.clusterRefreshMs;
        cc.ttlMs = c.clusterTtlMs;
        cluster_ = std::make_unique<ClusterDirectory>(std::move(cc));
        cluster_->Publish(service_->LocalRooms());
        cluster_->Start();
    }
    return true;
}

void RelayServer::Poll(uint32_t timeoutMs) {
    if (impl_->host == nullptr) {
        return;
    }
    Impl::Scope serving(impl_.get());
    service_->Tick(NowMs());
    impl_->DropOverflowed();
    ENetEvent ev;
    int got = enet_host_service(impl_->host, &ev, timeoutMs);
    bool timed = got > 0 && impl_->config.recordBatchTimes;
    auto batchStart = std::chrono::steady_clock::now();
    // ENet hands over up to 256 datagrams at once; sending every few events keeps the first
    // of them from waiting for the whole batch.
    constexpr int EVENTS_PER_FLUSH = 32;
    int handled = 0;
    while (got > 0) {
        impl_->Handle(ev);
        impl_->DropOverflowed();
        if (++handled % EVENTS_PER_FLUSH == 0) {
            enet_host_flush(impl_->host);
        }
        got = enet_host_check_events(impl_->host, &ev);
    }
    if (got < 0) {
        spdlog::error("relay: socket error while servicing the host");
    }
    int64_t now = NowMs();
    service_->Tick(now);
    impl_->DropOverflowed();
    enet_host_flush(impl_->host);
    constexpr int64_t REAP_INTERVAL_MS = 5;
    if (impl_->lastReapMs < 0 || now - impl_->lastReapMs >= REAP_INTERVAL_MS) {
        impl_->lastReapMs = now;
        impl_->Reap(now);
    }
    impl_->TrimMemory(now);
    if (cluster_ != nullptr) {
        // Hands the rooms over at the directory's pace; the thread does the writing.
        if (lastPublishMs_ < 0 || now - lastPublishMs_ >= impl_->config.clusterRefreshMs / 2) {
            lastPublishMs_ = now;
            cluster_->Publish(service_->LocalRooms());
        }
        ClusterView view;
        if (cluster_->TakeView(&view)) {
            service_->SetCluster(std::move(view));
        }
    }
    // One activity line a minute, when something happened.
    constexpr int64_t REPORT_INTERVAL_MS = 60000;
    if (impl_->lastReportMs < 0) {
        impl_->lastReportMs = now;
    } else if (now - impl_->lastReportMs >= REPORT_INTERVAL_MS) {
        const ServiceStats& st = service_->Stats();
        uint64_t in = st.messagesIn - impl_->lastReport.messagesIn;
        if (in > 0) {
            spdlog::info(
                "relay: {} peers, {} rooms; last minute {} messages in, {} relayed, {} "
                "refused",
                PeerCount(), service_->RoomCount(), in,
                st.messagesRelayed - impl_->lastReport.messagesRelayed,
                st.refusedOwnership - impl_->lastReport.refusedOwnership);
        }
        const TransportStats& t = impl_->transport;
        const TransportStats& last = impl_->lastTransportReport;
        uint64_t dropped = t.handshakesDropped - last.handshakesDropped;
        uint64_t ignored = t.handshakesIgnored - last.handshakesIgnored;
        uint64_t refused = t.refusedPerAddress - last.refusedPerAddress;
        if (dropped + ignored + refused > 0) {
            spdlog::warn(
                "relay: last minute {} unfinished connections dropped, {} connection requests "
                "ignored and {} connections refused from addresses over their share",
                dropped, ignored, refused);
        }
        impl_->lastTransportReport = t;
        impl_->lastReport = st;
        impl_->lastReportMs = now;
    }
    if (timed) {
        constexpr size_t KEPT = 1 << 16;
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - batchStart)
                      .count();
        if (impl_->batchTimes.size() < KEPT) {
            impl_->batchTimes.push_back(static_cast<uint32_t>(us));
        } else {
            impl_->batchTimes[impl_->batchNext++ % KEPT] = static_cast<uint32_t>(us);
        }
    }
}

std::vector<uint32_t> RelayServer::BatchTimesUs() const {
    return impl_->batchTimes;
}

bool RelayServer::Run(const std::atomic<bool>& stop) {
    const uint32_t emptyLimit = impl_->config.exitWhenEmptyMs;
    int64_t emptySince = NowMs();
    bool idle = false;
    while (!stop.load(std::memory_order_relaxed)) {
        Poll(5);
        if (emptyLimit == 0) {
            continue;
        }
        int64_t now = NowMs();
        if (PeerCount() != 0 || service_->RoomCount() != 0) {
            emptySince = now;
        } else if (now - emptySince >= static_cast<int64_t>(emptyLimit)) {
            spdlog::info("relay: empty for {} s, stopping", emptyLimit / 1000.0);
            idle = true;
            break;
        }
    }
    Shutdown();
    return idle;
}

void RelayServer::Shutdown() {
    ENetHost* host = impl_->host;
    if (host == nullptr) {
        return;
    }
    Impl::Scope serving(impl_.get());
    if (cluster_ != nullptr) {
        cluster_->Stop(true);  // out of the directory before the peers are told
    }
    size_t told = 0;
    for (auto& [id, s] : impl_->sessions) {
        if (!s->kicked) {
            s->kicked = true;
            service_->OnPeerLeft(id);
            enet_peer_disconnect(s->peer,
                                 static_cast<uint32_t>(DisconnectCause::DisconnectByServerLogic));
            ++told;
        }
    }
    // Give the peers a moment to acknowledge, so they learn the cause instead of timing out.
    int64_t deadline = NowMs() + 300;
    while (!impl_->sessions.empty() && NowMs() < deadline) {
        ENetEvent ev;
        if (enet_host_service(host, &ev, 10) > 0) {
            impl_->Handle(ev);
        }
    }
    enet_host_flush(host);
    enet_host_destroy(host);
    impl_->host = nullptr;
    impl_->ClearSessions();
    spdlog::info("relay: shut down ({} peers told)", told);
}

void RelayServer::Abort() {
    if (cluster_ != nullptr) {
        cluster_->Stop(false);  // the entry expires, as after a crash
    }
    if (impl_->host != nullptr) {
        enet_host_destroy(impl_->host);
        impl_->host = nullptr;
        impl_->ClearSessions();
    }
}

const TransportStats& RelayServer::Transport() const {
    return impl_->transport;
}

size_t RelayServer::PeerCount() const {
    size_t n = 0;
    for (const auto& [id, s] : impl_->sessions) {
        n += s->kicked ? 0 : 1;
    }
    return n;
}

}  // namespace hf::relay
