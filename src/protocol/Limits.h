#pragma once

// Sizes and counts every peer of the room service agrees on. The decoder enforces them, so a
// message that breaks one is refused before anything is allocated for it.

#include <cstddef>
#include <cstdint>

namespace hf::protocol {

// Version of this wire format; peers with a version outside [MIN_PROTOCOL_VERSION,
// PROTOCOL_VERSION] are refused at connect. Version 2 added RoomRedirect: the server sends it
// only to clients of version 2 or later. Version 3 added coming back after a dropped
// connection (RejoinKey, RejoinRoom, PlayerInactive, PlayerReturned, SetPlayerTtl): the server
// sends those only to clients of version 3 or later, and keeps no place for older ones.
inline constexpr uint16_t PROTOCOL_VERSION = 3;
inline constexpr uint16_t MIN_PROTOCOL_VERSION = 1;
// First version whose clients follow a RoomRedirect to another relay of the region.
inline constexpr uint16_t REDIRECT_PROTOCOL_VERSION = 2;
// First version whose clients may come back into a room after their connection dropped.
inline constexpr uint16_t REJOIN_PROTOCOL_VERSION = 3;
// Set in the version half of the connect token by a client that connects because a
// RoomRedirect sent it: the relay then creates its room itself instead of passing it on.
inline constexpr uint16_t REDIRECTED_CONNECT_FLAG = 0x8000;
// Application id carried in the connect token ("HF" in ASCII).
inline constexpr uint16_t APPLICATION_ID = 0x4846;

// Largest message a client may send (bytes, after the type byte is counted).
inline constexpr size_t MAX_CLIENT_MESSAGE_BYTES = 32 * 1024;
// Largest message the server sends (room lists are split to stay under it).
inline constexpr size_t MAX_SERVER_MESSAGE_BYTES = 128 * 1024;
// Room lists are cut into messages of about this many bytes.
inline constexpr size_t ROOM_LIST_CHUNK_BYTES = 48 * 1024;

inline constexpr size_t MAX_NICKNAME_BYTES = 64;
inline constexpr size_t MAX_ROOM_NAME_BYTES = 64;
inline constexpr size_t MAX_REGION_BYTES = 32;
inline constexpr size_t MAX_NAME_BYTES = 64;  // templates, remote-call methods, scenes
inline constexpr size_t MAX_KEY_BYTES = 64;   // property keys and lobby-listed keys
inline constexpr size_t MAX_MESSAGE_TEXT_BYTES = 256;
inline constexpr size_t MAX_ADDRESS_BYTES = 255;   // "host:port" of a relay
inline constexpr size_t MAX_CLAIM_KEY_BYTES = 64;  // the key of a kept place in a room
// Longest string inside a value (properties such as a map record written as JSON).
inline constexpr size_t MAX_STRING_VALUE_BYTES = 16 * 1024;
// Longest array inside a value.
inline constexpr size_t MAX_ARRAY_ITEMS = 1024;

// A room property the service itself reads: while it is true, the objects of a player who leaves
// stay in the room as room objects (the master client controls them) instead of going with
// their owner.
inline constexpr const char* KEEP_LEAVER_OBJECTS_PROPERTY = "keepLeaverObjects";

inline constexpr size_t MAX_PROPERTIES = 64;  // keys in one property table
inline constexpr size_t MAX_LOBBY_KEYS = 32;  // lobby-listed keys of a room
inline constexpr size_t MAX_VALUES = 32;      // arguments of a call, values of one state update
inline constexpr size_t MAX_PLAYERS_PER_ROOM = 255;
inline constexpr size_t MAX_ROOMS_PER_LIST = 4096;

// The ENet channels of the service.
enum class Channel : uint8_t {
    Reliable = 0,    // reliable and ordered: operations, calls, instantiation
    Unreliable = 1,  // unreliable and sequenced: object state
};
inline constexpr size_t CHANNEL_COUNT = 2;

// The 32-bit token a client sends with its connect request: application id and version.
inline constexpr uint32_t ConnectToken(uint16_t applicationId = APPLICATION_ID,
                                       uint16_t version = PROTOCOL_VERSION) {
    return (static_cast<uint32_t>(applicationId) << 16) | version;
}

}  // namespace hf::protocol
