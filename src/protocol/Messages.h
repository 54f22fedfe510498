#pragma once

// The room service's messages as plain structs, generated from MessageTable.h, with the
// encoder and the bounded decoder shared by the client and the relay server.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/Limits.h"
#include "protocol/MessageTable.h"
#include "protocol/Value.h"

namespace hf::protocol {

using StringList = std::vector<std::string>;

#define HF_PROTO_FIELD_DECL(type, name, limit) type name{};

// A player as the room reports it.
struct PlayerRecord {
    HF_RECORD_PLAYER(HF_PROTO_FIELD_DECL)
    bool operator==(const PlayerRecord&) const = default;
};

// A room as the lobby lists it; `removed` marks a room that left the list.
struct RoomRecord {
    HF_RECORD_ROOM(HF_PROTO_FIELD_DECL)
    bool operator==(const RoomRecord&) const = default;
};

enum class Direction : uint8_t { ToServer, ToClient };

// Wire ids of the messages.
enum class MessageType : uint8_t {
#define HF_PROTO_ENUM(Name, id, dir, chan, FIELDS) Name = (id),
    HF_PROTOCOL_MESSAGES(HF_PROTO_ENUM)
#undef HF_PROTO_ENUM
};

#define HF_PROTO_STRUCT(Name, id, dir, chan, FIELDS)           \
    struct Name {                                              \
        static constexpr MessageType TYPE = MessageType::Name; \
        static constexpr Direction DIRECTION = Direction::dir; \
        static constexpr Channel CHANNEL = Channel::chan;      \
        FIELDS(HF_PROTO_FIELD_DECL)                            \
        bool operator==(const Name&) const = default;          \
    };
HF_PROTOCOL_MESSAGES(HF_PROTO_STRUCT)
#undef HF_PROTO_STRUCT

// Any message of the service.
#define HF_PROTO_ALT(Name, id, dir, chan, FIELDS) , Name
using Message = std::variant<std::monostate HF_PROTOCOL_MESSAGES(HF_PROTO_ALT)>;
#undef HF_PROTO_ALT

// Why a buffer was not a valid message.
enum class DecodeError : uint8_t {
    Ok = 0,
    Empty,           // no bytes at all
    TooLarge,        // longer than the direction allows
    UnknownType,     // no message has this id
    WrongDirection,  // a server message sent by a client or the reverse
    Truncated,       // a field runs past the end
    LimitExceeded,   // a string or list longer than its field allows
    BadValue,        // unknown value tag, bool other than 0/1, non-finite float, invalid UTF-8
    TrailingBytes,   // bytes left after the last field
};

// A readable name of a decode error, for log lines.
std::string_view DecodeErrorName(DecodeError e);

// The name of a message type ("CreateRoom"); "?" for an unknown id.
std::string_view MessageName(MessageType t);

// The type of a message held in a variant (the variant must not be empty).
MessageType TypeOfMessage(const Message& m);

// The channel the message travels on.
Channel ChannelOf(const Message& m);

// Largest encoded size for messages going in direction `d`.
constexpr size_t MaxMessageBytes(Direction d) {
    return d == Direction::ToServer ? MAX_CLIENT_MESSAGE_BYTES : MAX_SERVER_MESSAGE_BYTES;
}

// Encodes `m` into `out` (replacing its contents). False, with `out` cleared, when a field
// breaks its bound or the message would exceed its direction's size limit.
bool Encode(const Message& m, std::vector<uint8_t>& out);

// Decodes one message of direction `expected` from `size` bytes at `data` into `out`. Never
// reads outside the buffer and never allocates more than the buffer could describe.
DecodeError Decode(const uint8_t* data, size_t size, Direction expected, Message& out);

// Encoded size of one room record, for splitting room lists into bounded chunks.
size_t EncodedSize(const RoomRecord& r);

// Encoded size of a property table, for keeping stored tables within a byte budget.
size_t EncodedSize(const Properties& p);

}  // namespace hf::protocol
