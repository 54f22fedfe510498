#pragma once

// The one table of the room service's messages. Every message is a row:
//   X(Name, id, direction, channel, FIELDS)
// and FIELDS(F) lists its fields as F(type, name, limit) in wire order. The limit is the largest
// byte length of a string or the largest item count of a list (0 for fixed-size fields).
// Message structs, encoding, decoding and their bounds are all generated from these rows, so a
// field can never be written one way and read another. Ids are part of the wire format: never
// renumber a row, only add new ones.

// Records that appear inside messages, in the same F(type, name, limit) form.
#define HF_RECORD_PLAYER(F)                                      \
    F(int32_t, actor, 0)                                         \
    F(std::string, nickname, ::hf::protocol::MAX_NICKNAME_BYTES) \
    F(::hf::protocol::Properties, properties, ::hf::protocol::MAX_PROPERTIES)

#define HF_RECORD_ROOM(F)                                     \
    F(std::string, name, ::hf::protocol::MAX_ROOM_NAME_BYTES) \
    F(bool, removed, 0)                                       \
    F(uint8_t, playerCount, 0)                                \
    F(uint8_t, maxPlayers, 0)                                 \
    F(bool, open, 0)                                          \
    F(::hf::protocol::Properties, properties, ::hf::protocol::MAX_PROPERTIES)

// ---- client to server -------------------------------------------------------------------
#define HF_FIELDS_SetNickname(F) F(std::string, nickname, ::hf::protocol::MAX_NICKNAME_BYTES)
#define HF_FIELDS_JoinLobby(F)
#define HF_FIELDS_LeaveLobby(F)
#define HF_FIELDS_CreateRoom(F)                                               \
    F(std::string, name, ::hf::protocol::MAX_ROOM_NAME_BYTES)                 \
    F(uint8_t, maxPlayers, 0)                                                 \
    F(bool, visible, 0)                                                       \
    F(bool, open, 0)                                                          \
    F(uint32_t, emptyRoomTtlMs, 0)                                            \
    F(::hf::protocol::Properties, properties, ::hf::protocol::MAX_PROPERTIES) \
    F(::hf::protocol::StringList, lobbyKeys, ::hf::protocol::MAX_LOBBY_KEYS)  \
    F(::hf::protocol::Properties, playerProperties, ::hf::protocol::MAX_PROPERTIES)
#define HF_FIELDS_JoinRoom(F)                                 \
    F(std::string, name, ::hf::protocol::MAX_ROOM_NAME_BYTES) \
    F(::hf::protocol::Properties, playerProperties, ::hf::protocol::MAX_PROPERTIES)
#define HF_FIELDS_LeaveRoom(F)
#define HF_FIELDS_SetRoomProperties(F) \
    F(::hf::protocol::Properties, properties, ::hf::protocol::MAX_PROPERTIES)
#define HF_FIELDS_SetRoomFlags(F) F(bool, visible, 0) F(bool, open, 0)
#define HF_FIELDS_SetPlayerProperties(F) \
    F(::hf::protocol::Properties, properties, ::hf::protocol::MAX_PROPERTIES)
#define HF_FIELDS_Instantiate(F)                           \
    F(uint32_t, requestId, 0)                              \
    F(std::string, prefab, ::hf::protocol::MAX_NAME_BYTES) \
    F(::hf::protocol::Vec3, position, 0)                   \
    F(float, rotation, 0)                                  \
    F(uint8_t, group, 0)                                   \
    F(bool, roomObject, 0)                                 \
    F(::hf::protocol::ValueList, data, ::hf::protocol::MAX_VALUES)
#define HF_FIELDS_DestroyObject(F) F(uint32_t, viewId, 0)
#define HF_FIELDS_Rpc(F)                                           \
    F(uint32_t, viewId, 0)                                         \
    F(std::string, method, ::hf::protocol::MAX_NAME_BYTES)         \
    F(::hf::protocol::ValueList, args, ::hf::protocol::MAX_VALUES) \
    F(bool, buffered, 0)
#define HF_FIELDS_State(F)   \
    F(uint32_t, viewId, 0)   \
    F(uint16_t, sequence, 0) \
    F(::hf::protocol::ValueList, values, ::hf::protocol::MAX_VALUES)
#define HF_FIELDS_LoadScene(F) F(std::string, scene, ::hf::protocol::MAX_NAME_BYTES)
// Comes back into a room after the connection dropped: `actor` is the place the room keeps for
// this player and `claimKey` the key the server handed out with it (RejoinKey).
#define HF_FIELDS_RejoinRoom(F)                               \
    F(std::string, name, ::hf::protocol::MAX_ROOM_NAME_BYTES) \
    F(int32_t, actor, 0)                                      \
    F(std::string, claimKey, ::hf::protocol::MAX_CLAIM_KEY_BYTES)
// How long the room keeps the place of a player whose connection dropped (master only).
#define HF_FIELDS_SetPlayerTtl(F) F(uint32_t, playerTtlMs, 0)

// ---- server to client -------------------------------------------------------------------
#define HF_FIELDS_Welcome(F) F(std::string, region, ::hf::protocol::MAX_REGION_BYTES)
#define HF_FIELDS_LobbyJoined(F)
#define HF_FIELDS_LobbyLeft(F)
#define HF_FIELDS_RoomList(F) \
    F(std::vector<::hf::protocol::RoomRecord>, rooms, ::hf::protocol::MAX_ROOMS_PER_LIST)
#define HF_FIELDS_RoomCreated(F)
#define HF_FIELDS_OperationFailed(F) \
    F(uint8_t, operation, 0)         \
    F(int16_t, code, 0)              \
    F(std::string, message, ::hf::protocol::MAX_MESSAGE_TEXT_BYTES)
#define HF_FIELDS_RoomJoined(F)                                               \
    F(std::string, name, ::hf::protocol::MAX_ROOM_NAME_BYTES)                 \
    F(uint8_t, maxPlayers, 0)                                                 \
    F(bool, visible, 0)                                                       \
    F(bool, open, 0)                                                          \
    F(uint32_t, emptyRoomTtlMs, 0)                                            \
    F(::hf::protocol::Properties, properties, ::hf::protocol::MAX_PROPERTIES) \
    F(::hf::protocol::StringList, lobbyKeys, ::hf::protocol::MAX_LOBBY_KEYS)  \
    F(int32_t, localActor, 0)                                                 \
    F(int32_t, masterActor, 0)                                                \
    F(std::string, scene, ::hf::protocol::MAX_NAME_BYTES)                     \
    F(std::vector<::hf::protocol::PlayerRecord>, players, ::hf::protocol::MAX_PLAYERS_PER_ROOM)
#define HF_FIELDS_RoomLeft(F)
#define HF_FIELDS_PlayerEntered(F) F(::hf::protocol::PlayerRecord, player, 0)
#define HF_FIELDS_PlayerLeft(F) F(int32_t, actor, 0)
#define HF_FIELDS_MasterSwitched(F) F(int32_t, actor, 0)
#define HF_FIELDS_RoomPropertiesChanged(F)                                 \
    F(::hf::protocol::Properties, changed, ::hf::protocol::MAX_PROPERTIES) \
    F(bool, visible, 0)                                                    \
    F(bool, open, 0)
#define HF_FIELDS_PlayerPropertiesChanged(F) \
    F(int32_t, actor, 0)                     \
    F(::hf::protocol::Properties, changed, ::hf::protocol::MAX_PROPERTIES)
#define HF_FIELDS_NicknameChanged(F) \
    F(int32_t, actor, 0) F(std::string, nickname, ::hf::protocol::MAX_NICKNAME_BYTES)
#define HF_FIELDS_ObjectCreated(F)                         \
    F(uint32_t, viewId, 0)                                 \
    F(int32_t, owner, 0)                                   \
    F(int32_t, creator, 0)                                 \
    F(uint32_t, requestId, 0)                              \
    F(std::string, prefab, ::hf::protocol::MAX_NAME_BYTES) \
    F(::hf::protocol::Vec3, position, 0)                   \
    F(float, rotation, 0)                                  \
    F(uint8_t, group, 0)                                   \
    F(::hf::protocol::ValueList, data, ::hf::protocol::MAX_VALUES)
#define HF_FIELDS_ObjectDestroyed(F) F(uint32_t, viewId, 0)
#define HF_FIELDS_RpcEvent(F)                              \
    F(int32_t, sender, 0)                                  \
    F(uint32_t, viewId, 0)                                 \
    F(std::string, method, ::hf::protocol::MAX_NAME_BYTES) \
    F(::hf::protocol::ValueList, args, ::hf::protocol::MAX_VALUES)
#define HF_FIELDS_StateEvent(F) \
    F(int32_t, sender, 0)       \
    F(uint32_t, viewId, 0)      \
    F(uint16_t, sequence, 0)    \
    F(::hf::protocol::ValueList, values, ::hf::protocol::MAX_VALUES)
#define HF_FIELDS_SceneLoad(F) F(std::string, scene, ::hf::protocol::MAX_NAME_BYTES)
// The room of a create or join is served by another relay of the region: the client connects
// to `address` ("host:port") and asks again there. Sent to clients of version 2 or later.
#define HF_FIELDS_RoomRedirect(F)                             \
    F(uint8_t, operation, 0)                                  \
    F(std::string, room, ::hf::protocol::MAX_ROOM_NAME_BYTES) \
    F(std::string, address, ::hf::protocol::MAX_ADDRESS_BYTES)

// The key that claims this player's place in the room after a dropped connection, and how long
// the place is kept. Sent to clients of version 3 or later after the room and its objects, so
// a client that comes back knows from it that the room's objects have all been sent again.
#define HF_FIELDS_RejoinKey(F)                                    \
    F(int32_t, actor, 0)                                          \
    F(std::string, claimKey, ::hf::protocol::MAX_CLAIM_KEY_BYTES) \
    F(uint32_t, playerTtlMs, 0)
// A player's connection dropped; the room keeps the player, its objects and its place.
#define HF_FIELDS_PlayerInactive(F) F(int32_t, actor, 0)
// An inactive player came back.
#define HF_FIELDS_PlayerReturned(F) F(int32_t, actor, 0)

// clang-format off
#define HF_PROTOCOL_MESSAGES(X)                                                                  \
    X(SetNickname,             1, ToServer, Reliable,   HF_FIELDS_SetNickname)                   \
    X(JoinLobby,               2, ToServer, Reliable,   HF_FIELDS_JoinLobby)                     \
    X(LeaveLobby,              3, ToServer, Reliable,   HF_FIELDS_LeaveLobby)                    \
    X(CreateRoom,              4, ToServer, Reliable,   HF_FIELDS_CreateRoom)                    \
    X(JoinRoom,                5, ToServer, Reliable,   HF_FIELDS_JoinRoom)                      \
    X(LeaveRoom,               6, ToServer, Reliable,   HF_FIELDS_LeaveRoom)                     \
    X(SetRoomProperties,       7, ToServer, Reliable,   HF_FIELDS_SetRoomProperties)             \
    X(SetRoomFlags,            8, ToServer, Reliable,   HF_FIELDS_SetRoomFlags)                  \
    X(SetPlayerProperties,     9, ToServer, Reliable,   HF_FIELDS_SetPlayerProperties)           \
    X(Instantiate,            10, ToServer, Reliable,   HF_FIELDS_Instantiate)                   \
    X(DestroyObject,          11, ToServer, Reliable,   HF_FIELDS_DestroyObject)                 \
    X(Rpc,                    12, ToServer, Reliable,   HF_FIELDS_Rpc)                           \
    X(State,                  13, ToServer, Unreliable, HF_FIELDS_State)                         \
    X(LoadScene,              14, ToServer, Reliable,   HF_FIELDS_LoadScene)                     \
    X(RejoinRoom,             15, ToServer, Reliable,   HF_FIELDS_RejoinRoom)                    \
    X(SetPlayerTtl,           16, ToServer, Reliable,   HF_FIELDS_SetPlayerTtl)                  \
    X(Welcome,                64, ToClient, Reliable,   HF_FIELDS_Welcome)                       \
    X(LobbyJoined,            65, ToClient, Reliable,   HF_FIELDS_LobbyJoined)                   \
    X(LobbyLeft,              66, ToClient, Reliable,   HF_FIELDS_LobbyLeft)                     \
    X(RoomList,               67, ToClient, Reliable,   HF_FIELDS_RoomList)                      \
    X(RoomCreated,            68, ToClient, Reliable,   HF_FIELDS_RoomCreated)                   \
    X(OperationFailed,        69, ToClient, Reliable,   HF_FIELDS_OperationFailed)               \
    X(RoomJoined,             70, ToClient, Reliable,   HF_FIELDS_RoomJoined)                    \
    X(RoomLeft,               71, ToClient, Reliable,   HF_FIELDS_RoomLeft)                      \
    X(PlayerEntered,          72, ToClient, Reliable,   HF_FIELDS_PlayerEntered)                 \
    X(PlayerLeft,             73, ToClient, Reliable,   HF_FIELDS_PlayerLeft)                    \
    X(MasterSwitched,         74, ToClient, Reliable,   HF_FIELDS_MasterSwitched)                \
    X(RoomPropertiesChanged,  75, ToClient, Reliable,   HF_FIELDS_RoomPropertiesChanged)         \
    X(PlayerPropertiesChanged,76, ToClient, Reliable,   HF_FIELDS_PlayerPropertiesChanged)       \
    X(NicknameChanged,        77, ToClient, Reliable,   HF_FIELDS_NicknameChanged)               \
    X(ObjectCreated,          78, ToClient, Reliable,   HF_FIELDS_ObjectCreated)                 \
    X(ObjectDestroyed,        79, ToClient, Reliable,   HF_FIELDS_ObjectDestroyed)               \
    X(RpcEvent,               80, ToClient, Reliable,   HF_FIELDS_RpcEvent)                      \
    X(StateEvent,             81, ToClient, Unreliable, HF_FIELDS_StateEvent)                    \
    X(SceneLoad,              82, ToClient, Reliable,   HF_FIELDS_SceneLoad)                     \
    X(RoomRedirect,           83, ToClient, Reliable,   HF_FIELDS_RoomRedirect)                  \
    X(RejoinKey,              84, ToClient, Reliable,   HF_FIELDS_RejoinKey)                     \
    X(PlayerInactive,         85, ToClient, Reliable,   HF_FIELDS_PlayerInactive)                \
    X(PlayerReturned,         86, ToClient, Reliable,   HF_FIELDS_PlayerReturned)
// clang-format on
