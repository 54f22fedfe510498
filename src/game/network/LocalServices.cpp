/*
 * Runs the relay as a detached child process for the local region and finds out who holds a UDP
 * port on this machine. The starter launches the program, then polls by trying to bind the port
 * itself: a bind refused as "in use" is the sign that a relay is up. When the child does not come
 * up, the configured fallback takes over, and without one the caller gets null and an error text.
 * The owner lookups read the kernel's socket table, and the text builders word the refusals for
 * the player.
 */
#include "game/network/LocalServices.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "engine/core/Log.h"

namespace hf::network {

using core::ProcessRunning;
using core::SpawnDetached;

namespace {

// True while some socket holds UDP `port` on `host`.
bool UdpPortTaken(const std::string& host, uint16_t port) {
    // The probe socket sets no reuse option, so its bind is refused while another socket holds the
    // same address and port.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // errno is read before close, which could overwrite it. A bind that fails for another reason,
    // such as missing permission, does not count as taken.
    bool taken =
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno == EADDRINUSE;
    ::close(fd);
    return taken;
}

std::string PlainText(const std::string& host, uint16_t port) {
    return host + ":" + std::to_string(port);
}

}  // namespace

net::LocalServerStarter ChildRelayStarter(ChildRelayConfig config) {
    // The closure owns its copy of the configuration, so the starter can be called repeatedly
    // after the caller's copy is gone.
    return [config = std::move(config)](const std::string& host, uint16_t port,
                                        const std::string& region,
                                        std::string* error) -> std::shared_ptr<void> {
        std::string why;
        if (!config.executable.empty()) {
            const std::vector<std::string> args{config.executable.string(),
                                                "--bind",
                                                host,
                                                "--port",
                                                std::to_string(port),
                                                "--region",
                                                region,
                                                "--exit-when-empty",
                                                fmt::format("{}", config.exitWhenEmptySeconds),
                                                "--log-level",
                                                "info"};
            int pid = SpawnDetached(args, config.logFile, &why);
            if (pid > 0) {
                if (config.onStarted)
                    config.onStarted(pid);
                const auto deadline = std::chrono::steady_clock::now() +
                                      std::chrono::milliseconds(config.readyTimeoutMs);
                // Another game may have started its own relay on the port at the same moment:
                // whichever holds it serves both.
                while (!UdpPortTaken(host, port) && ProcessRunning(pid) &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // The loop ends on a held port, a dead child or the deadline, so the port is
                // probed once more. A held port counts as success even if this child has exited,
                // because another game's relay then serves both.
                if (UdpPortTaken(host, port)) {
                    Log::Info(fmt::format("LOCAL ROOM SERVICE: started {} (pid {}) on {}",
                                          config.executable.string(), pid, PlainText(host, port)));
                    return std::make_shared<int>(pid);
                }
                why = ProcessRunning(pid) ? "it did not open its port in time"
                                          : "it stopped at once (see its log)";
                ::kill(pid, SIGTERM);
                ProcessRunning(pid);
            }
            Log::Warning("LOCAL ROOM SERVICE: the relay program did not start: " + why);
        }
        // The fallback reports through the caller's error pointer itself; the child's failure is
        // then only in the log. Without a fallback the pointer is written here and must not be
        // null.
        if (config.fallback)
            return config.fallback(host, port, region, error);
        *error = why.empty() ? "no relay program" : why;
        return nullptr;
    };
}

std::optional<uint32_t> UdpPortOwnerIn(std::string_view procNetUdp, uint16_t port) {
    return core::SocketOwnerIn(procNetUdp, port, false);
}

std::optional<uint32_t> UdpPortOwner(uint16_t port) {
    std::ifstream file("/proc/net/udp");
    if (!file)
        return std::nullopt;
    // Read to the end through iterators, because files under /proc report a size of zero and
    // cannot be sized first.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return UdpPortOwnerIn(text, port);
}

uint32_t CurrentUser() {
    return ::getuid();
}

std::string ForeignUserServiceText(const std::string& host, uint16_t port) {
    return "The room service at " + PlainText(host, port) +
           " belongs to another user of this computer. Choose another region, or ask them to "
           "close their game.";
}

std::string ForeignProgramServiceText(const std::string& host, uint16_t port) {
    return "Another program is using the room service's address " + PlainText(host, port) +
           ". Close it or choose another region.";
}

std::string OtherVersionServiceText(const std::string& host, uint16_t port) {
    return "The room service at " + PlainText(host, port) +
           " belongs to another version of Hollowfen. Close that version's games (its service "
           "stops a minute after them) or choose another region.";
}

}  // namespace hf::network
