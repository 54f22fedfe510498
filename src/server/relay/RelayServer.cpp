#include "server/relay/RelayServer.h"

#include <chrono>
#include <mutex>
#include <unordered_map>

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include "protocol/Limits.h"
#include "protocol/Messages.h"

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

std::string AddressText(const ENetAddress& a) {
    char ip[64] = "?";
    enet_address_get_host_ip(&a, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(a.port);
}

}  // namespace

struct RelayServer::Impl final : Outbox {
    struct Session {
        PeerId id = 0;
        ENetPeer* peer = nullptr;
        bool kicked = false;  // removed from the service; waiting for the disconnect to finish
        TokenBucket messages;
        TokenBucket states;
        TokenBucket bytes;
    };

    ServerConfig config;
    ENetHost* host = nullptr;
    RoomService* service = nullptr;
    PeerId nextId = 1;
    std::unordered_map<PeerId, std::unique_ptr<Session>> sessions;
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

    void Send(const PeerId* peers, size_t count, Channel ch,
              const std::vector<uint8_t>& bytes) override {
        uint32_t flags = ch == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
        if (packet == nullptr) {
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            auto it = sessions.find(peers[i]);
            if (it != sessions.end() && !it->second->kicked) {
                enet_peer_send(it->second->peer, static_cast<uint8_t>(ch), packet);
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
        enet_peer_disconnect(s.peer, static_cast<uint32_t>(cause));
        spdlog::info("relay: peer {} disconnected by the server: {}", id, CauseName(cause));
    }

    void OnConnect(ENetPeer* peer, uint32_t token) {
        peer->data = nullptr;
        std::string address = AddressText(peer->address);
        uint16_t app = static_cast<uint16_t>(token >> 16);
        uint16_t version = static_cast<uint16_t>(token & 0xFFFF);
        if (app != APPLICATION_ID) {
            spdlog::warn("relay: refused {}: unknown application id {:#06x}", address, app);
            enet_peer_disconnect(peer,
                                 static_cast<uint32_t>(DisconnectCause::InvalidAuthentication));
            return;
        }
        if (version != PROTOCOL_VERSION) {
            spdlog::warn("relay: refused {}: protocol version {} (server speaks {})", address,
                         version, PROTOCOL_VERSION);
            enet_peer_disconnect(peer, static_cast<uint32_t>(DisconnectCause::ExceptionOnConnect));
            return;
        }
        size_t admitted = 0;
        for (const auto& [id, s] : sessions) {
            admitted += s->kicked ? 0 : 1;
        }
        if (admitted >= config.maxPeers) {
            spdlog::warn("relay: refused {}: server full ({} peers)", address, config.maxPeers);
            enet_peer_disconnect(peer, static_cast<uint32_t>(DisconnectCause::MaxCcuReached));
            return;
        }
        auto s = std::make_unique<Session>();
        s->id = nextId++;
        s->peer = peer;
        const RateLimits& r = config.rates;
        s->messages = TokenBucket(r.messagesPerSecond, r.messagesBurst);
        s->states = TokenBucket(r.statesPerSecond, r.statesBurst);
        s->bytes = TokenBucket(r.bytesPerSecond, r.bytesBurst);
        peer->data = s.get();
        enet_peer_timeout(peer, 0, config.peerTimeoutMs / 2, config.peerTimeoutMs);
        PeerId id = s->id;
        sessions[id] = std::move(s);
        spdlog::info("relay: peer {} connected from {}", id, address);
        service->OnPeerConnected(id, address);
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
            service->OnPeerLeft(id);
            if (data == static_cast<uint32_t>(DisconnectCause::DisconnectByClientLogic)) {
                spdlog::info("relay: peer {} disconnected", id);
            } else {
                spdlog::info("relay: peer {} timed out", id);
            }
        }
        sessions.erase(id);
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

RelayServer::RelayServer(ServerConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {
    service_ = std::make_unique<RoomService>(impl_->config.region, impl_->config.limits, *impl_);
    impl_->service = service_.get();
}

RelayServer::~RelayServer() {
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
    size_t slots = std::min(ENET_PEER_LIMIT, c.maxPeers + REFUSAL_SLOTS);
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
    ENetAddress bound{};
    enet_socket_get_address(impl_->host->socket, &bound);
    port_ = bound.port;
    spdlog::info("relay: region '{}' listening on {}:{} (at most {} peers)", c.region,
                 c.bindAddress, port_, c.maxPeers);
    return true;
}

void RelayServer::Poll(uint32_t timeoutMs) {
    if (impl_->host == nullptr) {
        return;
    }
    service_->Tick(NowMs());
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
    enet_host_flush(impl_->host);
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

void RelayServer::Run(const std::atomic<bool>& stop) {
    while (!stop.load(std::memory_order_relaxed)) {
        Poll(5);
    }
    Shutdown();
}

void RelayServer::Shutdown() {
    ENetHost* host = impl_->host;
    if (host == nullptr) {
        return;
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
    impl_->sessions.clear();
    spdlog::info("relay: shut down ({} peers told)", told);
}

void RelayServer::Abort() {
    if (impl_->host != nullptr) {
        enet_host_destroy(impl_->host);
        impl_->host = nullptr;
        impl_->sessions.clear();
    }
}

size_t RelayServer::PeerCount() const {
    size_t n = 0;
    for (const auto& [id, s] : impl_->sessions) {
        n += s->kicked ? 0 : 1;
    }
    return n;
}

}  // namespace hf::relay
