/*
 * Runs a client's session with a room server over ENet, and also sessions without one: offline, or
 * replayed from messages given to Feed. Service drives it all: it pumps the transport, advances a
 * rejoin, hands queued messages to Deliver and sends the states of the client's own objects.
 * Decoded messages and connection changes wait in inbox_, so they are delivered in order from
 * Service and not in the middle of transport work. state_ decides which calls are accepted and how
 * a lost connection is read. Redirects and rejoins replace the connection underneath while the
 * session goes on.
 */
#include "engine/net/NetClient.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include "engine/core/Assets.h"

namespace hf::net {

using namespace hf::protocol;

namespace {

// A steady clock, so changing the system time cannot fake or hide a stall. Stall detection uses it
// even when settings_.clock supplies another time.
int64_t RealMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void InitEnetOnce() {
    // ENet is initialised per process, not per client, so all clients share this flag and the
    // first connect does the work.
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() != 0) {
            spdlog::error("NET: ENet failed to initialise");
        }
    });
}

std::string DefaultRegionsFile() {
    return Assets::Resolve("regions.json").string();
}

}  // namespace

NetClient::NetClient(ClientSettings settings) : settings_(std::move(settings)) {
    // At least 1, because SendStates divides by it.
    sendRate_ = std::max(1, settings_.sendRate);
    if (!settings_.clock) {
        settings_.clock = [] { return static_cast<double>(RealMs()) / 1000.0; };
    }
}

NetClient::~NetClient() {
    // The notice goes out at once without waiting for an answer. It has to come before the host is
    // destroyed, since the host owns the peer.
    if (peer_ != nullptr) {
        enet_peer_disconnect_now(peer_,
                                 static_cast<uint32_t>(DisconnectCause::DisconnectByClientLogic));
    }
    if (host_ != nullptr) {
        enet_host_destroy(host_);
    }
}

double NetClient::Now() const {
    return settings_.clock();
}

// Null and repeated targets are ignored. The pointer is not owned, so a target must be removed
// before it is destroyed.
void NetClient::AddCallbackTarget(INetCallbacks* target) {
    if (target != nullptr &&
        std::find(targets_.begin(), targets_.end(), target) == targets_.end()) {
        targets_.push_back(target);
    }
}

void NetClient::RemoveCallbackTarget(INetCallbacks* target) {
    targets_.erase(std::remove(targets_.begin(), targets_.end(), target), targets_.end());
}

// Offline there is no handshake to wait for, so any state but Disconnected is ready. Online,
// Joining and Rejoining count as ready too, although Send still returns false while the peer is
// not connected.
bool NetClient::IsConnectedAndReady() const {
    return offline_
               ? state_ != ClientState::Disconnected
               : state_ != ClientState::Disconnected && state_ != ClientState::Connecting &&
                     state_ != ClientState::Authenticating && state_ != ClientState::Disconnecting;
}

const Player* NetClient::FindPlayer(int32_t actor) const {
    if (!InRoom()) {
        return nullptr;
    }
    auto it = room_.players.find(actor);
    // Points into room_.players, so the result must not be kept across a change of the room.
    return it == room_.players.end() ? nullptr : &it->second;
}

const Player* NetClient::LocalPlayer() const {
    return FindPlayer(localActor_);
}

bool NetClient::IsMasterClient() const {
    return InRoom() && (offline_ || room_.masterClientId == localActor_);
}

bool NetClient::IsMine(uint32_t viewId) const {
    auto it = objects_.find(viewId);
    if (it == objects_.end()) {
        return false;
    }
    if (offline_) {
        return true;
    }
    // Owner 0 means the object follows the master client: it is mine while this client is master
    // and changes hands with that role. Any other owner must equal localActor_.
    return it->second.ownerActor == 0 ? room_.masterClientId == localActor_
                                      : it->second.ownerActor == localActor_;
}

const NetObject* NetClient::FindObject(uint32_t viewId) const {
    auto it = objects_.find(viewId);
    return it == objects_.end() ? nullptr : &it->second;
}

// True means only that ENet has queued the message. False means that nothing was queued, and no
// retry follows.
bool NetClient::Send(const Message& m) {
    if (offline_ || peer_ == nullptr || peer_->state != ENET_PEER_STATE_CONNECTED) {
        return false;
    }
    if (!Encode(m, scratch_)) {
        spdlog::warn("NET: {} is over the service's limits and was not sent",
                     MessageName(TypeOfMessage(m)));
        return false;
    }
    Channel ch = ChannelOf(m);
    uint32_t flags = ch == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
    // ENet copies the bytes here, so scratch_ is free for the next message.
    ENetPacket* packet = enet_packet_create(scratch_.data(), scratch_.size(), flags);
    if (packet == nullptr || enet_peer_send(peer_, static_cast<uint8_t>(ch), packet) != 0) {
        // ENet takes over the packet only when the send succeeds. After a failure it is still ours
        // and would leak.
        if (packet != nullptr) {
            enet_packet_destroy(packet);
        }
        return false;
    }
    return true;
}

void NetClient::SetOfflineMode(bool offline) {
    if (replaying_) {
        // The recorded room is left without a callback, as a switch of modes leaves any room.
        replaying_ = false;
        inbox_.clear();
        ResetSession();
    }
    if (offline == offline_) {
        return;
    }
    // This step runs while offline_ is still false. The old messages are cleared first and
    // TransportDown is queued after that, or the clear would drop the notice too.
    if (offline && state_ != ClientState::Disconnected) {
        // An online session ends before the offline one starts.
        if (peer_ != nullptr) {
            enet_peer_disconnect_now(
                peer_, static_cast<uint32_t>(DisconnectCause::DisconnectByClientLogic));
            peer_ = nullptr;
        }
        inbox_.clear();
        ResetSession();
        inbox_.emplace_back(TransportDown{DisconnectCause::DisconnectByClientLogic});
    }
    // Messages left from the offline session are discarded, so they cannot reach the online one.
    if (!offline) {
        inbox_.clear();
        ResetSession();
    }
    offline_ = offline;
    offlineMasterReported_ = false;
}

void NetClient::BeginReplay() {
    if (peer_ != nullptr) {
        enet_peer_disconnect_now(peer_,
                                 static_cast<uint32_t>(DisconnectCause::DisconnectByClientLogic));
        peer_ = nullptr;
    }
    // With peer_ null and the inbox empty, nothing of a live session can mix with the recorded
    // messages.
    inbox_.clear();
    ResetSession();
    offline_ = false;
    offlineMasterReported_ = false;
    replaying_ = true;
    state_ = ClientState::Joining;
}

void NetClient::Feed(Message m) {
    if (!replaying_) {
        return;
    }
    if (std::holds_alternative<RoomCreated>(m) || std::holds_alternative<RoomLeft>(m)) {
        return;  // the onlooker created nothing, and stays to look when the recording ends
    }
    if (auto* joined = std::get_if<RoomJoined>(&m)) {
        // The recorded actor number is replaced, so the onlooker does not pose as the player who
        // made the recording.
        joined->localActor = 0;
    }
    inbox_.emplace_back(std::move(m));
}

const RegionEntry* NetClient::FindRegion(const std::string& code) {
    // The table is loaded on first use and kept, even when loading gave a warning, so a later
    // change to the file is not picked up by this client.
    if (!regionsLoaded_) {
        std::string warning;
        std::string path =
            settings_.regionsFile.empty() ? DefaultRegionsFile() : settings_.regionsFile;
        regions_ = RegionTable::LoadOrDefault(path, &warning);
        if (!warning.empty()) {
            spdlog::warn("NET: {}", warning);
        }
        regionsLoaded_ = true;
    }
    return regions_.Find(code);
}

bool NetClient::ConnectToRegion(const std::string& code) {
    if (offline_ || state_ != ClientState::Disconnected) {
        return false;
    }
    const RegionEntry* entry = FindRegion(code);
    if (entry == nullptr) {
        spdlog::warn("NET: unknown region '{}'", code);
        // An unknown region still returns true: the request was accepted and its failure arrives
        // through the inbox, like that of any other connect. Disconnecting keeps a second connect
        // from starting before then.
        state_ = ClientState::Disconnecting;
        inbox_.emplace_back(TransportDown{DisconnectCause::InvalidRegion});
        return true;
    }
    bool ok = ConnectToAddress(entry->host, entry->port, entry->embedded);
    // Set after the call, because ConnectToAddress writes "local" into it.
    connectRegion_ = entry->code;
    return ok;
}

bool NetClient::ConnectToAddress(const std::string& host, uint16_t port, bool embeddable) {
    if (offline_ || state_ != ClientState::Disconnected) {
        return false;
    }
    hostAddress_ = host;
    port_ = port;
    connectRegion_ = "local";
    // A region counts as embeddable only when the settings also supply a function that can start
    // the server.
    embeddable_ = embeddable && static_cast<bool>(settings_.startLocalServer);
    triedEmbedded_ = false;
    disconnectRequested_ = false;
    refusedAtConnect_ = false;
    // A connect that cannot even start is reported through the inbox. False is kept for calls made
    // offline or while a session exists.
    if (!StartConnect()) {
        state_ = ClientState::Disconnecting;
        inbox_.emplace_back(TransportDown{DisconnectCause::ExceptionOnConnect});
    }
    return true;
}

bool NetClient::StartConnect() {
    InitEnetOnce();
    if (host_ == nullptr) {
        // No address means a host that only connects outwards. It has a single peer slot, so an
        // old connection must be released before a new one can start. Later tries reuse the host.
        host_ = enet_host_create(nullptr, 1, CHANNEL_COUNT, 0, 0);
        if (host_ == nullptr) {
            spdlog::error("NET: cannot open a UDP socket");
            return false;
        }
        // The server never sends more than this; ENet's 32 MiB defaults are far too generous.
        host_->maximumPacketSize = MAX_SERVER_MESSAGE_BYTES;
        host_->maximumWaitingData = 4 * MAX_SERVER_MESSAGE_BYTES;
    }
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, hostAddress_.c_str()) != 0 &&
        enet_address_set_host(&address, hostAddress_.c_str()) != 0) {
        spdlog::warn("NET: cannot resolve '{}'", hostAddress_);
        return false;
    }
    address.port = port_;
    uint16_t version = settings_.protocolVersion;
    // Tells the next server, within the connect token, that the client was sent there. Protocol
    // versions below the threshold go without the flag.
    if (redirecting_ && version >= REDIRECT_PROTOCOL_VERSION) {
        version |= REDIRECTED_CONNECT_FLAG;
    }
    uint32_t token = ConnectToken(settings_.applicationId, version);
    // This only begins the handshake. Its outcome arrives later in PumpTransport as a connect or
    // disconnect event.
    peer_ = enet_host_connect(host_, &address, CHANNEL_COUNT, token);
    if (peer_ == nullptr) {
        return false;
    }
    uint32_t limit =
        embeddable_ && !triedEmbedded_ ? settings_.localProbeTimeoutMs : settings_.connectTimeoutMs;
    // The 0 keeps ENet's default retry limit. With a limit of 4000, ENet may give up from 2000 ms
    // on when resends keep failing, and does so once 4000 ms have passed. The first try at an
    // embeddable region has its own limit, because silence there leads to starting a server.
    enet_peer_timeout(peer_, 0, limit / 2, limit);
    // Rejoining must survive, since the connect and disconnect handlers tell a try to come back by
    // it.
    if (state_ != ClientState::Rejoining) {
        state_ = ClientState::Connecting;
    }
    return true;
}

void NetClient::Disconnect() {
    // Neither mode has a connection to close, so the end of the session is queued directly, and
    // only if there was a session.
    if (offline_ || replaying_) {
        replaying_ = false;
        if (state_ != ClientState::Disconnected) {
            ResetSession();
            state_ = ClientState::Disconnecting;
            inbox_.emplace_back(TransportDown{DisconnectCause::DisconnectByClientLogic});
        }
        return;
    }
    if (state_ == ClientState::Rejoining && peer_ == nullptr) {
        // Waiting for the next try to come back: there is no connection to close.
        state_ = ClientState::Disconnecting;
        inbox_.emplace_back(TransportDown{DisconnectCause::DisconnectByClientLogic});
        return;
    }
    if (peer_ == nullptr || state_ == ClientState::Disconnected ||
        state_ == ClientState::Disconnecting) {
        return;
    }
    // Remembered so that the disconnect event, which comes in a later pump, is put down to this
    // request whatever code it carries.
    disconnectRequested_ = true;
    state_ = ClientState::Disconnecting;
    enet_peer_disconnect(peer_, static_cast<uint32_t>(DisconnectCause::DisconnectByClientLogic));
    if (peer_->state == ENET_PEER_STATE_DISCONNECTED) {
        // A handshake still running is dropped at once and reports no event of its own.
        peer_ = nullptr;
        inbox_.emplace_back(TransportDown{DisconnectCause::DisconnectByClientLogic});
    }
}

void NetClient::PumpTransport() {
    if (host_ == nullptr) {
        return;
    }
    ENetEvent ev;
    // A timeout of 0 keeps the call from blocking the frame. The loop then drains the events
    // already received with enet_host_check_events.
    int got = enet_host_service(host_, &ev, 0);
    while (got > 0) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT:
                if (ev.peer == peer_) {
                    // The connect limits end here, and the timeout of a running session takes
                    // over.
                    enet_peer_timeout(peer_, 0, settings_.timeoutMs / 2, settings_.timeoutMs);
                    if (state_ == ClientState::Rejoining) {
                        // Straight back into the room; the game sees no new connection.
                        Send(SetNickname{nickName_});
                        Send(RejoinRoom{ticket_.room, ticket_.actor, ticket_.claimKey});
                        break;
                    }
                    if (redirecting_) {
                        state_ = ClientState::Joining;  // the game sees one join going on
                    } else {
                        state_ = ClientState::Authenticating;
                        inbox_.emplace_back(TransportUp{});
                    }
                    // Sent on each new connection, because a name set earlier could not be sent
                    // without one.
                    Send(SetNickname{nickName_});
                }
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                if (ev.peer == peer_) {
                    Message m;
                    DecodeError e =
                        Decode(ev.packet->data, ev.packet->dataLength, Direction::ToClient, m);
                    // Handled at once and kept out of the inbox, since it swaps the connection
                    // that the following events belong to.
                    if (e == DecodeError::Ok && std::holds_alternative<RoomRedirect>(m)) {
                        FollowRedirect(std::get<RoomRedirect>(m));
                    } else if (e == DecodeError::Ok && redirecting_ &&
                               std::holds_alternative<Welcome>(m)) {
                        // Welcomed by the relay that holds the room: ask again there.
                        redirecting_ = false;
                        // The new server knows nothing of the pending operation, so the stored
                        // requests are repeated in their order. Its Welcome is not queued.
                        for (const auto& request : roomRequest_) {
                            Send(request);
                        }
                    } else if (e == DecodeError::Ok) {
                        inbox_.emplace_back(std::move(m));
                    } else {
                        spdlog::warn("NET: dropped a malformed message from the server ({})",
                                     DecodeErrorName(e));
                    }
                }
                // A received packet belongs to the receiver, so it is freed even when it was
                // malformed or came from another peer.
                enet_packet_destroy(ev.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT:
                if (ev.peer == peer_) {
                    OnTransportDisconnect(ev.data);
                }
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
        if (host_ == nullptr) {
            return;
        }
        got = enet_host_check_events(host_, &ev);
    }
}

void NetClient::FollowRedirect(const RoomRedirect& r) {
    // A few hops at most: relays that keep sending the client on disagree about their loads.
    constexpr int MAX_REDIRECTS = 3;
    // Splits at the last colon: "host:7777" gives port 7777. Without a colon, or with text after
    // it, the port is 0 and the check below refuses it.
    size_t colon = r.address.rfind(':');
    long port =
        colon == std::string::npos ? 0 : std::strtol(r.address.c_str() + colon + 1, nullptr, 10);
    auto op = static_cast<Operation>(r.operation);
    // Redirects are followed only while a join is pending and its requests are known. Three moves
    // are allowed and a fourth is refused. A refusal while Joining becomes an OperationFailed, so
    // the caller gets an answer, and the present connection stays open.
    if (state_ != ClientState::Joining || roomRequest_.empty() || redirects_ >= MAX_REDIRECTS ||
        port <= 0 || port > 65535) {
        spdlog::warn("NET: not following the server to {} for room '{}'", r.address, r.room);
        if (state_ == ClientState::Joining) {
            inbox_.emplace_back(
                OperationFailed{r.operation, static_cast<int16_t>(FailureCode::RoomNotFound),
                                "Room '" + r.room + "' could not be reached on another server"});
        }
        return;
    }
    ++redirects_;
    spdlog::info("NET: room '{}' is on {}: moving there to {}", r.room, r.address,
                 op == Operation::CreateRoom ? "create it" : "join it");
    // Frees the host's only peer slot, without which StartConnect could not open the next
    // connection.
    if (peer_ != nullptr) {
        enet_peer_disconnect_now(peer_,
                                 static_cast<uint32_t>(DisconnectCause::DisconnectByClientLogic));
        peer_ = nullptr;
    }
    hostAddress_ = r.address.substr(0, colon);
    port_ = static_cast<uint16_t>(port);
    // Silence from the new address must not lead to starting a local server in its place.
    embeddable_ = false;
    // Must be set before StartConnect, which reads it to build the token.
    redirecting_ = true;
    if (!StartConnect()) {
        redirecting_ = false;
        state_ = ClientState::Disconnecting;
        inbox_.emplace_back(TransportDown{DisconnectCause::ExceptionOnConnect});
        return;
    }
    // StartConnect left Connecting here. From now on only redirecting_ shows that this server has
    // not welcomed the client yet.
    state_ = ClientState::Joining;
}

// Sorts out why a connection ended. `data` is the code sent by the other side, or 0 when it simply
// went silent.
void NetClient::OnTransportDisconnect(uint32_t data) {
    if (state_ == ClientState::Rejoining) {
        // A try to come back failed: silence waits for the next try, a refusal ends them.
        peer_ = nullptr;
        if (data != 0) {
            lostCause_ = CauseFromWire(data);
            GiveUpRejoin();
        }
        return;
    }
    // Read before the flag is cleared: during a redirect state_ is Joining, so state_ alone would
    // miss that the new server never answered.
    bool neverWelcomed = state_ == ClientState::Connecting || redirecting_;
    redirecting_ = false;
    peer_ = nullptr;
    DisconnectCause cause;
    // The order matters: the client's own request wins over any code received, and a code wins
    // over guessing from silence.
    if (disconnectRequested_) {
        cause = DisconnectCause::DisconnectByClientLogic;
    } else if (data != 0) {
        cause = CauseFromWire(data);
        refusedAtConnect_ = neverWelcomed || state_ == ClientState::Authenticating;
    } else if (neverWelcomed) {
        if (embeddable_ && !triedEmbedded_) {
            // Nothing answers on this embeddable region: start the server here and retry.
            triedEmbedded_ = true;
            std::string error;
            embeddedServer_ =
                settings_.startLocalServer(hostAddress_, port_, connectRegion_, &error);
            if (embeddedServer_ == nullptr) {
                spdlog::warn("NET: could not start the local server: {}", error);
            } else {
                spdlog::info("NET: started the local relay on {}:{}", hostAddress_, port_);
            }
            // The retry is made whether or not the server started. With triedEmbedded_ set it gets
            // connectTimeoutMs, and a second silence ends in ExceptionOnConnect.
            if (StartConnect()) {
                return;
            }
        }
        cause = DisconnectCause::ExceptionOnConnect;
    } else {
        // Silence. If this client itself stopped servicing the connection for more than half
        // the timeout shortly before, the fault is on this side.
        bool stalled = lastStallRealMs_ >= 0 &&
                       RealMs() - lastStallRealMs_ <
                           std::max<int64_t>(3 * static_cast<int64_t>(settings_.timeoutMs), 5000);
        // The stall must lie within three timeouts, but at least 5 seconds. A timeoutMs of 10000
        // looks back 30 s, while 1000 would give 3 s and is raised to 5.
        cause = stalled ? DisconnectCause::ClientTimeout : DisconnectCause::ServerTimeout;
        // Only a client that was in a room tries to come back. If StartRejoining takes over, no
        // TransportDown is queued.
        if (state_ == ClientState::InRoom && StartRejoining(cause)) {
            return;
        }
    }
    state_ = ClientState::Disconnecting;
    inbox_.emplace_back(TransportDown{cause});
}

void NetClient::Service() {
    if (inService_) {
        return;  // called again from inside a callback
    }
    inService_ = true;
    int64_t real = RealMs();
    // With a timeoutMs of 10000, a gap of more than 5000 ms between two calls counts as a stall.
    // It is noted before PumpTransport, which may report the resulting timeout in this same call.
    // A negative last time means there was no earlier call.
    if (lastServiceRealMs_ >= 0 && real - lastServiceRealMs_ > settings_.timeoutMs / 2) {
        lastStallRealMs_ = real;
    }
    lastServiceRealMs_ = real;

    PumpTransport();
    ServiceRejoin();
    // queueRunning_ is read again before each message, so a delivery that pauses the queue leaves
    // the rest waiting in order.
    while (queueRunning_ && !inbox_.empty()) {
        // Taken out before delivery, because what runs there may clear inbox_, as SetOfflineMode
        // does, and a reference into it would dangle.
        Inbound in = std::move(inbox_.front());
        inbox_.pop_front();
        Deliver(in);
    }
    SendStates();
    if (host_ != nullptr) {
        // Sends what this call queued now rather than at the next service.
        enet_host_flush(host_);
    }
    inService_ = false;
}

// Cuts the connection as a network failure would: the reset tells the server nothing, and the 0
// makes the loss count as silence. host_ is already null when the handler runs, so a retry from
// there opens a new socket.
void NetClient::DropConnection() {
    if (offline_ || host_ == nullptr) {
        return;
    }
    bool connected = peer_ != nullptr;
    if (connected) {
        enet_peer_reset(peer_);
    }
    enet_host_destroy(host_);
    host_ = nullptr;
    if (connected) {
        OnTransportDisconnect(0);
    }
}

void NetClient::SetSendRate(int perSecond) {
    sendRate_ = std::clamp(perSecond, 1, 100);
}

// An empty function removes the observer of that view.
void NetClient::SetStateObserver(uint32_t viewId, std::function<void(StateStream&)> observer) {
    if (observer) {
        observers_[viewId] = std::move(observer);
    } else {
        observers_.erase(viewId);
    }
}

void NetClient::SendStates() {
    // Offline there is no server to send to, so the work is done only when messageTap wants the
    // states.
    if ((offline_ && !messageTap) || replaying_ || state_ != ClientState::InRoom ||
        observers_.empty()) {
        return;
    }
    double now = Now();
    if (now < nextStateSend_) {
        return;
    }
    // At 10 sends a second the interval is 0.1 s. Due at 5.00 and called at 5.03, the next send is
    // at 5.10, so small delays do not add up. Called at 5.25, it moves to 5.35 and the missed
    // sends are skipped.
    double interval = 1.0 / sendRate_;
    // Keep a steady rhythm, but never try to catch up on missed sends.
    nextStateSend_ = now - nextStateSend_ > interval ? now + interval : nextStateSend_ + interval;
    // An observer must not add or remove observers, as this loop is walking them.
    for (auto& [viewId, observer] : observers_) {
        if (!IsMine(viewId)) {
            continue;
        }
        StateStream stream = StateStream::ForWriting();
        observer(stream);
        // An observer that wrote nothing skips the send before the sequence number advances, so
        // numbers are used up only by real states.
        if (stream.Values().empty()) {
            continue;
        }
        // The number has 16 bits and wraps: 0 follows 65535.
        uint16_t seq = ++sentSequence_[viewId];
        if (messageTap) {
            messageTap(Message{StateEvent{localActor_, viewId, seq, stream.Values()}});
        }
        if (!offline_) {
            Send(protocol::State{viewId, seq, stream.TakeValues()});
        }
    }
}

void NetClient::SetNickName(const std::string& name) {
    // Kept even when the send below fails for want of a connection, because PumpTransport sends it
    // once one is up.
    nickName_ = name;
    if (InRoom()) {
        room_.players[localActor_].nickName = name;
    }
    if (!offline_) {
        Send(SetNickname{name});
    }
}

}  // namespace hf::net
