// The room service and the backend of this machine's `local` region run as programs of their
// own, started by the first game that needs them and detached from it, so a match on the local
// region goes on when the window that started its service is closed. The programs stop by
// themselves once nobody has used them for a while.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/NetClient.h"

#include "game/core/ServicePrograms.h"

namespace hf::network {

struct ChildRelayConfig {
    // The hollowfen-relay executable.
    std::filesystem::path executable;
    // Seconds the child stays up with no client and no room.
    double exitWhenEmptySeconds = 60.0;
    // Where the child's output is appended; empty: nowhere.
    std::filesystem::path logFile;
    // How long the child may take to hold its port before the start counts as failed.
    uint32_t readyTimeoutMs = 3000;
    // Started instead when the child cannot be (in-process server); may be empty.
    net::LocalServerStarter fallback;
    // Told the pid of every child started (tests stop it with this).
    std::function<void(int pid)> onStarted;
};

// A local-server starter for the room service client that runs the relay as a detached child
// process; the handle it returns does not stop the child (it stops itself when empty).
net::LocalServerStarter ChildRelayStarter(ChildRelayConfig config);

// The user id owning the socket bound to UDP `port` on loopback (or on every address) in the text
// of /proc/net/udp; nullopt when no such socket is listed.
std::optional<uint32_t> UdpPortOwnerIn(std::string_view procNetUdp, uint16_t port);
// The same read from this machine; nullopt also where the table cannot be read.
std::optional<uint32_t> UdpPortOwner(uint16_t port);
// The user running this process.
uint32_t CurrentUser();

// What the player is told when the room service of an embeddable loopback region is not one
// this game may join: another user's, another program's, or another version's.
std::string ForeignUserServiceText(const std::string& host, uint16_t port);
std::string ForeignProgramServiceText(const std::string& host, uint16_t port);
std::string OtherVersionServiceText(const std::string& host, uint16_t port);

}  // namespace hf::network
