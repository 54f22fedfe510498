#include "server/relay/RoomService.h"

#include <algorithm>
#include <type_traits>

#include <spdlog/spdlog.h>

namespace hf::relay {

using namespace hf::protocol;

namespace {

// True when sequence number `a` is newer than `b`, allowing for wrap-around.
bool SequenceNewer(uint16_t a, uint16_t b) {
    return a != b && static_cast<uint16_t>(a - b) < 0x8000;
}

// Compares two claim keys in time that depends on their length only, so that a stranger
// cannot learn a key from how long a refusal takes.
bool KeysEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) {
        return false;
    }
    unsigned diff = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    }
    return diff == 0;
}

// Keys of a property table that are also lobby-listed.
bool TouchesLobby(const Properties& changed, const StringList& lobbyKeys) {
    for (const auto& [key, value] : changed) {
        if (std::find(lobbyKeys.begin(), lobbyKeys.end(), key) != lobbyKeys.end()) {
            return true;
        }
    }
    return false;
}

}  // namespace

struct RoomService::Client {
    PeerId id = 0;
    std::string address;
    std::string nickname;
    Properties properties;
    bool inLobby = false;
    bool followsRedirects = true;
    bool redirected = false;  // sent here by another relay: creates are not passed on again
    bool rejoins = true;      // may come back after a dropped connection (version 3 and later)
    std::string claimKey;     // claims this client's place in its room after a drop
    // The room list of a lobby peer (while it is in `listing_`): owed until a whole-list token
    // is free, then sent in name order while the peer keeps reading; `listAfter` is the last
    // room sent.
    bool listSentAny = false;
    std::string listAfter;
    TokenBucket lists;
    Room* room = nullptr;  // null outside a room
    int32_t actor = 0;     // 0 outside a room
    uint64_t refusals = 0;
    uint64_t limitRefusals = 0;
};

struct RoomService::Room {
    // What a later joiner receives after the room itself, in original order.
    struct Entry {
        bool isCall = false;  // a buffered call; otherwise an instantiation
        uint32_t viewId = 0;
        int32_t sender = 0;
        std::vector<uint8_t> bytes;  // the encoded message as first relayed
        uint64_t serial = 0;         // order of the entry among all the room ever kept
    };
    // The place of a player whose connection dropped, kept until `deadlineMs`.
    struct Place {
        std::string claimKey;
        std::string nickname;
        Properties properties;
        int64_t deadlineMs = 0;
        uint64_t callsFrom = 0;  // calls buffered from this serial on are new to the player
    };
    struct Object {
        int32_t owner = 0;  // 0 for a room object, controlled by the master client
        bool hasSequence = false;
        uint16_t lastSequence = 0;
    };

    std::string name;
    std::string creatorAddress;  // counted against its address while the room lives
    uint8_t maxPlayers = 0;      // 0 means the service's largest room
    bool visible = true;
    bool open = true;
    uint32_t emptyRoomTtlMs = 0;
    uint32_t playerTtlMs = 0;
    Properties properties;
    StringList lobbyKeys;
    std::string scene;
    std::vector<PeerId> members;  // in join order
    std::map<int32_t, PeerId> actors;
    int32_t nextActor = 1;
    int32_t master = 0;  // 0 only while the room is empty
    uint32_t nextViewId = 1;
    std::unordered_map<uint32_t, Object> objects;
    std::vector<Entry> replay;
    uint64_t nextSerial = 0;
    std::map<int32_t, Place> places;  // by actor: players that may come back
    size_t bufferedCalls = 0;
    size_t replayBytes = 0;  // sum of the encoded entries in `replay`
    bool bufferFullWarned = false;
    int64_t emptySinceMs = -1;  // -1 while someone is in the room

    bool Deserted() const { return members.empty() && places.empty(); }

    size_t Capacity() const { return maxPlayers == 0 ? MAX_PLAYERS_PER_ROOM : maxPlayers; }

    RoomRecord Listing() const {
        RoomRecord r;
        r.name = name;
        r.playerCount = static_cast<uint8_t>(members.size() + places.size());
        r.maxPlayers = maxPlayers;
        r.open = open;
        for (const auto& key : lobbyKeys) {
            auto it = properties.find(key);
            if (it != properties.end()) {
                r.properties.emplace(key, it->second);
            }
        }
        return r;
    }
};

RoomService::RoomService(std::string region, ServiceLimits limits, Outbox& out)
    : region_(std::move(region)), limits_(limits), out_(out) {}

RoomService::~RoomService() = default;

void RoomService::SendEncoded(const std::vector<PeerId>& peers, Channel ch,
                              const std::vector<uint8_t>& bytes) {
    if (!peers.empty()) {
        out_.Send(peers.data(), peers.size(), ch, bytes);
        stats_.messagesRelayed += peers.size();
    }
}

void RoomService::Send(PeerId peer, const Message& m) {
    if (!Encode(m, scratch_)) {
        spdlog::error("relay: could not encode {} for peer {}", MessageName(TypeOfMessage(m)),
                      peer);
        return;
    }
    out_.Send(&peer, 1, ChannelOf(m), scratch_);
    ++stats_.messagesRelayed;
}

void RoomService::SendToRoom(const Room& room, const Message& m, PeerId except) {
    if (!Encode(m, scratch_)) {
        spdlog::error("relay: could not encode {} for room '{}'", MessageName(TypeOfMessage(m)),
                      room.name);
        return;
    }
    recipients_.clear();
    for (PeerId p : room.members) {
        if (p != except) {
            recipients_.push_back(p);
        }
    }
    SendEncoded(recipients_, ChannelOf(m), scratch_);
}

void RoomService::SendToRejoiners(const Room& room, const Message& m, PeerId except) {
    if (!Encode(m, scratch_)) {
        return;
    }
    recipients_.clear();
    for (PeerId p : room.members) {
        if (p != except && clients_.at(p)->rejoins) {
            recipients_.push_back(p);
        }
    }
    SendEncoded(recipients_, ChannelOf(m), scratch_);
}

std::string RoomService::NewClaimKey() {
    // 128 bits from the system's random source, as hex.
    static constexpr char HEX[] = "0123456789abcdef";
    std::string key;
    key.reserve(32);
    for (int i = 0; i < 4; ++i) {
        uint32_t word = random_();
        for (int n = 0; n < 8; ++n) {
            key.push_back(HEX[(word >> (n * 4)) & 0xF]);
        }
    }
    return key;
}

void RoomService::Fail(PeerId peer, Operation op, FailureCode code, const std::string& text) {
    Send(peer, OperationFailed{static_cast<uint8_t>(op), static_cast<int16_t>(code), text});
}

void RoomService::OnPeerConnected(PeerId peer, const std::string& address, bool followsRedirects,
                                  bool redirected, bool rejoins) {
    auto c = std::make_unique<Client>();
    c->rejoins = rejoins;
    c->id = peer;
    c->address = address;
    c->followsRedirects = followsRedirects;
    c->redirected = redirected;
    c->lists = TokenBucket(limits_.lobbyListsPerSecond, limits_.lobbyListsBurst);
    clients_[peer] = std::move(c);
    Send(peer, Welcome{region_});
}

void RoomService::OnPeerLeft(PeerId peer, bool dropped) {
    auto it = clients_.find(peer);
    if (it == clients_.end()) {
        return;
    }
    Client& c = *it->second;
    if (dropped && c.rejoins && c.room != nullptr && c.room->playerTtlMs > 0 &&
        !c.claimKey.empty()) {
        KeepPlace(c);
    } else {
        LeaveRoom(c, false);
    }
    StopList(*it->second);
    lobby_.erase(peer);
    clients_.erase(it);
}

void RoomService::OnMessage(PeerId peer, Message&& message) {
    auto it = clients_.find(peer);
    if (it == clients_.end()) {
        return;
    }
    Client& c = *it->second;
    ++stats_.messagesIn;
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, SetNickname>) {
                HandleNickname(c, m);
            } else if constexpr (std::is_same_v<T, JoinLobby>) {
                HandleJoinLobby(c);
            } else if constexpr (std::is_same_v<T, LeaveLobby>) {
                HandleLeaveLobby(c);
            } else if constexpr (std::is_same_v<T, CreateRoom>) {
                HandleCreate(c, m);
            } else if constexpr (std::is_same_v<T, JoinRoom>) {
                HandleJoin(c, m);
            } else if constexpr (std::is_same_v<T, protocol::LeaveRoom>) {
                if (c.room != nullptr) {
                    LeaveRoom(c, true);
                }
            } else if constexpr (std::is_same_v<T, SetRoomProperties>) {
                HandleRoomProperties(c, m);
            } else if constexpr (std::is_same_v<T, SetRoomFlags>) {
                HandleRoomFlags(c, m);
            } else if constexpr (std::is_same_v<T, SetPlayerProperties>) {
                HandlePlayerProperties(c, m);
            } else if constexpr (std::is_same_v<T, Instantiate>) {
                HandleInstantiate(c, m);
            } else if constexpr (std::is_same_v<T, DestroyObject>) {
                HandleDestroy(c, m);
            } else if constexpr (std::is_same_v<T, Rpc>) {
                HandleRpc(c, m);
            } else if constexpr (std::is_same_v<T, State>) {
                HandleState(c, m);
            } else if constexpr (std::is_same_v<T, LoadScene>) {
                HandleLoadScene(c, m);
            } else if constexpr (std::is_same_v<T, RejoinRoom>) {
                HandleRejoin(c, m);
            } else if constexpr (std::is_same_v<T, SetPlayerTtl>) {
                HandlePlayerTtl(c, m);
            } else {
                // The transport decodes client messages only; anything else is a bug there.
                spdlog::warn("relay: peer {} sent a message the server does not take", c.id);
            }
        },
        message);
}

void RoomService::HandleNickname(Client& c, SetNickname& m) {
    c.nickname = std::move(m.nickname);
    if (c.room != nullptr) {
        SendToRoom(*c.room, NicknameChanged{c.actor, c.nickname}, c.id);
    }
}

void RoomService::HandleJoinLobby(Client& c) {
    if (c.room != nullptr) {
        spdlog::warn("relay: peer {} asked for the lobby while in room '{}'", c.id, c.room->name);
        return;
    }
    if (c.inLobby) {
        return;  // already listed and kept up to date: nothing new to send
    }
    c.inLobby = true;
    lobby_.insert(c.id);
    Send(c.id, LobbyJoined{});
    c.listSentAny = false;
    c.listAfter.clear();
    if (!SendListPart(c)) {
        listing_.insert(c.id);
    }
}

void RoomService::HandleLeaveLobby(Client& c) {
    if (c.inLobby) {
        c.inLobby = false;
        lobby_.erase(c.id);
        StopList(c);
        Send(c.id, LobbyLeft{});
    }
}

void RoomService::StopList(Client& c) {
    listing_.erase(c.id);
}

void RoomService::HandleCreate(Client& c, CreateRoom& m) {
    if (c.room != nullptr) {
        Fail(c.id, Operation::CreateRoom, FailureCode::NotAllowedInState, "Already in a room");
        return;
    }
    if (m.name.empty()) {
        do {
            m.name = "room-" + std::to_string(++generatedNames_);
        } while (rooms_.count(m.name) != 0);
    }
    if (rooms_.count(m.name) != 0 || cluster_.rooms.count(m.name) != 0) {
        Fail(c.id, Operation::CreateRoom, FailureCode::RoomExists,
             "A room named '" + m.name + "' already exists");
        return;
    }
    if (RedirectCreate(c, m)) {
        return;
    }
    if (rooms_.size() >= limits_.maxRooms) {
        spdlog::warn("relay: room limit of {} reached, refused '{}'", limits_.maxRooms, m.name);
        Fail(c.id, Operation::CreateRoom, FailureCode::TooManyRooms, "The server is full");
        return;
    }
    auto mine = roomsByAddress_.find(c.address);
    if (mine != roomsByAddress_.end() && mine->second >= limits_.maxRoomsPerAddress) {
        // Logged for the first refusals of a peer and then every 64th.
        if (c.limitRefusals < 4 || c.limitRefusals % 64 == 0) {
            spdlog::warn("relay: {} rooms from {} already, refused '{}' from peer {}", mine->second,
                         c.address, m.name, c.id);
        }
        ++c.limitRefusals;
        Fail(c.id, Operation::CreateRoom, FailureCode::TooManyRooms,
             "Too many rooms from this address");
        return;
    }
    if (!Fits({}, m.properties, limits_.maxRoomPropertyBytes)) {
        Fail(c.id, Operation::CreateRoom, FailureCode::InvalidArguments,
             "The room properties are too large");
        return;
    }
    auto room = std::make_unique<Room>();
    room->name = m.name;
    room->creatorAddress = c.address;
    ++roomsByAddress_[c.address];
    room->maxPlayers = m.maxPlayers;
    room->visible = m.visible;
    room->open = m.open;
    room->emptyRoomTtlMs = std::min(m.emptyRoomTtlMs, limits_.maxEmptyRoomTtlMs);
    room->playerTtlMs = std::min(limits_.defaultPlayerTtlMs, limits_.maxPlayerTtlMs);
    MergeProperties(room->properties, m.properties);
    room->lobbyKeys = std::move(m.lobbyKeys);
    Room& r = *room;
    rooms_[r.name] = std::move(room);
    spdlog::info("relay: room '{}' created by peer {} ('{}'), max {} players, {}", r.name, c.id,
                 c.nickname, r.Capacity(), r.visible ? "listed" : "private");
    Send(c.id, RoomCreated{});
    EnterRoom(c, r, std::move(m.playerProperties));
}

void RoomService::HandleJoin(Client& c, JoinRoom& m) {
    if (c.room != nullptr) {
        Fail(c.id, Operation::JoinRoom, FailureCode::NotAllowedInState, "Already in a room");
        return;
    }
    auto it = rooms_.find(m.name);
    if (it == rooms_.end()) {
        auto remote = cluster_.rooms.find(m.name);
        if (remote != cluster_.rooms.end()) {
            Redirect(c, Operation::JoinRoom, m.name, remote->second.relay);
            return;
        }
        Fail(c.id, Operation::JoinRoom, FailureCode::RoomNotFound,
             "Room '" + m.name + "' does not exist");
        return;
    }
    Room& r = *it->second;
    if (!r.open) {
        Fail(c.id, Operation::JoinRoom, FailureCode::RoomClosed, "Room '" + m.name + "' is closed");
        return;
    }
    if (r.members.size() + r.places.size() >= r.Capacity()) {
        Fail(c.id, Operation::JoinRoom, FailureCode::RoomFull, "Room '" + m.name + "' is full");
        return;
    }
    EnterRoom(c, r, std::move(m.playerProperties));
}

// A new room goes to another relay only when that one holds at least two rooms fewer, so that
// relays of equal load keep their own creators. Loads are read up to a refresh late, so two
// relays may each see the other as the lighter one: a creator that was sent here is therefore
// never sent on, and a room sent away counts on its new relay at once.
bool RoomService::RedirectCreate(Client& c, const CreateRoom& m) {
    if (!c.followsRedirects || c.redirected || cluster_.relayLoads.empty()) {
        return false;
    }
    const std::string* best = nullptr;
    size_t bestLoad = rooms_.size();
    for (const auto& [relay, load] : cluster_.relayLoads) {
        if (load + 2 <= rooms_.size() && load < bestLoad) {
            best = &relay;
            bestLoad = load;
        }
    }
    if (best == nullptr) {
        return false;
    }
    ++cluster_.relayLoads[*best];
    Redirect(c, Operation::CreateRoom, m.name, *best);
    return true;
}

void RoomService::Redirect(Client& c, Operation op, const std::string& room,
                           const std::string& relay) {
    if (!c.followsRedirects) {
        Fail(c.id, op, FailureCode::RoomNotFound,
             "Room '" + room + "' is on another server of this region; update the game to join it");
        return;
    }
    spdlog::info("relay: peer {} sent to {} for room '{}'", c.id, relay, room);
    Send(c.id, RoomRedirect{static_cast<uint8_t>(op), room, relay});
}

void RoomService::SetCluster(ClusterView view) {
    listChanged_.insert(view.changed.begin(), view.changed.end());
    view.changed.clear();
    cluster_ = std::move(view);
}

std::vector<RemoteRoom> RoomService::LocalRooms() const {
    std::vector<RemoteRoom> out;
    out.reserve(rooms_.size());
    for (const auto& [name, room] : rooms_) {
        out.push_back(RemoteRoom{room->Listing(), room->visible, {}});
    }
    return out;
}

void RoomService::EnterRoom(Client& c, Room& r, Properties&& playerProperties) {
    if (c.inLobby) {
        c.inLobby = false;
        lobby_.erase(c.id);
        StopList(c);
    }
    if (Fits(c.properties, playerProperties, limits_.maxPlayerPropertyBytes)) {
        MergeProperties(c.properties, playerProperties);
    }
    c.room = &r;
    c.actor = r.nextActor++;
    r.members.push_back(c.id);
    r.actors[c.actor] = c.id;
    r.emptySinceMs = -1;
    emptyRooms_.erase(r.name);
    if (r.master == 0) {
        // First player of an empty room: master, and streamer of its room objects from now on.
        r.master = c.actor;
        for (auto& [view, obj] : r.objects) {
            obj.hasSequence = false;
        }
    }

    c.claimKey = c.rejoins ? NewClaimKey() : std::string();
    SendRoomTo(c, r, 0);
    SendToRoom(r, PlayerEntered{PlayerRecord{c.actor, c.nickname, c.properties}}, c.id);
    MarkListChanged(r);
    spdlog::info("relay: peer {} ('{}') joined room '{}' as actor {} ({} players)", c.id,
                 c.nickname, r.name, c.actor, r.members.size());
}

void RoomService::SendRoomTo(Client& c, Room& r, uint64_t callsFrom) {
    RoomJoined joined;
    joined.name = r.name;
    joined.maxPlayers = r.maxPlayers;
    joined.visible = r.visible;
    joined.open = r.open;
    joined.emptyRoomTtlMs = r.emptyRoomTtlMs;
    joined.properties = r.properties;
    joined.lobbyKeys = r.lobbyKeys;
    joined.localActor = c.actor;
    joined.masterActor = r.master;
    joined.scene = r.scene;
    for (PeerId p : r.members) {
        const Client& other = *clients_.at(p);
        joined.players.push_back(PlayerRecord{other.actor, other.nickname, other.properties});
    }
    // Players that dropped are still in the room; older clients take them as present.
    for (const auto& [actor, place] : r.places) {
        joined.players.push_back(PlayerRecord{actor, place.nickname, place.properties});
    }
    Send(c.id, joined);
    // Replay instantiations and buffered calls in their original order. A returning player
    // applied the calls buffered before it dropped already.
    std::vector<PeerId> self{c.id};
    for (const auto& entry : r.replay) {
        if (!entry.isCall || entry.serial >= callsFrom) {
            SendEncoded(self, Channel::Reliable, entry.bytes);
        }
    }
    if (c.rejoins) {
        for (const auto& [actor, place] : r.places) {
            Send(c.id, PlayerInactive{actor});
        }
        Send(c.id, RejoinKey{c.actor, c.claimKey, r.playerTtlMs});
    }
}

void RoomService::KeepPlace(Client& c) {
    Room& r = *c.room;
    int32_t actor = c.actor;
    c.room = nullptr;
    c.actor = 0;
    r.members.erase(std::remove(r.members.begin(), r.members.end(), c.id), r.members.end());
    r.actors.erase(actor);
    r.places[actor] = Room::Place{std::move(c.claimKey), c.nickname, c.properties,
                                  nowMs_ + r.playerTtlMs, r.nextSerial};
    keptPlaces_.insert(r.name);
    SendToRejoiners(r, PlayerInactive{actor});
    if (r.master == actor) {
        SwitchMaster(r, actor);
    }
    MarkListChanged(r);
    spdlog::info("relay: peer {} dropped from room '{}'; actor {} keeps its place for {} ms", c.id,
                 r.name, actor, r.playerTtlMs);
}

void RoomService::SwitchMaster(Room& r, int32_t oldMaster) {
    r.master = 0;
    if (r.actors.empty()) {
        return;  // the next player to enter or come back becomes master
    }
    // The next player after the old master in actor order, wrapping to the first.
    auto next = r.actors.upper_bound(oldMaster);
    r.master = next != r.actors.end() ? next->first : r.actors.begin()->first;
    // The new master numbers its updates of room objects from its own start.
    for (auto& [view, obj] : r.objects) {
        if (obj.owner == 0) {
            obj.hasSequence = false;
        }
    }
    SendToRoom(r, MasterSwitched{r.master});
    spdlog::info("relay: room '{}' master is now actor {}", r.name, r.master);
}

void RoomService::HandleRejoin(Client& c, const RejoinRoom& m) {
    if (c.room != nullptr) {
        Fail(c.id, Operation::RejoinRoom, FailureCode::NotAllowedInState, "Already in a room");
        return;
    }
    auto it = rooms_.find(m.name);
    if (it == rooms_.end()) {
        Fail(c.id, Operation::RejoinRoom, FailureCode::RoomNotFound,
             "Room '" + m.name + "' does not exist any more");
        return;
    }
    Room& r = *it->second;
    auto place = r.places.find(m.actor);
    auto active = r.actors.find(m.actor);
    if (place == r.places.end() && active != r.actors.end() && active->second != c.id) {
        // The player is back before this server noticed its old connection was gone: with
        // the right key, that connection is closed and its place handed over.
        Client& old = *clients_.at(active->second);
        if (c.rejoins && KeysEqual(old.claimKey, m.claimKey)) {
            PeerId stale = old.id;
            KeepPlace(old);
            out_.Kick(stale, DisconnectCause::DisconnectByServerLogic);
            place = r.places.find(m.actor);
        }
    }
    if (place == r.places.end()) {
        Fail(c.id, Operation::RejoinRoom, FailureCode::RejoinRefused,
             "Room '" + m.name + "' keeps no place for player " + std::to_string(m.actor));
        return;
    }
    if (!c.rejoins || !KeysEqual(place->second.claimKey, m.claimKey)) {
        // Logged for the first refusals of a peer and then every 64th; never with the keys.
        if (c.refusals < 4 || c.refusals % 64 == 0) {
            spdlog::warn(
                "relay: peer {} claimed the place of actor {} in room '{}' with a wrong key", c.id,
                m.actor, r.name);
        }
        ++c.refusals;
        Fail(c.id, Operation::RejoinRoom, FailureCode::RejoinRefused,
             "The place of player " + std::to_string(m.actor) + " in room '" + m.name +
                 "' belongs to another client");
        return;
    }
    if (c.inLobby) {
        c.inLobby = false;
        lobby_.erase(c.id);
        StopList(c);
    }
    uint64_t callsFrom = place->second.callsFrom;
    bool renamed = c.nickname != place->second.nickname;
    c.properties = std::move(place->second.properties);
    r.places.erase(place);
    if (r.places.empty()) {
        keptPlaces_.erase(r.name);
    }
    c.room = &r;
    c.actor = m.actor;
    c.claimKey = NewClaimKey();
    r.members.push_back(c.id);
    r.actors[c.actor] = c.id;
    r.emptySinceMs = -1;
    emptyRooms_.erase(r.name);
    // The returning client numbers its updates from its own start again.
    for (auto& [view, obj] : r.objects) {
        if (obj.owner == c.actor || (obj.owner == 0 && r.master == 0)) {
            obj.hasSequence = false;
        }
    }
    if (r.master == 0) {
        r.master = c.actor;
    }
    SendRoomTo(c, r, callsFrom);
    SendToRejoiners(r, PlayerReturned{c.actor}, c.id);
    if (renamed) {
        SendToRoom(r, NicknameChanged{c.actor, c.nickname}, c.id);
    }
    MarkListChanged(r);
    spdlog::info("relay: peer {} ('{}') came back into room '{}' as actor {}", c.id, c.nickname,
                 r.name, c.actor);
}

void RoomService::HandlePlayerTtl(Client& c, const SetPlayerTtl& m) {
    if (c.room == nullptr) {
        return;
    }
    Room& r = *c.room;
    if (c.actor != r.master) {
        Refuse(c, "player time to live (not master)", 0);
        return;
    }
    r.playerTtlMs = std::min(m.playerTtlMs, limits_.maxPlayerTtlMs);
    for (PeerId p : r.members) {
        Client& member = *clients_.at(p);
        if (member.rejoins) {
            Send(p, RejoinKey{member.actor, member.claimKey, r.playerTtlMs});
        }
    }
}

void RoomService::ExpirePlaces() {
    std::vector<std::string> names(keptPlaces_.begin(), keptPlaces_.end());
    for (const auto& name : names) {
        Room& r = *rooms_.at(name);
        std::vector<int32_t> expired;
        for (const auto& [actor, place] : r.places) {
            if (nowMs_ >= place.deadlineMs) {
                expired.push_back(actor);
            }
        }
        for (int32_t actor : expired) {
            r.places.erase(actor);
            if (r.places.empty()) {
                keptPlaces_.erase(name);
            }
            spdlog::info("relay: the place of actor {} in room '{}' was not claimed in time", actor,
                         name);
            if (ForgetActor(r, actor)) {
                break;  // the room went with its last player
            }
        }
    }
}

void RoomService::LeaveRoom(Client& c, bool tellClient) {
    Room* rp = c.room;
    if (rp == nullptr) {
        return;
    }
    Room& r = *rp;
    int32_t actor = c.actor;
    c.room = nullptr;
    c.actor = 0;
    r.members.erase(std::remove(r.members.begin(), r.members.end(), c.id), r.members.end());
    r.actors.erase(actor);
    if (tellClient) {
        Send(c.id, RoomLeft{});
    }

    c.claimKey.clear();
    spdlog::info("relay: peer {} left room '{}' ({} players)", c.id, r.name, r.members.size());
    ForgetActor(r, actor);
}

bool RoomService::ForgetActor(Room& r, int32_t actor) {
    // The leaver's objects go on every peer, with their history; room objects stay. A room that
    // keeps its leavers' objects turns them into room objects instead: every peer keeps them and
    // the master client controls them from now on.
    const auto keep = r.properties.find(KEEP_LEAVER_OBJECTS_PROPERTY);
    const bool* keepFlag = keep != r.properties.end() ? std::get_if<bool>(&keep->second) : nullptr;
    const bool keepObjects = keepFlag != nullptr && *keepFlag;
    std::vector<uint32_t> gone;
    std::vector<uint32_t> kept;
    for (const auto& entry : r.replay) {
        if (!entry.isCall && r.objects.count(entry.viewId) != 0 &&
            r.objects[entry.viewId].owner == actor) {
            (keepObjects ? kept : gone).push_back(entry.viewId);
        }
    }
    for (uint32_t view : gone) {
        r.objects.erase(view);
    }
    for (uint32_t view : kept) {
        r.objects[view] = Room::Object{0};
    }
    for (Room::Entry& e : r.replay) {
        if (e.isCall || std::find(kept.begin(), kept.end(), e.viewId) == kept.end()) {
            continue;
        }
        // A later joiner learns the kept object as the room's.
        Message m;
        if (Decode(e.bytes.data(), e.bytes.size(), Direction::ToClient, m) == DecodeError::Ok) {
            if (auto* created = std::get_if<ObjectCreated>(&m)) {
                created->owner = 0;
                std::vector<uint8_t> bytes;
                if (Encode(m, bytes)) {
                    r.replayBytes = r.replayBytes - e.bytes.size() + bytes.size();
                    e.bytes = std::move(bytes);
                }
            }
        }
    }
    std::erase_if(r.replay, [&](const Room::Entry& e) {
        bool viewGone = std::find(gone.begin(), gone.end(), e.viewId) != gone.end();
        bool viewKept = std::find(kept.begin(), kept.end(), e.viewId) != kept.end();
        bool drop = viewGone || (e.isCall && e.sender == actor && !viewKept);
        if (drop) {
            r.replayBytes -= e.bytes.size();
            r.bufferedCalls -= e.isCall ? 1 : 0;
        }
        return drop;
    });
    for (uint32_t view : gone) {
        SendToRoom(r, ObjectDestroyed{view});
    }
    SendToRoom(r, PlayerLeft{actor});
    if (r.master == actor) {
        SwitchMaster(r, actor);
    }
    if (r.Deserted()) {
        if (r.emptyRoomTtlMs == 0) {
            RemoveRoom(r.name);
            return true;
        }
        r.emptySinceMs = nowMs_;
        emptyRooms_.insert(r.name);
    }
    MarkListChanged(r);
    return false;
}

void RoomService::RemoveRoom(std::string name) {
    spdlog::info("relay: room '{}' removed", name);
    auto it = rooms_.find(name);
    if (it != rooms_.end()) {
        auto count = roomsByAddress_.find(it->second->creatorAddress);
        if (count != roomsByAddress_.end() && --count->second == 0) {
            roomsByAddress_.erase(count);
        }
        rooms_.erase(it);
    }
    emptyRooms_.erase(name);
    keptPlaces_.erase(name);
    listChanged_.insert(name);
}

void RoomService::MarkListChanged(const Room& room) {
    listChanged_.insert(room.name);
}

// True when merging `changes` into `target` keeps it within the key and byte limits.
bool RoomService::Fits(const Properties& target, const Properties& changes,
                       size_t byteLimit) const {
    Properties merged = target;
    MergeProperties(merged, changes);
    return merged.size() <= MAX_PROPERTIES && EncodedSize(merged) <= byteLimit;
}

bool RoomService::Controls(const Client& c, const Room& room, int32_t owner) const {
    return owner == 0 ? c.actor == room.master : c.actor == owner;
}

void RoomService::Refuse(Client& c, const char* what, uint32_t viewId) {
    ++stats_.refusedOwnership;
    // Log the first refusals of a peer and then every 64th, so a confused client cannot fill
    // the log.
    if (c.refusals < 4 || c.refusals % 64 == 0) {
        spdlog::warn("relay: refused {} from peer {} (actor {}) on view {}", what, c.id, c.actor,
                     viewId);
    }
    ++c.refusals;
}

void RoomService::HandleRoomProperties(Client& c, SetRoomProperties& m) {
    if (c.room == nullptr) {
        return;
    }
    Room& r = *c.room;
    if (!Fits(r.properties, m.properties, limits_.maxRoomPropertyBytes)) {
        spdlog::warn("relay: room '{}' property limit reached, change from peer {} refused", r.name,
                     c.id);
        return;
    }
    MergeProperties(r.properties, m.properties);
    if (TouchesLobby(m.properties, r.lobbyKeys)) {
        MarkListChanged(r);
    }
    SendToRoom(r, RoomPropertiesChanged{std::move(m.properties), r.visible, r.open});
}

void RoomService::HandleRoomFlags(Client& c, const SetRoomFlags& m) {
    if (c.room == nullptr) {
        return;
    }
    Room& r = *c.room;
    if (c.actor != r.master) {
        Refuse(c, "room flags (not master)", 0);
        return;
    }
    r.visible = m.visible;
    r.open = m.open;
    MarkListChanged(r);
    SendToRoom(r, RoomPropertiesChanged{{}, r.visible, r.open});
}

void RoomService::HandlePlayerProperties(Client& c, SetPlayerProperties& m) {
    if (!Fits(c.properties, m.properties, limits_.maxPlayerPropertyBytes)) {
        spdlog::warn("relay: player property limit reached for peer {}", c.id);
        return;
    }
    MergeProperties(c.properties, m.properties);
    if (c.room != nullptr) {
        SendToRoom(*c.room, PlayerPropertiesChanged{c.actor, std::move(m.properties)});
    }
}

void RoomService::HandleInstantiate(Client& c, Instantiate& m) {
    if (c.room == nullptr) {
        return;
    }
    Room& r = *c.room;
    if (m.roomObject && c.actor != r.master) {
        Refuse(c, "room object (not master)", 0);
        return;
    }
    if (m.prefab.empty() || r.objects.size() >= limits_.maxObjectsPerRoom ||
        r.replayBytes >= limits_.maxReplayBytesPerRoom) {
        spdlog::warn("relay: instantiation of '{}' by peer {} refused ({} objects in '{}')",
                     m.prefab, c.id, r.objects.size(), r.name);
        return;
    }
    ObjectCreated created;
    created.viewId = r.nextViewId++;
    created.owner = m.roomObject ? 0 : c.actor;
    created.creator = c.actor;
    created.requestId = m.requestId;
    created.prefab = std::move(m.prefab);
    created.position = m.position;
    created.rotation = m.rotation;
    created.group = m.group;
    created.data = std::move(m.data);
    if (!Encode(Message{created}, scratch_)) {
        return;
    }
    r.objects[created.viewId] = Room::Object{created.owner};
    r.replay.push_back(Room::Entry{false, created.viewId, c.actor, scratch_, r.nextSerial++});
    r.replayBytes += scratch_.size();
    SendEncoded(r.members, Channel::Reliable, scratch_);
}

void RoomService::HandleDestroy(Client& c, const DestroyObject& m) {
    if (c.room == nullptr) {
        return;
    }
    Room& r = *c.room;
    auto it = r.objects.find(m.viewId);
    if (it == r.objects.end()) {
        return;  // already gone: a destroy racing with the owner's departure
    }
    if (!Controls(c, r, it->second.owner)) {
        Refuse(c, "destroy", m.viewId);
        return;
    }
    r.objects.erase(it);
    std::erase_if(r.replay, [&](const Room::Entry& e) {
        bool drop = e.viewId == m.viewId;
        if (drop) {
            r.replayBytes -= e.bytes.size();
            r.bufferedCalls -= e.isCall ? 1 : 0;
        }
        return drop;
    });
    SendToRoom(r, ObjectDestroyed{m.viewId});
}

void RoomService::HandleRpc(Client& c, Rpc& m) {
    if (c.room == nullptr) {
        return;
    }
    Room& r = *c.room;
    if (r.objects.count(m.viewId) == 0) {
        return;  // the view was destroyed while the call was on its way
    }
    RpcEvent ev{c.actor, m.viewId, std::move(m.method), std::move(m.args)};
    if (!Encode(Message{ev}, scratch_)) {
        return;
    }
    if (m.buffered) {
        if (r.bufferedCalls < limits_.maxBufferedCallsPerRoom &&
            r.replayBytes + scratch_.size() <= limits_.maxReplayBytesPerRoom) {
            r.replay.push_back(Room::Entry{true, m.viewId, c.actor, scratch_, r.nextSerial++});
            r.replayBytes += scratch_.size();
            ++r.bufferedCalls;
        } else if (!r.bufferFullWarned) {
            r.bufferFullWarned = true;
            spdlog::warn(
                "relay: room '{}' holds {} buffered calls ({} bytes); later ones are "
                "relayed only",
                r.name, r.bufferedCalls, r.replayBytes);
        }
    }
    SendEncoded(r.members, Channel::Reliable, scratch_);
}

void RoomService::HandleState(Client& c, State& m) {
    if (c.room == nullptr) {
        return;
    }
    Room& r = *c.room;
    auto it = r.objects.find(m.viewId);
    if (it == r.objects.end()) {
        return;
    }
    Room::Object& obj = it->second;
    if (!Controls(c, r, obj.owner)) {
        Refuse(c, "state", m.viewId);
        return;
    }
    if (obj.hasSequence && !SequenceNewer(m.sequence, obj.lastSequence)) {
        ++stats_.staleStatesDropped;
        return;
    }
    obj.hasSequence = true;
    obj.lastSequence = m.sequence;
    SendToRoom(r, StateEvent{c.actor, m.viewId, m.sequence, std::move(m.values)}, c.id);
}

void RoomService::HandleLoadScene(Client& c, LoadScene& m) {
    if (c.room == nullptr) {
        return;
    }
    Room& r = *c.room;
    if (c.actor != r.master) {
        Refuse(c, "scene load (not master)", 0);
        return;
    }
    r.scene = m.scene;
    spdlog::info("relay: room '{}' loads scene '{}'", r.name, r.scene);
    SendToRoom(r, SceneLoad{std::move(m.scene)});
}

// Sends the next parts of a lobby peer's room list while its backlog allows; true once the
// whole list went out (an empty lobby still gets one empty list).
bool RoomService::SendListPart(Client& c) {
    if (!c.listSentAny && !c.lists.Take(1.0, nowMs_)) {
        return false;  // asked again too soon: the list waits for a token
    }
    // Local and remote rooms in one name order; a local room hides a remote one of its name.
    const auto& remote = cluster_.rooms;
    while (out_.QueuedBytes(c.id) < limits_.lobbyBacklogBytes) {
        RoomList chunk;
        size_t bytes = 0;
        auto it = c.listSentAny ? rooms_.upper_bound(c.listAfter) : rooms_.begin();
        auto rit = c.listSentAny ? remote.upper_bound(c.listAfter) : remote.begin();
        bool full = false;
        while (it != rooms_.end() || rit != remote.end()) {
            bool takeLocal = rit == remote.end() || (it != rooms_.end() && it->first <= rit->first);
            RoomRecord rec;
            if (takeLocal) {
                if (rit != remote.end() && rit->first == it->first) {
                    ++rit;
                }
                if (!it->second->visible) {
                    ++it;
                    continue;
                }
                rec = it->second->Listing();
            } else {
                if (!rit->second.visible) {
                    ++rit;
                    continue;
                }
                rec = rit->second.record;
            }
            size_t size = EncodedSize(rec);
            if (!chunk.rooms.empty() && bytes + size > ROOM_LIST_CHUNK_BYTES) {
                full = true;
                break;
            }
            bytes += size;
            // Listed from now on, so that its removal is announced even before the next flush.
            listed_.insert(rec.name);
            chunk.rooms.push_back(std::move(rec));
            if (takeLocal) {
                ++it;
            } else {
                ++rit;
            }
        }
        if (!chunk.rooms.empty()) {
            c.listAfter = chunk.rooms.back().name;
        }
        if (!chunk.rooms.empty() || !c.listSentAny) {
            Send(c.id, chunk);
            c.listSentAny = true;
        }
        if (!full) {
            return true;
        }
    }
    return false;
}

// Sends the first `count` records of `all` to `peers`, cut into bounded messages.
void RoomService::SendChanges(const std::vector<PeerId>& peers, const std::vector<RoomRecord>& all,
                              size_t count) {
    if (peers.empty() || count == 0) {
        return;
    }
    RoomList chunk;
    size_t bytes = 0;
    auto flush = [&] {
        if (Encode(Message{chunk}, scratch_)) {
            SendEncoded(peers, Channel::Reliable, scratch_);
        }
        chunk.rooms.clear();
        bytes = 0;
    };
    for (size_t i = 0; i < count; ++i) {
        size_t size = EncodedSize(all[i]);
        if (!chunk.rooms.empty() && bytes + size > ROOM_LIST_CHUNK_BYTES) {
            flush();
        }
        bytes += size;
        chunk.rooms.push_back(all[i]);
    }
    flush();
}

void RoomService::FlushLobby() {
    if (listChanged_.empty()) {
        return;
    }
    // In name order, as room lists are sent.
    std::vector<RoomRecord> changes;
    for (const auto& name : listChanged_) {
        auto it = rooms_.find(name);
        auto rit = cluster_.rooms.find(name);
        if (it != rooms_.end() ? it->second->visible
                               : rit != cluster_.rooms.end() && rit->second.visible) {
            changes.push_back(it != rooms_.end() ? it->second->Listing() : rit->second.record);
            listed_.insert(name);
        } else if (listed_.erase(name) != 0) {
            RoomRecord removed;
            removed.name = name;
            removed.removed = true;
            changes.push_back(std::move(removed));
        }
    }
    listChanged_.clear();
    if (changes.empty() || lobby_.empty()) {
        return;
    }
    std::vector<PeerId> peers;
    for (PeerId p : lobby_) {
        if (listing_.count(p) == 0) {
            peers.push_back(p);
        }
    }
    SendChanges(peers, changes, changes.size());
    // A peer still receiving its list hears of the rooms it was already sent; the others reach
    // it as they are now when its list gets to them.
    for (PeerId p : listing_) {
        const Client& c = *clients_.at(p);
        if (!c.listSentAny) {
            continue;
        }
        auto end = std::upper_bound(
            changes.begin(), changes.end(), c.listAfter,
            [](const std::string& name, const RoomRecord& r) { return name < r.name; });
        SendChanges({p}, changes, static_cast<size_t>(end - changes.begin()));
    }
}

void RoomService::Tick(int64_t nowMs) {
    nowMs_ = nowMs;
    ExpirePlaces();
    std::vector<std::string> expired;
    for (const auto& name : emptyRooms_) {
        const Room& room = *rooms_.at(name);
        if (nowMs - room.emptySinceMs >= room.emptyRoomTtlMs) {
            expired.push_back(name);
        }
    }
    for (const auto& name : expired) {
        RemoveRoom(name);
    }
    if (nowMs - lastListFlushMs_ >= limits_.roomListIntervalMs) {
        lastListFlushMs_ = nowMs;
        FlushLobby();
    }
    for (auto it = listing_.begin(); it != listing_.end();) {
        if (SendListPart(*clients_.at(*it))) {
            it = listing_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace hf::relay
