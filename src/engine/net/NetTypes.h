#pragma once

// What the room service client reports to the game: players, rooms, networked objects, calls,
// and the callback interface through which it reports them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "protocol/DisconnectCause.h"
#include "protocol/Value.h"

namespace hf::net {

using protocol::DisconnectCause;
using protocol::Properties;
using protocol::Value;
using protocol::ValueList;
using protocol::Vec2;
using protocol::Vec3;

// A participant of the current room.
struct Player {
    int32_t actorNumber = 0;  // unique in the room, from 1, never reused
    std::string nickName;
    Properties customProperties;
    bool isLocal = false;
    bool isMasterClient = false;
    // The player's connection dropped: the room keeps it, its objects and its place while it
    // may come back; its objects stand still meanwhile.
    bool isInactive = false;
};

// How a room is created.
struct RoomOptions {
    uint8_t maxPlayers = 0;       // 0 allows the service's largest room (255)
    bool isVisible = true;        // listed in the lobby
    bool isOpen = true;           // others may join
    uint32_t emptyRoomTtlMs = 0;  // how long the room outlives its last player
    // How long the room keeps the place of a player whose connection dropped (the service
    // bounds it); 0 keeps none: a dropped player leaves at once.
    uint32_t playerTtlMs = 60000;
    Properties customRoomProperties;
    std::vector<std::string> customRoomPropertiesForLobby;  // keys shown in the room list
};

// One entry of a lobby room-list update.
struct RoomInfo {
    std::string name;
    bool removedFromList = false;  // the room left the list; the other fields are empty
    uint8_t playerCount = 0;
    uint8_t maxPlayers = 0;
    bool isOpen = true;
    Properties customProperties;  // the lobby-listed properties only
};

// The room this client is in.
struct Room {
    std::string name;
    uint8_t maxPlayers = 0;
    bool isVisible = true;
    bool isOpen = true;
    uint32_t emptyRoomTtlMs = 0;
    Properties customProperties;
    std::vector<std::string> propertiesListedInLobby;
    std::map<int32_t, Player> players;  // by actor number
    int32_t masterClientId = 0;
};

// A networked object, created through the service on every peer of the room.
struct NetObject {
    uint32_t viewId = 0;     // allocated by the service, unique in the room
    int32_t ownerActor = 0;  // 0 for a room object (controlled by the master client)
    int32_t creatorActor = 0;
    uint32_t requestId = 0;  // what Instantiate returned to the creator
    std::string prefabName;
    Vec3 position;
    float rotation = 0.0f;  // degrees about the view axis
    uint8_t group = 0;      // interest group
    ValueList instantiationData;
    bool IsRoomObject() const { return ownerActor == 0; }
};

// A remote call as every peer receives it.
struct RpcCall {
    int32_t senderActor = 0;  // stamped by the server (the local actor offline)
    uint32_t viewId = 0;
    std::string method;
    ValueList args;
};

// Receives the client's callbacks. Every method runs from NetClient::Service on the thread
// that calls it; the defaults do nothing.
class INetCallbacks {
public:
    virtual ~INetCallbacks() = default;
    virtual void OnConnected() {}
    virtual void OnConnectedToMaster() {}
    virtual void OnDisconnected(DisconnectCause) {}
    virtual void OnJoinedLobby() {}
    virtual void OnLeftLobby() {}
    virtual void OnRoomListUpdate(const std::vector<RoomInfo>&) {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(int16_t /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinedRoom() {}
    virtual void OnJoinRoomFailed(int16_t /*code*/, const std::string& /*message*/) {}
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEnteredRoom(const Player&) {}
    virtual void OnPlayerLeftRoom(const Player&) {}
    virtual void OnMasterClientSwitched(const Player&) {}
    // Another player's connection dropped; the room keeps its place (Player::isInactive).
    virtual void OnPlayerInactive(const Player&) {}
    // An inactive player came back as the same actor.
    virtual void OnPlayerReturned(const Player&) {}
    // This client's connection to its room dropped. The room, its players and objects stay as
    // they were while the client tries to come back (NetClient::Rejoining) for at most
    // `secondsLeft`; OnRejoinedRoom follows when it is back, OnDisconnected when it gives up.
    virtual void OnConnectionLost(DisconnectCause, double /*secondsLeft*/) {}
    // Back in the room after a drop as the same actor: objects destroyed meanwhile were
    // reported destroyed, new ones instantiated, and players that came or went reported.
    virtual void OnRejoinedRoom() {}
    // The room refused to give this client its place back (it is no longer kept, or the room
    // is gone); OnDisconnected follows.
    virtual void OnRejoinFailed(int16_t /*code*/, const std::string& /*message*/) {}
    virtual void OnRoomPropertiesUpdate(const Properties& /*changed*/) {}
    virtual void OnPlayerPropertiesUpdate(const Player&, const Properties& /*changed*/) {}
    // A networked object was created (also replayed to a joiner for existing objects).
    virtual void OnInstantiate(const NetObject&) {}
    // A networked object was destroyed (its owner left, or its controller destroyed it).
    virtual void OnDestroyObject(const NetObject&) {}
    // A remote call arrived in relay order; the sender's own calls arrive here too.
    virtual void OnRpc(const RpcCall&) {}
    // The room's master loaded a scene through the service; every peer should load it.
    virtual void OnLoadScene(const std::string&) {}
};

}  // namespace hf::net
