#pragma once

// The lobby and rooms of one region, independent of the transport: decoded messages come in
// with the id of the peer that sent them, encoded messages go out through an Outbox. Every
// sender is stamped here from the peer id; nothing a client writes can name another player.

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/DisconnectCause.h"
#include "protocol/Messages.h"

#include "server/relay/RateLimiter.h"

namespace hf::relay {

// Transport-level identity of a connected peer; never reused while the server runs.
using PeerId = uint32_t;

// Where the room service sends what it produces. Implemented over ENet by RelayServer.
class Outbox {
public:
    virtual ~Outbox() = default;
    // Sends one encoded message to each of `count` peers on channel `ch`.
    virtual void Send(const PeerId* peers, size_t count, protocol::Channel ch,
                      const std::vector<uint8_t>& bytes) = 0;
    // Disconnects a peer with a cause; the service has already removed it from its room.
    virtual void Kick(PeerId peer, protocol::DisconnectCause cause) = 0;
    // Bytes sent to the peer that it has not acknowledged yet, waiting ones included. Room
    // lists are sent on only as the peer reads them.
    virtual size_t QueuedBytes(PeerId /*peer*/) { return 0; }
};

// Counts the room service keeps bounded (per server or per room).
struct ServiceLimits {
    size_t maxRooms = 2000;                 // rooms alive at once on this server
    size_t maxRoomsPerAddress = 32;         // rooms alive at once created from one network address
    size_t maxObjectsPerRoom = 1024;        // networked objects alive in one room
    size_t maxBufferedCallsPerRoom = 2048;  // calls kept for later joiners in one room
    uint32_t maxEmptyRoomTtlMs = 10000;     // longest time an empty room is kept
    int64_t roomListIntervalMs = 100;       // lobby updates are coalesced over this interval
    // A lobby peer's room list goes out in chunks while fewer bytes than this wait for it.
    size_t lobbyBacklogBytes = 128 * 1024;
    // Whole room lists one peer may start (joining the lobby again after leaving it): a burst,
    // then one per 1 / rate seconds. A join past them waits for its list.
    double lobbyListsPerSecond = 0.2;
    double lobbyListsBurst = 2.0;
    size_t maxRoomPropertyBytes = 64 * 1024;    // encoded size of a room's property table
    size_t maxPlayerPropertyBytes = 8 * 1024;   // encoded size of a player's property table
    size_t maxReplayBytesPerRoom = 256 * 1024;  // instantiations and buffered calls kept
    // How long a room keeps the place of a player whose connection dropped, unless its master
    // asks for another time (SetPlayerTtl), and the longest time it may ask for.
    uint32_t defaultPlayerTtlMs = 60000;
    uint32_t maxPlayerTtlMs = 300000;
};

// A room of the region held by another relay, as the cluster directory lists it.
struct RemoteRoom {
    protocol::RoomRecord record;
    bool visible = true;  // listed in the lobby; a private room is still joined by name
    std::string relay;    // "host:port" clients connect to
    bool operator==(const RemoteRoom&) const = default;
};

// What the other relays of the region hold, as last read from the directory.
struct ClusterView {
    std::map<std::string, RemoteRoom> rooms;   // by room name
    std::map<std::string, size_t> relayLoads;  // rooms per relay address
    std::set<std::string> changed;             // room names added, changed or gone since the
                                               // view the service had before
};

// Totals since the service started, for logs and benchmarks.
struct ServiceStats {
    uint64_t messagesIn = 0;       // messages handled
    uint64_t messagesRelayed = 0;  // deliveries to peers (one per recipient)
    uint64_t staleStatesDropped = 0;
    uint64_t refusedOwnership = 0;  // state, destroy or room-object requests refused
};

class RoomService {
public:
    // `region` is reported to every client on connect; `out` must outlive the service.
    RoomService(std::string region, ServiceLimits limits, Outbox& out);
    ~RoomService();

    RoomService(const RoomService&) = delete;
    RoomService& operator=(const RoomService&) = delete;

    // A peer passed the connect checks: greet it with the region. `address` is its network
    // address without the port; rooms are counted per address.
    // `followsRedirects` is false for clients too old to understand RoomRedirect;
    // `redirected` is true for one that a RoomRedirect sent here (its creates stay here);
    // `rejoins` is false for clients too old to come back after a dropped connection.
    void OnPeerConnected(PeerId peer, const std::string& address, bool followsRedirects = true,
                         bool redirected = false, bool rejoins = true);
    // A peer is gone: leave its room and the lobby. With `dropped` (the connection was lost
    // rather than closed by the client or the server) a client that can come back keeps its
    // place in its room for the room's player time to live: its objects stay, the others are
    // told it is inactive, and it leaves for good when the time runs out.
    void OnPeerLeft(PeerId peer, bool dropped = false);
    // One valid message from a peer.
    void OnMessage(PeerId peer, protocol::Message&& message);
    // Advances time (milliseconds on any steady clock): expires empty rooms, sends lobby updates
    // and the next parts of room lists.
    void Tick(int64_t nowMs);

    // Takes what the other relays of the region hold (see ClusterDirectory): their rooms join
    // the lobby, joins of their rooms are redirected there, and a room is created on the
    // least loaded relay.
    void SetCluster(ClusterView view);
    // This relay's rooms, as the directory should list them.
    std::vector<RemoteRoom> LocalRooms() const;

    size_t RoomCount() const { return rooms_.size(); }
    size_t PeerCount() const { return clients_.size(); }
    const ServiceStats& Stats() const { return stats_; }

private:
    struct Client;
    struct Room;

    void Send(PeerId peer, const protocol::Message& m);
    void SendToRoom(const Room& room, const protocol::Message& m, PeerId except = 0);
    void SendEncoded(const std::vector<PeerId>& peers, protocol::Channel ch,
                     const std::vector<uint8_t>& bytes);
    void Fail(PeerId peer, protocol::Operation op, protocol::FailureCode code,
              const std::string& text);

    void HandleNickname(Client& c, protocol::SetNickname& m);
    void HandleJoinLobby(Client& c);
    void HandleLeaveLobby(Client& c);
    void HandleCreate(Client& c, protocol::CreateRoom& m);
    void HandleJoin(Client& c, protocol::JoinRoom& m);
    void HandleRoomProperties(Client& c, protocol::SetRoomProperties& m);
    void HandleRoomFlags(Client& c, const protocol::SetRoomFlags& m);
    void HandlePlayerProperties(Client& c, protocol::SetPlayerProperties& m);
    void HandleInstantiate(Client& c, protocol::Instantiate& m);
    void HandleDestroy(Client& c, const protocol::DestroyObject& m);
    void HandleRpc(Client& c, protocol::Rpc& m);
    void HandleState(Client& c, protocol::State& m);
    void HandleLoadScene(Client& c, protocol::LoadScene& m);
    void HandleRejoin(Client& c, const protocol::RejoinRoom& m);
    void HandlePlayerTtl(Client& c, const protocol::SetPlayerTtl& m);

    bool RedirectCreate(Client& c, const protocol::CreateRoom& m);
    void Redirect(Client& c, protocol::Operation op, const std::string& room,
                  const std::string& relay);
    void EnterRoom(Client& c, Room& room, protocol::Properties&& playerProperties);
    // Sends a client that entered (or came back into) the room the room, its players and its
    // objects; a returning one gets only the calls buffered since it dropped (`callsFrom`).
    void SendRoomTo(Client& c, Room& r, uint64_t callsFrom);
    void LeaveRoom(Client& c, bool tellClient);
    // Keeps the place of a client whose connection dropped.
    void KeepPlace(Client& c);
    // The usual leave handling for an actor no longer in the room's members: its objects and
    // calls go, the others are told, the room goes when nobody is left. True when the room
    // was removed.
    bool ForgetActor(Room& r, int32_t actor);
    // The room's master left or dropped: the next active player takes over (none: 0).
    void SwitchMaster(Room& r, int32_t oldMaster);
    void ExpirePlaces();
    std::string NewClaimKey();
    void SendToRejoiners(const Room& room, const protocol::Message& m, PeerId except = 0);
    void RemoveRoom(std::string name);
    void MarkListChanged(const Room& room);
    void StopList(Client& c);
    bool SendListPart(Client& c);
    void FlushLobby();
    void SendChanges(const std::vector<PeerId>& peers, const std::vector<protocol::RoomRecord>& all,
                     size_t count);
    bool Controls(const Client& c, const Room& room, int32_t owner) const;
    void Refuse(Client& c, const char* what, uint32_t viewId);
    bool Fits(const protocol::Properties& target, const protocol::Properties& changes,
              size_t byteLimit) const;

    std::string region_;
    ServiceLimits limits_;
    Outbox& out_;
    int64_t nowMs_ = 0;
    int64_t lastListFlushMs_ = 0;
    uint64_t generatedNames_ = 0;
    std::unordered_map<PeerId, std::unique_ptr<Client>> clients_;
    std::map<std::string, std::unique_ptr<Room>> rooms_;
    std::set<PeerId> lobby_;             // peers that receive room-list updates
    std::set<std::string> listChanged_;  // room names whose listing changed since the last flush
    std::set<std::string> listed_;       // room names the lobby currently lists
    std::set<std::string> emptyRooms_;   // rooms kept alive by their time to live
    std::set<std::string> keptPlaces_;   // rooms that keep the place of a dropped player
    std::random_device random_;          // claim keys
    std::set<PeerId> listing_;           // lobby peers whose room list is owed or on its way
    std::unordered_map<std::string, size_t> roomsByAddress_;  // live rooms per creator address
    std::vector<PeerId> recipients_;  // recipient list reused for every room broadcast
    ServiceStats stats_;
    std::vector<uint8_t> scratch_;
    ClusterView cluster_;  // the other relays of the region (empty outside a cluster)  // encode
                           // buffer reused for every message
};

}  // namespace hf::relay
