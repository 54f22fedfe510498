#pragma once

// Why a connection to the room service ended. The numbers travel in ENet's disconnect data and
// are the ones the game shows by name.

#include <cstdint>
#include <string_view>

namespace hf::protocol {

enum class DisconnectCause : uint8_t {
    None = 0,
    ExceptionOnConnect = 1,
    Exception = 2,
    ServerTimeout = 3,
    ClientTimeout = 4,
    DisconnectByServerLogic = 5,
    DisconnectByServerReasonUnknown = 6,
    InvalidAuthentication = 7,
    CustomAuthenticationFailed = 8,
    AuthenticationTicketExpired = 9,
    MaxCcuReached = 10,
    InvalidRegion = 11,
    OperationNotAllowedInCurrentState = 12,
    DisconnectByClientLogic = 13,
    DisconnectByOperationLimit = 14,
    DisconnectByDisconnectMessage = 15,
};

inline constexpr uint8_t DISCONNECT_CAUSE_COUNT = 16;

// The cause's name as the game shows it ("ServerTimeout"); "Unknown" outside the list.
std::string_view CauseName(DisconnectCause cause);

// The cause for a raw number from the wire; DisconnectByServerReasonUnknown outside the list.
DisconnectCause CauseFromWire(uint32_t raw);

// Codes of refused room operations, sent with a readable message.
enum class FailureCode : int16_t {
    RoomNotFound = 1,
    RoomFull = 2,
    RoomClosed = 3,
    RoomExists = 4,
    InvalidArguments = 5,
    TooManyRooms = 6,
    NotAllowedInState = 7,
    RejoinRefused = 8,  // no place is kept for that player, or the claim key is not its key
};

// The operation a failure answers.
enum class Operation : uint8_t {
    CreateRoom = 1,
    JoinRoom = 2,
    RejoinRoom = 3,
};

}  // namespace hf::protocol
