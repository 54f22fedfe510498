/*
 * Converts disconnect causes to display names and raw wire numbers to causes, with a fallback for
 * values outside the list in both directions.
 */
#include "protocol/DisconnectCause.h"

#include <array>

namespace hf::protocol {

namespace {
// Indexed by the enum's number, so the order must match DisconnectCause.
constexpr std::array<std::string_view, DISCONNECT_CAUSE_COUNT> NAMES = {
    "None",
    "ExceptionOnConnect",
    "Exception",
    "ServerTimeout",
    "ClientTimeout",
    "DisconnectByServerLogic",
    "DisconnectByServerReasonUnknown",
    "InvalidAuthentication",
    "CustomAuthenticationFailed",
    "AuthenticationTicketExpired",
    "MaxCcuReached",
    "InvalidRegion",
    "OperationNotAllowedInCurrentState",
    "DisconnectByClientLogic",
    "DisconnectByOperationLimit",
    "DisconnectByDisconnectMessage",
};
}  // namespace

std::string_view CauseName(DisconnectCause cause) {
    auto i = static_cast<size_t>(cause);
    return i < NAMES.size() ? NAMES[i] : std::string_view("Unknown");
}

DisconnectCause CauseFromWire(uint32_t raw) {
    // Checked before narrowing to the 8-bit enum: 261 would otherwise wrap to 5,
    // DisconnectByServerLogic.
    if (raw < DISCONNECT_CAUSE_COUNT) {
        return static_cast<DisconnectCause>(raw);
    }
    return DisconnectCause::DisconnectByServerReasonUnknown;
}

}  // namespace hf::protocol
