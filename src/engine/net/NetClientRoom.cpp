// Room operations of NetClient and the delivery of what the server (or the offline room)
// reports, in order, to the callback targets.

#include <algorithm>

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include "engine/net/NetClient.h"

namespace hf::net {

using namespace hf::protocol;

namespace {

// Compares 16-bit sequence numbers across their wrap-around: a is newer when it lies less than
// half the number range ahead of b. For a = 2 and b = 65535 the difference wraps to 3, so 2 counts
// as newer; the other way round it is 65533, which does not. Equal numbers are not newer, so a
// repeated update is dropped as well.
bool SequenceNewer(uint16_t a, uint16_t b) {
    return a != b && static_cast<uint16_t>(a - b) < 0x8000;
}

// Derives the local and master flags by comparing actor numbers, so the caller has to pass the
// values that hold after the message being applied. The inactive flag is not set from the record;
// PlayerInactive messages set it afterwards.
Player ToPlayer(const PlayerRecord& r, int32_t local, int32_t master) {
    return Player{r.actor, r.nickname, r.properties, r.actor == local, r.actor == master};
}

}  // namespace

// Walks a copy of the target list, because a callback that adds or removes a target would
// invalidate iterators into targets_. Each target is looked up in the live list just before its
// call, so one removed by an earlier callback is skipped, and one added meanwhile first hears the
// next notification.
template <class F>
void NetClient::Notify(F&& f) {
    // A target may remove itself (or another) from inside its callback.
    std::vector<INetCallbacks*> copy = targets_;
    for (INetCallbacks* t : copy) {
        if (std::find(targets_.begin(), targets_.end(), t) != targets_.end()) {
            f(*t);
        }
    }
}

// Drops what belongs to a room or connection but keeps what outlives them: the nickname, the local
// player's properties, the request id counter and the region. It leaves the state at Disconnected,
// so a caller that still has its connection must set the state afterwards, as the RoomLeft branch
// of Apply does. Clearing the ticket makes StartRejoining refuse until another RejoinKey arrives.
void NetClient::ResetSession() {
    state_ = ClientState::Disconnected;
    inLobby_ = false;
    createdPending_ = false;
    roomRequest_.clear();
    redirecting_ = false;
    redirects_ = 0;
    room_ = Room{};
    localActor_ = 0;
    scene_.clear();
    objects_.clear();
    observers_.clear();
    sentSequence_.clear();
    receivedSequence_.clear();
    ticket_ = RejoinTicket{};
    lostCause_ = DisconnectCause::None;
    resyncing_ = false;
    unconfirmed_.clear();
    playersBefore_.clear();
}

bool NetClient::JoinLobby() {
    // inLobby_ changes when LobbyJoined or LobbyLeft is applied, not when the request is sent.
    if (offline_ || state_ != ClientState::ConnectedToMaster || inLobby_) {
        return false;
    }
    return Send(protocol::JoinLobby{});
}

bool NetClient::LeaveLobby() {
    if (offline_ || !inLobby_) {
        return false;
    }
    return Send(protocol::LeaveLobby{});
}

bool NetClient::CreateRoom(const std::string& name, const RoomOptions& options) {
    if (offline_) {
        // Joining is refused too, since the answer to the first call may still wait in the queue.
        if (state_ == ClientState::InRoom || state_ == ClientState::Joining) {
            return false;
        }
        OfflineEnterRoom(name.empty() ? "offline room" : name, &options);
        return true;
    }
    if (state_ != ClientState::ConnectedToMaster) {
        return false;
    }
    protocol::CreateRoom m;
    m.name = name;
    m.maxPlayers = options.maxPlayers;
    m.visible = options.isVisible;
    m.open = options.isOpen;
    m.emptyRoomTtlMs = options.emptyRoomTtlMs;
    m.properties = options.customRoomProperties;
    m.lobbyKeys = options.customRoomPropertiesForLobby;
    m.playerProperties = localProperties_;
    if (!Send(m)) {
        return false;
    }
    // Kept after a successful send so that the same request can be repeated on another relay. The
    // message is moved from here on, so this has to stay behind Send.
    roomRequest_.assign(1, Message{std::move(m)});
    if (settings_.protocolVersion >= REJOIN_PROTOCOL_VERSION) {
        // Applies to the room just created (its creator is its master).
        SetPlayerTtl ttl{options.playerTtlMs};
        Send(ttl);
        // Stored behind the CreateRoom, because the time to live applies to the room that request
        // creates and a repeat has to keep this order.
        roomRequest_.emplace_back(ttl);
    }
    // The count of followed redirects belongs to one request, so each new create or join starts
    // again at zero.
    redirects_ = 0;
    state_ = ClientState::Joining;
    return true;
}

bool NetClient::JoinRoom(const std::string& name) {
    if (offline_) {
        if (state_ == ClientState::InRoom || state_ == ClientState::Joining) {
            return false;
        }
        // Without options no RoomCreated is queued: an offline join succeeds for whatever name is
        // given and reports OnJoinedRoom without OnCreatedRoom.
        OfflineEnterRoom(name, nullptr);
        return true;
    }
    if (state_ != ClientState::ConnectedToMaster) {
        return false;
    }
    protocol::JoinRoom m{name, localProperties_};
    if (!Send(m)) {
        return false;
    }
    roomRequest_.assign(1, Message{std::move(m)});
    redirects_ = 0;
    state_ = ClientState::Joining;
    return true;
}

bool NetClient::LeaveRoom() {
    // Tests the state itself rather than InRoom(), which is also true while Rejoining; a client
    // that is coming back cannot leave this way.
    if (state_ != ClientState::InRoom) {
        return false;
    }
    if (offline_ || replaying_) {
        // The room is torn down when the queued RoomLeft is applied. Messages queued ahead of it
        // are still taken in order, but InRoom() is already false, so the branches that check it
        // ignore them.
        state_ = ClientState::Leaving;
        Queue(RoomLeft{});
        return true;
    }
    if (!Send(protocol::LeaveRoom{})) {
        return false;
    }
    state_ = ClientState::Leaving;
    return true;
}

// ---- coming back after a drop -----------------------------------------------------------

bool NetClient::StartRejoining(DisconnectCause cause) {
    // Coming back needs a ticket from a RejoinKey (actor 0 means there is none), a room that keeps
    // the place for some time, and a protocol version that knows rejoining. On false nothing has
    // been changed, and the caller has to end the session itself.
    if (offline_ || ticket_.actor == 0 || ticket_.ttlMs == 0 ||
        settings_.protocolVersion < REJOIN_PROTOCOL_VERSION) {
        return false;
    }
    state_ = ClientState::Rejoining;
    lostCause_ = cause;
    double now = Now();
    // The ticket holds milliseconds while Now() counts seconds: a ttlMs of 30000 puts the deadline
    // 30 s from here.
    rejoinDeadline_ = now + ticket_.ttlMs / 1000.0;
    rejoinDelay_ = settings_.rejoinFirstDelayS;
    // Without autoRejoin the next try is parked at the deadline. ServiceRejoin checks the deadline
    // first and gives up there, so no try starts unless Rejoin() moves the time forward.
    nextRejoinTry_ = settings_.autoRejoin ? now : rejoinDeadline_;
    spdlog::info("NET: the connection to room '{}' was lost ({}); coming back for {} s",
                 ticket_.room, CauseName(cause), ticket_.ttlMs / 1000.0);
    // Goes through the inbox so that OnConnectionLost comes after the messages received before the
    // drop. The state is already Rejoining while those are delivered.
    inbox_.emplace_back(ConnectionLost{cause});
    return true;
}

// Makes no connection itself: it marks a try as due now and resets the back-off, and ServiceRejoin
// starts it. With a try already under way nothing changes and the result is still true.
bool NetClient::Rejoin() {
    if (state_ != ClientState::Rejoining) {
        return false;
    }
    if (peer_ == nullptr) {
        nextRejoinTry_ = Now();
        rejoinDelay_ = settings_.rejoinFirstDelayS;
    }
    return true;
}

double NetClient::RejoinSecondsLeft() const {
    return Rejoining() ? std::max(0.0, rejoinDeadline_ - Now()) : 0.0;
}

// Runs one step of the return: give up past the deadline, wait while a try is open or not yet due,
// otherwise start the next try. The deadline has to be tested before the waiting conditions, or a
// try stuck in connecting would hold off the end.
void NetClient::ServiceRejoin() {
    if (state_ != ClientState::Rejoining) {
        return;
    }
    double now = Now();
    // A try that reached the server waits for its answer; one still connecting is dropped.
    bool asked = peer_ != nullptr && peer_->state == ENET_PEER_STATE_CONNECTED;
    // A connected peer may pass the deadline, because the server decides whether the place is
    // still there; its answer comes as RoomJoined or OperationFailed.
    if (now >= rejoinDeadline_ && !asked) {
        spdlog::info("NET: room '{}' keeps the place no longer; giving up", ticket_.room);
        GiveUpRejoin();
        return;
    }
    if (peer_ != nullptr || now < nextRejoinTry_) {
        return;
    }
    // The pause counts from the start of a try, not from its failure. With the defaults the pauses
    // are 0.5, 1, 2, 4 and then 8 s; a try that stays open longer than its pause is followed by
    // the next as soon as peer_ is null.
    nextRejoinTry_ = settings_.autoRejoin ? now + rejoinDelay_ : rejoinDeadline_;
    rejoinDelay_ = std::min(rejoinDelay_ * 2.0, settings_.rejoinMaxDelayS);
    // The ticket's address replaces the current one, since the place is held on the relay that
    // issued the claim key. Embedding is switched off because a newly started local server would
    // not have the room.
    hostAddress_ = ticket_.host;
    port_ = ticket_.port;
    embeddable_ = false;
    redirecting_ = false;
    if (!StartConnect()) {
        peer_ = nullptr;  // tried again at the next turn
    }
}

// Ends the return for good. The application hears of it through OnDisconnected once the queued
// TransportDown is delivered.
void NetClient::GiveUpRejoin() {
    if (peer_ != nullptr) {
        // ENet raises no disconnect event for a peer closed this way, so peer_ is cleared here and
        // the TransportDown is queued by hand.
        enet_peer_disconnect_now(peer_,
                                 static_cast<uint32_t>(DisconnectCause::DisconnectByClientLogic));
        peer_ = nullptr;
    }
    // Leaving Rejoining at once keeps ServiceRejoin from starting another try before the
    // TransportDown is delivered.
    state_ = ClientState::Disconnecting;
    // Reports the cause of the original drop, not that of the last failed try. It is copied into
    // the entry now, because ResetSession clears lostCause_.
    inbox_.emplace_back(TransportDown{lostCause_});
}

// Takes over the room's current data without any callback and remembers the old players and
// master, so that EndResync can report the differences. The room name, the local actor number and
// the objects stay as they were.
void NetClient::BeginResync(RoomJoined& m) {
    // Both copies have to be taken before the fields below are overwritten.
    playersBefore_ = room_.players;
    masterBefore_ = room_.masterClientId;
    room_.maxPlayers = m.maxPlayers;
    room_.isVisible = m.visible;
    room_.isOpen = m.open;
    room_.emptyRoomTtlMs = m.emptyRoomTtlMs;
    room_.customProperties = std::move(m.properties);
    room_.propertiesListedInLobby = std::move(m.lobbyKeys);
    room_.masterClientId = m.masterActor;
    room_.players.clear();
    for (const auto& p : m.players) {
        room_.players[p.actor] = ToPlayer(p, localActor_, m.masterActor);
    }
    unconfirmed_.clear();
    // Every known object starts as unconfirmed. An ObjectCreated for its view removes it from the
    // set, and what remains at the RejoinKey is treated as destroyed.
    for (const auto& [view, o] : objects_) {
        unconfirmed_.insert(view);
    }
    // The others streamed on while this client was away.
    receivedSequence_.clear();
    if (!m.scene.empty()) {
        scene_ = m.scene;
    }
    state_ = ClientState::InRoom;
    resyncing_ = true;
}

// Turns the differences gathered since BeginResync into ordinary callbacks: destroyed objects
// first, then players who left, entered, dropped or returned, then a new master, and
// OnRejoinedRoom last, when the game's picture matches the room again.
void NetClient::EndResync() {
    resyncing_ = false;
    // Objects the room no longer has went while this client was away.
    std::vector<uint32_t> gone(unconfirmed_.begin(), unconfirmed_.end());
    unconfirmed_.clear();
    for (uint32_t view : gone) {
        auto it = objects_.find(view);
        // An ObjectDestroyed during the resync removes the object but not its id from
        // unconfirmed_, so an id without an object can turn up here; its callback has already
        // fired.
        if (it == objects_.end()) {
            continue;
        }
        // Moved out before the erase so that the callback gets the whole object while the client
        // no longer lists it.
        NetObject o = std::move(it->second);
        objects_.erase(it);
        observers_.erase(view);
        sentSequence_.erase(view);
        Notify([&](INetCallbacks& t) { t.OnDestroyObject(o); });
    }
    // The lists hold copies and are filled before the first callback, so nothing a callback
    // changes can disturb the comparison.
    std::vector<Player> left, entered, dropped, returned;
    // A player found on both sides with the same inactive flag produces no callback.
    for (const auto& [actor, before] : playersBefore_) {
        auto now = room_.players.find(actor);
        if (now == room_.players.end()) {
            left.push_back(before);
        } else if (before.isInactive && !now->second.isInactive) {
            returned.push_back(now->second);
        } else if (!before.isInactive && now->second.isInactive) {
            dropped.push_back(now->second);
        }
    }
    // Somebody who joined and dropped while this client was away is reported as entered, with
    // isInactive set in the copy, and gets no separate OnPlayerInactive.
    for (const auto& [actor, p] : room_.players) {
        if (playersBefore_.count(actor) == 0) {
            entered.push_back(p);
        }
    }
    playersBefore_.clear();
    for (const Player& p : left) {
        Notify([&](INetCallbacks& t) { t.OnPlayerLeftRoom(p); });
    }
    for (const Player& p : entered) {
        Notify([&](INetCallbacks& t) { t.OnPlayerEnteredRoom(p); });
    }
    for (const Player& p : dropped) {
        Notify([&](INetCallbacks& t) { t.OnPlayerInactive(p); });
    }
    for (const Player& p : returned) {
        Notify([&](INetCallbacks& t) { t.OnPlayerReturned(p); });
    }
    if (room_.masterClientId != masterBefore_ && room_.players.count(room_.masterClientId) != 0) {
        Player master = room_.players[room_.masterClientId];
        Notify([&](INetCallbacks& t) { t.OnMasterClientSwitched(master); });
    }
    spdlog::info("NET: back in room '{}' as actor {}", room_.name, localActor_);
    Notify([](INetCallbacks& t) { t.OnRejoinedRoom(); });
}

bool NetClient::SetLocalPlayerProperties(const Properties& changes) {
    // Merged first and kept whatever happens to the send, because later create and join requests
    // carry the whole set.
    MergeProperties(localProperties_, changes);
    if (offline_) {
        if (InRoom()) {
            // The Player in room_ changes when this message is applied, as it would with a server.
            Queue(PlayerPropertiesChanged{localActor_, changes});
        }
        return true;
    }
    if (state_ == ClientState::Disconnected || state_ == ClientState::Connecting) {
        return true;  // sent with the next create or join
    }
    return Send(SetPlayerProperties{changes});
}

bool NetClient::SetRoomProperties(const Properties& changes) {
    if (!InRoom()) {
        return false;
    }
    if (offline_) {
        // The current flags go along because Apply assigns both from every RoomPropertiesChanged.
        Queue(RoomPropertiesChanged{changes, room_.isVisible, room_.isOpen});
        return true;
    }
    return Send(protocol::SetRoomProperties{changes});
}

bool NetClient::SetRoomFlags(bool visible, bool open) {
    if (!IsMasterClient()) {
        return false;
    }
    if (offline_) {
        // An empty property set merges nothing, so this message changes just the two flags.
        Queue(RoomPropertiesChanged{{}, visible, open});
        return true;
    }
    return Send(protocol::SetRoomFlags{visible, open});
}

uint32_t NetClient::Instantiate(const std::string& prefab, Vec3 position, float rotation,
                                uint8_t group, const ValueList& data) {
    // createdPending_ lets the creator instantiate from OnCreatedRoom, before RoomJoined has been
    // applied.
    if (!InRoom() && !createdPending_) {
        return 0;
    }
    if (offline_) {
        return OfflineInstantiate(prefab, position, rotation, group, data, false);
    }
    // Request ids count up from 1, which leaves 0 free to mean failure. An id whose send fails is
    // used up.
    uint32_t id = nextRequestId_++;
    return Send(protocol::Instantiate{id, prefab, position, rotation, group, false, data}) ? id : 0;
}

uint32_t NetClient::InstantiateRoomObject(const std::string& prefab, Vec3 position, float rotation,
                                          uint8_t group, const ValueList& data) {
    // There is no exception for createdPending_ here, unlike in Instantiate.
    if (!IsMasterClient()) {
        return 0;
    }
    if (offline_) {
        return OfflineInstantiate(prefab, position, rotation, group, data, true);
    }
    uint32_t id = nextRequestId_++;
    return Send(protocol::Instantiate{id, prefab, position, rotation, group, true, data}) ? id : 0;
}

bool NetClient::Destroy(uint32_t viewId) {
    if (!InRoom() || !IsMine(viewId)) {
        return false;
    }
    if (offline_) {
        // The object stays in objects_ until this message is applied, so OnDestroyObject fires
        // from delivery and not from inside this call.
        Queue(ObjectDestroyed{viewId});
        return true;
    }
    return Send(DestroyObject{viewId});
}

bool NetClient::Rpc(uint32_t viewId, const std::string& method, const ValueList& args,
                    bool buffered) {
    // An object just instantiated is unknown until its ObjectCreated has been applied, so a call
    // on it can be made from OnInstantiate on.
    if (!InRoom() || objects_.count(viewId) == 0) {
        return false;
    }
    if (offline_) {
        // The buffered flag has no use here, since nobody joins an offline room later.
        Queue(RpcEvent{localActor_, viewId, method, args});
        return true;
    }
    return Send(protocol::Rpc{viewId, method, args, buffered});
}

bool NetClient::LoadScene(const std::string& scene) {
    // The creator may load right after OnCreatedRoom, before OnJoinedRoom has arrived.
    if (!createdPending_ && !IsMasterClient()) {
        return false;
    }
    if (offline_) {
        Queue(SceneLoad{scene});
        return true;
    }
    return Send(protocol::LoadScene{scene});
}

// ---- offline room -----------------------------------------------------------------------

void NetClient::OfflineEnterRoom(const std::string& name, const RoomOptions* options) {
    // Joining blocks a second create or join until the queued RoomJoined is applied. The queue
    // order gives the callbacks OnConnectedToMaster (once per offline session), OnCreatedRoom when
    // options are given, and OnJoinedRoom.
    state_ = ClientState::Joining;
    if (!offlineMasterReported_) {
        offlineMasterReported_ = true;
        Queue(Welcome{"offline"});
    }
    RoomJoined joined;
    joined.name = name;
    joined.maxPlayers = 1;
    joined.localActor = 1;
    joined.masterActor = 1;
    if (options != nullptr) {
        Queue(RoomCreated{});
        joined.maxPlayers = options->maxPlayers;
        joined.visible = options->isVisible;
        joined.open = options->isOpen;
        joined.emptyRoomTtlMs = options->emptyRoomTtlMs;
        joined.properties = options->customRoomProperties;
        joined.lobbyKeys = options->customRoomPropertiesForLobby;
    }
    joined.players.push_back(PlayerRecord{1, nickName_, localProperties_});
    Queue(std::move(joined));
}

// Plays the server's part by handing out the view id. The caller gets the request id and learns
// the view id from OnInstantiate. Owner 0 marks a room object, while the creator is the local
// actor in both cases.
uint32_t NetClient::OfflineInstantiate(const std::string& prefab, Vec3 position, float rotation,
                                       uint8_t group, const ValueList& data, bool roomObject) {
    uint32_t id = nextRequestId_++;
    Queue(ObjectCreated{offlineNextView_++, roomObject ? 0 : localActor_, localActor_, id, prefab,
                        position, rotation, group, data});
    return id;
}

// ---- delivery ---------------------------------------------------------------------------

void NetClient::Deliver(Inbound& in) {
    if (auto* m = std::get_if<Message>(&in)) {
        Apply(*m);
    } else if (std::holds_alternative<TransportUp>(in)) {
        Notify([](INetCallbacks& t) { t.OnConnected(); });
    } else if (auto* lost = std::get_if<ConnectionLost>(&in)) {
        DisconnectCause cause = lost->cause;
        // Measured at delivery, so time spent waiting in a paused queue is already taken off; it
        // is 0 if the client has stopped rejoining by then.
        double left = RejoinSecondsLeft();
        Notify([&](INetCallbacks& t) { t.OnConnectionLost(cause, left); });
    } else if (auto* down = std::get_if<TransportDown>(&in)) {
        // The reset comes before the callback, so OnDisconnected sees the client in the
        // Disconnected state with no room.
        ResetSession();
        region_.clear();
        offlineMasterReported_ = false;
        spdlog::info("NET: disconnected ({})", CauseName(down->cause));
        DisconnectCause cause = down->cause;
        Notify([cause](INetCallbacks& t) { t.OnDisconnected(cause); });
    }
}

void NetClient::Apply(Message& msg) {
    // The tap has to run first, because the branches below move strings, properties and values out
    // of the message.
    if (messageTap) {
        messageTap(msg);
    }
    // Each branch updates the client's data before it notifies, so a callback that queries the
    // client sees the new state. A message type without a branch passes without effect.
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Welcome>) {
                region_ = m.region;
                if (state_ == ClientState::Authenticating || offline_) {
                    // Offline the state stays at Joining, because the RoomJoined of the same call
                    // follows in the queue and a second create must not slip in between.
                    if (!offline_) {
                        state_ = ClientState::ConnectedToMaster;
                    }
                    Notify([](INetCallbacks& t) { t.OnConnectedToMaster(); });
                }
            } else if constexpr (std::is_same_v<T, LobbyJoined>) {
                inLobby_ = true;
                Notify([](INetCallbacks& t) { t.OnJoinedLobby(); });
            } else if constexpr (std::is_same_v<T, LobbyLeft>) {
                inLobby_ = false;
                Notify([](INetCallbacks& t) { t.OnLeftLobby(); });
            } else if constexpr (std::is_same_v<T, RoomList>) {
                std::vector<RoomInfo> list;
                list.reserve(m.rooms.size());
                // The client keeps no list of its own: removed rooms are passed on with their
                // flag, and the receiver has to keep track.
                for (auto& r : m.rooms) {
                    list.push_back(RoomInfo{std::move(r.name), r.removed, r.playerCount,
                                            r.maxPlayers, r.open, std::move(r.properties)});
                }
                Notify([&](INetCallbacks& t) { t.OnRoomListUpdate(list); });
            } else if constexpr (std::is_same_v<T, RoomCreated>) {
                createdPending_ = true;
                Notify([](INetCallbacks& t) { t.OnCreatedRoom(); });
            } else if constexpr (std::is_same_v<T, OperationFailed>) {
                if (m.operation == static_cast<uint8_t>(Operation::RejoinRoom)) {
                    // A refusal that arrives after the client stopped rejoining is ignored.
                    // Otherwise OnRejoinFailed comes first and OnDisconnected follows through
                    // GiveUpRejoin.
                    if (state_ == ClientState::Rejoining) {
                        spdlog::info("NET: room '{}' refused the return: {}", ticket_.room,
                                     m.message);
                        Notify([&](INetCallbacks& t) { t.OnRejoinFailed(m.code, m.message); });
                        GiveUpRejoin();
                    }
                    return;
                }
                // Set back before the callback so that the callback may ask for another room at
                // once.
                if (state_ == ClientState::Joining) {
                    state_ = ClientState::ConnectedToMaster;
                }
                if (m.operation == static_cast<uint8_t>(Operation::CreateRoom)) {
                    Notify([&](INetCallbacks& t) { t.OnCreateRoomFailed(m.code, m.message); });
                } else {
                    Notify([&](INetCallbacks& t) { t.OnJoinRoomFailed(m.code, m.message); });
                }
            } else if constexpr (std::is_same_v<T, RoomJoined>) {
                // The answer to a return must not reach the code below, which would clear the
                // objects the game still holds.
                if (state_ == ClientState::Rejoining) {
                    BeginResync(m);
                    return;
                }
                createdPending_ = false;
                inLobby_ = false;
                state_ = ClientState::InRoom;
                room_ = Room{};
                room_.name = m.name;
                room_.maxPlayers = m.maxPlayers;
                room_.isVisible = m.visible;
                room_.isOpen = m.open;
                room_.emptyRoomTtlMs = m.emptyRoomTtlMs;
                room_.customProperties = std::move(m.properties);
                room_.propertiesListedInLobby = std::move(m.lobbyKeys);
                room_.masterClientId = m.masterActor;
                localActor_ = m.localActor;
                for (const auto& p : m.players) {
                    room_.players[p.actor] = ToPlayer(p, localActor_, m.masterActor);
                }
                // View ids and sequence numbers belong to one room. Objects of this one arrive as
                // ObjectCreated messages after the RoomJoined.
                objects_.clear();
                receivedSequence_.clear();
                sentSequence_.clear();
                scene_ = m.scene;
                Notify([](INetCallbacks& t) { t.OnJoinedRoom(); });
                // A callback may have left the room again, and then its scene is not to be loaded.
                if (!scene_.empty() && state_ == ClientState::InRoom) {
                    std::string scene = scene_;
                    Notify([&](INetCallbacks& t) { t.OnLoadScene(scene); });
                }
            } else if constexpr (std::is_same_v<T, RoomLeft>) {
                // The connection is still up, so the Disconnected state set by the reset is
                // replaced at once. The reset also drops the ticket, so a later drop does not lead
                // back into the room that was left.
                ResetSession();
                state_ = ClientState::ConnectedToMaster;
                Notify([](INetCallbacks& t) { t.OnLeftRoom(); });
            } else if constexpr (std::is_same_v<T, PlayerEntered>) {
                if (InRoom()) {
                    Player p = ToPlayer(m.player, localActor_, room_.masterClientId);
                    room_.players[p.actorNumber] = p;
                    Notify([&](INetCallbacks& t) { t.OnPlayerEnteredRoom(p); });
                }
            } else if constexpr (std::is_same_v<T, PlayerLeft>) {
                auto it = room_.players.find(m.actor);
                if (InRoom() && it != room_.players.end()) {
                    Player p = it->second;
                    room_.players.erase(it);
                    // The service destroyed the leaver's objects before this message, unless
                    // the room keeps them: then they are room objects now, streamed by the
                    // master with its own numbering.
                    for (auto& [view, o] : objects_) {
                        if (o.ownerActor == m.actor) {
                            o.ownerActor = 0;
                            receivedSequence_.erase(view);
                            sentSequence_.erase(view);
                        }
                    }
                    Notify([&](INetCallbacks& t) { t.OnPlayerLeftRoom(p); });
                }
            } else if constexpr (std::is_same_v<T, MasterSwitched>) {
                // A switch to an actor who is not in the player list is ignored, so the lookup
                // below cannot create an empty player.
                if (InRoom() && room_.players.count(m.actor) != 0) {
                    room_.masterClientId = m.actor;
                    for (auto& [actor, p] : room_.players) {
                        p.isMasterClient = actor == m.actor;
                    }
                    // Room objects are now streamed by the new master with its own numbering.
                    for (const auto& [view, o] : objects_) {
                        // Objects with an owner keep their stored number, since their controller
                        // does not change with the master.
                        if (o.IsRoomObject()) {
                            receivedSequence_.erase(view);
                        }
                    }
                    Player p = room_.players[m.actor];
                    Notify([&](INetCallbacks& t) { t.OnMasterClientSwitched(p); });
                }
            } else if constexpr (std::is_same_v<T, RoomPropertiesChanged>) {
                if (InRoom()) {
                    // The callback gets just the changes; the merged result is in the room.
                    MergeProperties(room_.customProperties, m.changed);
                    room_.isVisible = m.visible;
                    room_.isOpen = m.open;
                    Notify([&](INetCallbacks& t) { t.OnRoomPropertiesUpdate(m.changed); });
                }
            } else if constexpr (std::is_same_v<T, PlayerPropertiesChanged>) {
                auto it = room_.players.find(m.actor);
                if (InRoom() && it != room_.players.end()) {
                    MergeProperties(it->second.customProperties, m.changed);
                    Player p = it->second;
                    Notify([&](INetCallbacks& t) { t.OnPlayerPropertiesUpdate(p, m.changed); });
                }
            } else if constexpr (std::is_same_v<T, NicknameChanged>) {
                auto it = room_.players.find(m.actor);
                if (InRoom() && it != room_.players.end()) {
                    it->second.nickName = m.nickname;
                }
            } else if constexpr (std::is_same_v<T, ObjectCreated>) {
                // The first ObjectCreated for a view counts and a repeated one does not notify
                // again. An object that is new during a resync is announced right here, ahead of
                // the callbacks of EndResync.
                if (InRoom() && objects_.count(m.viewId) == 0) {
                    NetObject& o = objects_[m.viewId];
                    o = NetObject{
                        m.viewId,   m.owner,    m.creator, m.requestId,      std::move(m.prefab),
                        m.position, m.rotation, m.group,   std::move(m.data)};
                    NetObject copy = o;
                    Notify([&](INetCallbacks& t) { t.OnInstantiate(copy); });
                } else if (resyncing_) {
                    unconfirmed_.erase(m.viewId);  // still there: the game keeps its object
                }
            } else if constexpr (std::is_same_v<T, ObjectDestroyed>) {
                auto it = objects_.find(m.viewId);
                if (it != objects_.end()) {
                    NetObject o = std::move(it->second);
                    objects_.erase(it);
                    // Observer and sequence numbers go with the object, so that nothing stale
                    // applies if the view id appears again.
                    observers_.erase(m.viewId);
                    sentSequence_.erase(m.viewId);
                    receivedSequence_.erase(m.viewId);
                    Notify([&](INetCallbacks& t) { t.OnDestroyObject(o); });
                }
            } else if constexpr (std::is_same_v<T, RpcEvent>) {
                if (InRoom() && objects_.count(m.viewId) != 0) {
                    RpcCall call{m.sender, m.viewId, std::move(m.method), std::move(m.args)};
                    Notify([&](INetCallbacks& t) { t.OnRpc(call); });
                }
            } else if constexpr (std::is_same_v<T, StateEvent>) {
                auto it = objects_.find(m.viewId);
                if (!InRoom() || it == objects_.end()) {
                    return;
                }
                // Only the view's controller streams it; anything else is dropped.
                int32_t controller =
                    it->second.ownerActor == 0 ? room_.masterClientId : it->second.ownerActor;
                if (m.sender != controller) {
                    return;
                }
                auto seq = receivedSequence_.find(m.viewId);
                if (seq != receivedSequence_.end() && !SequenceNewer(m.sequence, seq->second)) {
                    return;  // stale: an older update overtaken by a newer one
                }
                // Recorded even when no observer is set, so one added later starts with the next
                // newer update.
                receivedSequence_[m.viewId] = m.sequence;
                auto obs = observers_.find(m.viewId);
                if (obs != observers_.end()) {
                    StateStream stream = StateStream::ForReading(std::move(m.values), m.sender);
                    auto observer = obs->second;  // the observer may replace itself
                    observer(stream);
                }
            } else if constexpr (std::is_same_v<T, PlayerInactive>) {
                auto it = room_.players.find(m.actor);
                if (InRoom() && it != room_.players.end() && !it->second.isInactive) {
                    it->second.isInactive = true;
                    // During a resync the flag is set silently, because EndResync compares it with
                    // the state before the drop. Without this a player who was inactive all along
                    // would be reported again.
                    if (!resyncing_) {
                        Player p = it->second;
                        Notify([&](INetCallbacks& t) { t.OnPlayerInactive(p); });
                    }
                }
            } else if constexpr (std::is_same_v<T, PlayerReturned>) {
                auto it = room_.players.find(m.actor);
                if (InRoom() && it != room_.players.end() && it->second.isInactive) {
                    it->second.isInactive = false;
                    Player p = it->second;
                    Notify([&](INetCallbacks& t) { t.OnPlayerReturned(p); });
                }
            } else if constexpr (std::is_same_v<T, RejoinKey>) {
                if (InRoom()) {
                    // The address is the one connected to now, so after a redirect the ticket
                    // points at the relay that really holds the room.
                    ticket_ = RejoinTicket{room_.name,    m.actor,      m.claimKey,
                                           m.playerTtlMs, hostAddress_, port_};
                    if (resyncing_) {
                        // The RejoinKey closes the resync, so it has to come after the
                        // ObjectCreated messages; an object not confirmed by now is reported as
                        // destroyed.
                        EndResync();
                    }
                }
            } else if constexpr (std::is_same_v<T, SceneLoad>) {
                // The creator's scene may arrive between RoomCreated and RoomJoined, when InRoom()
                // is still false.
                if (InRoom() || createdPending_) {
                    scene_ = m.scene;
                    std::string scene = m.scene;
                    Notify([&](INetCallbacks& t) { t.OnLoadScene(scene); });
                }
            }
        },
        msg);
}

}  // namespace hf::net
