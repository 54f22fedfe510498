#pragma once

// The client of the realtime room service. Single-threaded: the game's main loop calls
// Service() every frame, and every callback fires from inside that call. In offline mode the
// same interface plays a one-player room locally, delivering everything through a local queue
// in order.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/net/NetTypes.h"
#include "engine/net/Regions.h"
#include "engine/net/StateStream.h"
#include "protocol/Messages.h"

struct _ENetHost;
struct _ENetPeer;

namespace hf::net {

// Starts a relay server inside this process for an embeddable region (the game passes one
// that runs hf::relay::EmbeddedServer). Returns an owner handle that keeps it running, or null
// with the reason in `error`.
using LocalServerStarter = std::function<std::shared_ptr<void>(
    const std::string& host, uint16_t port, const std::string& region, std::string* error)>;

struct ClientSettings {
    std::string regionsFile;     // empty: <assets>/regions.json
    uint32_t timeoutMs = 10000;  // silence after which the connection counts as lost
    uint32_t connectTimeoutMs = 4000;
    uint32_t localProbeTimeoutMs = 600;  // how long an embeddable region gets to answer
    int sendRate = 10;              // state updates per second for the objects this peer controls
    std::function<double()> clock;  // seconds on a steady clock; default: the system's
    LocalServerStarter startLocalServer;
    uint16_t applicationId = protocol::APPLICATION_ID;  // what the connect token carries
    uint16_t protocolVersion = protocol::PROTOCOL_VERSION;
    // After the connection to a room drops, try to come back into it by itself (first at
    // once, then after rejoinFirstDelayS, doubling up to rejoinMaxDelayS) for as long as the
    // room keeps the place. Without it only Rejoin() tries.
    bool autoRejoin = true;
    double rejoinFirstDelayS = 0.5;
    double rejoinMaxDelayS = 8.0;
};

enum class ClientState : uint8_t {
    Disconnected,
    Connecting,         // transport handshake running
    Authenticating,     // transport up, waiting for the server's welcome
    ConnectedToMaster,  // welcomed; may join the lobby or a room
    Joining,            // a create or join is on its way
    InRoom,
    Rejoining,  // the connection to the room dropped; coming back into it
    Leaving,
    Disconnecting,
};

class NetClient {
public:
    explicit NetClient(ClientSettings settings = {});
    ~NetClient();

    NetClient(const NetClient&) = delete;
    NetClient& operator=(const NetClient&) = delete;

    // Registers a callback target (not owned; remove it before destroying it).
    void AddCallbackTarget(INetCallbacks* target);
    void RemoveCallbackTarget(INetCallbacks* target);

    // Pumps the transport, delivers callbacks in order and sends due state updates.
    void Service();

    // Switches offline mode. Going offline ends any online connection (cause
    // DisconnectByClientLogic); going online leaves the offline room without callbacks.
    void SetOfflineMode(bool offline);
    bool OfflineMode() const { return offline_; }

    // Connects to the relay of a region code from the region table. An unknown code reports
    // OnDisconnected(InvalidRegion). False when a connection already exists or offline.
    bool ConnectToRegion(const std::string& code);
    // Connects to an explicit relay address; `embeddable` allows starting a local server.
    bool ConnectToAddress(const std::string& host, uint16_t port, bool embeddable = false);
    // Ends the connection (or the offline session); reports DisconnectByClientLogic.
    void Disconnect();
    // The region table's entry for a code (the table is read on first use); null when unknown.
    const RegionEntry* FindRegion(const std::string& code);
    // True when the last connection ended because the server refused it at the handshake (an
    // application id or protocol version it does not serve, or it is full), not by silence.
    bool RefusedAtConnect() const { return refusedAtConnect_; }

    // Joins the lobby: OnJoinedLobby, then room-list updates. False unless connected and idle.
    bool JoinLobby();
    // Stops the room-list updates (OnLeftLobby).
    bool LeaveLobby();
    // Asks for a room; an empty name lets the service choose one.
    bool CreateRoom(const std::string& name, const RoomOptions& options);
    // Asks to join a room by name, listed or private (OnJoinedRoom or OnJoinRoomFailed).
    bool JoinRoom(const std::string& name);
    // Leaves the current room (OnLeftRoom); the connection stays up.
    bool LeaveRoom();
    // After the connection to the room dropped: tries to come back now (also when a try is
    // already waiting for its turn). False when there is nothing to come back to.
    bool Rejoin();
    // True while the client tries to come back into its room after a drop.
    bool Rejoining() const { return state_ == ClientState::Rejoining; }
    // Seconds the room still keeps this client's place while it is Rejoining (0 otherwise).
    double RejoinSecondsLeft() const;
    // Closes the socket at once without a word to the server, as a lost network would; the
    // client carries on as after a timeout of its connection.
    void DropConnection();

    // The local nickname, sent now and with every later connection.
    void SetNickName(const std::string& name);
    const std::string& NickName() const { return nickName_; }
    // Merges properties into the local player's (a null value removes a key).
    bool SetLocalPlayerProperties(const Properties& changes);
    // Merges properties into the room's (a null value removes a key).
    bool SetRoomProperties(const Properties& changes);
    // Opens/closes and shows/hides the room; only the master client may.
    bool SetRoomFlags(bool visible, bool open);

    // Creates a networked object owned by this peer; returns the request id that the
    // OnInstantiate of the creator carries (0 when not in a room).
    uint32_t Instantiate(const std::string& prefab, Vec3 position, float rotation, uint8_t group,
                         const ValueList& data);
    // Creates a room object (master client only); owned by whoever is master.
    uint32_t InstantiateRoomObject(const std::string& prefab, Vec3 position, float rotation,
                                   uint8_t group, const ValueList& data);
    // Destroys an object this peer controls.
    bool Destroy(uint32_t viewId);
    // Calls `method` on a view on every peer including this one, through the server;
    // `buffered` keeps the call for later joiners.
    bool Rpc(uint32_t viewId, const std::string& method, const ValueList& args, bool buffered);
    // Loads a scene on every peer of the room (master client only); joiners load it too.
    bool LoadScene(const std::string& scene);

    // The observer that writes (controlled views) or reads (others) a view's streamed state.
    void SetStateObserver(uint32_t viewId, std::function<void(StateStream&)> observer);
    // State updates per second for controlled views (default 10).
    void SetSendRate(int perSecond);
    int SendRate() const { return sendRate_; }
    // While paused, received events wait in order (use while a scene loads).
    void SetMessageQueueRunning(bool running) { queueRunning_ = running; }

    // Sees every service message this client applies (offline: the local room's, as the server
    // would send them) and every state it streams, as the StateEvent the others receive. While
    // set, an offline room streams its states to the tap too. For recording matches.
    std::function<void(const protocol::Message&)> messageTap;
    // Turns this client into an onlooker of a recorded room: it leaves any session, sends
    // nothing, owns nothing and is never the master; Feed delivers the recorded messages (a
    // RoomJoined is received with local actor 0, which no player has; the recorder's own
    // RoomCreated and RoomLeft are not delivered). LeaveRoom leaves the recorded room as an
    // offline one is left; Disconnect or a change of offline mode ends the replay.
    void BeginReplay();
    void Feed(protocol::Message m);
    bool Replaying() const { return replaying_; }

    ClientState State() const { return state_; }
    // True once welcomed by the server (or in offline mode with a session running).
    bool IsConnectedAndReady() const;
    bool InLobby() const { return inLobby_; }
    // Also true while Rejoining: the room and its objects are kept, and what is sent to the
    // room meanwhile is dropped.
    bool InRoom() const { return state_ == ClientState::InRoom || Rejoining(); }
    // The joined room (null outside a room); valid until the next Service call changes it.
    const Room* CurrentRoom() const { return InRoom() ? &room_ : nullptr; }
    // The local actor number in the room (0 outside a room).
    int32_t LocalActor() const { return localActor_; }
    const Player* LocalPlayer() const;
    // A player of the current room by actor number; null when absent.
    const Player* FindPlayer(int32_t actor) const;
    // True when the local player is the room's master client (always in an offline room).
    bool IsMasterClient() const;
    // True when this peer controls the view: its owner, or the master for room objects, or
    // always in offline mode.
    bool IsMine(uint32_t viewId) const;
    const NetObject* FindObject(uint32_t viewId) const;
    const std::map<uint32_t, NetObject>& Objects() const { return objects_; }
    // The region the server reported ("" before the welcome).
    const std::string& Region() const { return region_; }
    // The scene the room last loaded through the service.
    const std::string& CurrentScene() const { return scene_; }

private:
    struct TransportUp {};
    struct TransportDown {
        DisconnectCause cause;
    };
    struct ConnectionLost {
        DisconnectCause cause;
    };
    using Inbound = std::variant<protocol::Message, TransportUp, TransportDown, ConnectionLost>;
    // What claims this client's place in its room after a drop, and where the room is.
    struct RejoinTicket {
        std::string room;
        int32_t actor = 0;
        std::string claimKey;
        uint32_t ttlMs = 0;
        std::string host;
        uint16_t port = 0;
    };

    double Now() const;
    bool Send(const protocol::Message& m);
    bool StartConnect();
    void PumpTransport();
    void OnTransportDisconnect(uint32_t data);
    // The room asked for is on another relay of the region: move there and ask again.
    void FollowRedirect(const protocol::RoomRedirect& r);
    void ResetSession();
    // The room connection went silent: keep the room and start coming back (true), or not.
    bool StartRejoining(DisconnectCause cause);
    // Starts the next try to come back when it is due, or gives up past the room's time.
    void ServiceRejoin();
    void GiveUpRejoin();
    // The room answered a try to come back: RoomJoined starts the resync, RejoinKey ends it.
    void BeginResync(protocol::RoomJoined& m);
    void EndResync();
    void Deliver(Inbound& in);
    void Apply(protocol::Message& m);
    void SendStates();
    template <class F>
    void Notify(F&& f);

    // Offline mode: what the server would send, queued locally.
    void OfflineEnterRoom(const std::string& name, const RoomOptions* options);
    uint32_t OfflineInstantiate(const std::string& prefab, Vec3 position, float rotation,
                                uint8_t group, const ValueList& data, bool roomObject);
    void Queue(protocol::Message m) { inbox_.emplace_back(std::move(m)); }

    ClientSettings settings_;
    RegionTable regions_;
    bool regionsLoaded_ = false;
    std::vector<INetCallbacks*> targets_;

    _ENetHost* host_ = nullptr;
    _ENetPeer* peer_ = nullptr;
    std::string hostAddress_;
    uint16_t port_ = 0;
    bool embeddable_ = false;
    std::string connectRegion_ = "local";  // region code a started local server reports
    bool triedEmbedded_ = false;
    bool disconnectRequested_ = false;
    bool refusedAtConnect_ = false;         // the server answered the last handshake with a refusal
    std::shared_ptr<void> embeddedServer_;  // keeps a server started by this client alive
    int64_t lastServiceRealMs_ = -1;
    int64_t lastStallRealMs_ = -1;  // when Service was last called after a long pause

    bool offline_ = false;
    bool replaying_ = false;
    bool offlineMasterReported_ = false;
    uint32_t offlineNextView_ = 1;

    ClientState state_ = ClientState::Disconnected;
    bool inLobby_ = false;
    bool createdPending_ = false;  // RoomCreated arrived, RoomJoined not yet
    // The create or join on its way, asked again on the relay a RoomRedirect names.
    std::vector<protocol::Message> roomRequest_;
    bool redirecting_ = false;  // connecting to that relay; its welcome is not reported
    int redirects_ = 0;         // followed for the current request
    std::string nickName_;
    Properties localProperties_;
    std::string region_;
    Room room_;
    int32_t localActor_ = 0;
    std::string scene_;
    std::map<uint32_t, NetObject> objects_;
    std::map<uint32_t, std::function<void(StateStream&)>> observers_;
    std::map<uint32_t, uint16_t> sentSequence_;      // last sequence sent per view
    std::map<uint32_t, uint16_t> receivedSequence_;  // newest sequence applied per view
    uint32_t nextRequestId_ = 1;
    int sendRate_ = 10;
    double nextStateSend_ = 0.0;

    RejoinTicket ticket_;  // valid while ticket_.actor != 0
    DisconnectCause lostCause_ = DisconnectCause::None;
    double rejoinDeadline_ = 0.0;  // Now() after which the room keeps the place no longer
    double nextRejoinTry_ = 0.0;
    double rejoinDelay_ = 0.0;
    // Between the RoomJoined and the RejoinKey of a return: the objects not confirmed yet, and
    // the players as the client knew them before the drop.
    bool resyncing_ = false;
    std::set<uint32_t> unconfirmed_;
    std::map<int32_t, Player> playersBefore_;
    int32_t masterBefore_ = 0;

    std::deque<Inbound> inbox_;
    bool queueRunning_ = true;
    bool inService_ = false;
    std::vector<uint8_t> scratch_;
};

}  // namespace hf::net
