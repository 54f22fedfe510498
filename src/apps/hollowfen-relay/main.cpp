// hollowfen-relay: the realtime room server of one region, run as a dedicated process.

#include <atomic>
#include <csignal>
#include <string>

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include "server/relay/ClusterDirectory.h"
#include "server/relay/RelayServer.h"

namespace {

// Shared between the signal handler and the server's loop, which receives it by reference. The
// handler does no more than store to it, so the shutdown itself happens outside the signal
// context.
std::atomic<bool> g_stop{false};

// C linkage matches the handler type that the C library's signal function expects.
extern "C" void OnSignal(int) {
    g_stop.store(true);
}

}  // namespace

int main(int argc, char** argv) {
    hf::relay::ServerConfig config;
    std::string logLevel = "info";
    // The port is parsed as an int and range-checked to 0..65535, which makes the later cast to 16
    // bits lossless.
    int port = config.port;
    // A reference into config, so the limits options below write to the final place and need no
    // copying back.
    hf::relay::ServiceLimits& limits = config.limits;
    // Rounded down to whole KiB and written back after parsing even when the option is absent, so
    // the default should be a multiple of 1024 bytes.
    size_t maxQueuedKiB = config.maxQueuedBytes / 1024;
    double exitWhenEmptySeconds = 0.0;

    CLI::App app{"Hollowfen realtime room server (one region per process)"};
    app.add_option("--bind", config.bindAddress, "address to listen on")->capture_default_str();
    app.add_option("--port", port, "UDP port to listen on (0 picks a free one)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--region", config.region, "region code reported to clients")
        ->capture_default_str();
    // Range takes both bounds as one type, so they are spelled as size_t to match the option they
    // check.
    app.add_option("--max-peers", config.maxPeers, "most clients connected at once")
        ->check(CLI::Range(size_t{1}, size_t{4000}))
        ->capture_default_str();
    app.add_option("--max-peers-per-address", config.maxPeersPerAddress,
                   "most clients connected at once from one network address (raise it for a "
                   "LAN party behind one router)")
        ->check(CLI::Range(size_t{1}, size_t{4000}))
        ->capture_default_str();
    app.add_option("--max-rooms", limits.maxRooms, "most rooms alive at once")
        ->check(CLI::Range(size_t{1}, size_t{100000}))
        ->capture_default_str();
    app.add_option("--max-rooms-per-address", limits.maxRoomsPerAddress,
                   "most rooms alive at once created from one network address")
        ->check(CLI::Range(size_t{1}, size_t{100000}))
        ->capture_default_str();
    // The upper bound is one hour in milliseconds; 0 is accepted too.
    app.add_option("--max-empty-room-ttl-ms", limits.maxEmptyRoomTtlMs,
                   "longest time a room without players is kept, whatever its creator asked")
        ->check(CLI::Range(uint32_t{0}, uint32_t{3600000}))
        ->capture_default_str();
    app.add_option("--player-ttl-ms", limits.defaultPlayerTtlMs,
                   "how long a room keeps the place of a player whose connection dropped, "
                   "unless its master asks for another time")
        ->check(CLI::Range(uint32_t{0}, uint32_t{3600000}))
        ->capture_default_str();
    app.add_option("--max-player-ttl-ms", limits.maxPlayerTtlMs,
                   "longest time a room may keep the place of a dropped player")
        ->check(CLI::Range(uint32_t{0}, uint32_t{3600000}))
        ->capture_default_str();
    app.add_option("--max-pending", config.maxPending,
                   "most connection handshakes in progress at once (the oldest go first)")
        ->check(CLI::Range(size_t{1}, size_t{2000}))
        ->capture_default_str();
    app.add_option("--max-pending-per-address", config.maxPendingPerAddress,
                   "most connection handshakes in progress at once from one address")
        ->check(CLI::Range(size_t{1}, size_t{2000}))
        ->capture_default_str();
    app.add_option("--pending-timeout-ms", config.pendingTimeoutMs,
                   "time a connection handshake may take before it is dropped")
        ->check(CLI::Range(uint32_t{100}, uint32_t{60000}))
        ->capture_default_str();
    app.add_option("--max-queued-kib", maxQueuedKiB,
                   "KiB waiting to be sent to one client past which it is dropped for not "
                   "reading")
        ->check(CLI::Range(size_t{256}, size_t{1024 * 1024}))
        ->capture_default_str();
    app.add_option("--cluster", config.clusterUrl,
                   "redis://HOST:PORT of the region's room directory; joins the region's cluster "
                   "of relays (none: this relay serves alone)");
    app.add_option("--public-address", config.publicAddress,
                   "HOST:PORT clients reach this relay at, told to clients of the other relays "
                   "(HOST alone takes the bound port; default: the bind address)");
    // A double so that fractions of a second can be given: 1.5 becomes 1500 ms. The largest value,
    // 86400 s, is 86400000 ms and fits the 32-bit field.
    app.add_option("--exit-when-empty", exitWhenEmptySeconds,
                   "seconds without any client or room after which the relay stops by itself "
                   "(status 0; 0: never)")
        ->check(CLI::Range(0.0, 86400.0))
        ->capture_default_str();
    // The membership check matters because spdlog turns an unknown level name into "off", so a
    // typing error would silence the log instead of being reported.
    app.add_option("--log-level", logLevel, "trace, debug, info, warn, error or off")
        ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "critical", "off"}))
        ->capture_default_str();
    // This macro returns from main by itself on --help or a bad command line, so the lines below
    // see options that passed their checks.
    CLI11_PARSE(app, argc, argv);

    config.port = static_cast<uint16_t>(port);
    config.maxQueuedBytes = maxQueuedKiB * 1024;
    config.exitWhenEmptyMs = static_cast<uint32_t>(exitWhenEmptySeconds * 1000.0);
    // Applied before the cluster checks, so their errors follow the chosen level too: with "off" a
    // refused start shows in the exit status alone.
    spdlog::set_level(spdlog::level::from_str(logLevel));
    spdlog::set_pattern("%Y-%m-%d %H:%M:%S.%e %^%l%$ %v");

    // Cluster settings are checked before the server is created, so a bad combination ends the
    // program without opening the port. The parsed host and port serve this check alone; config
    // keeps the URL as given.
    if (!config.clusterUrl.empty()) {
        std::string host;
        uint16_t redisPort = 0;
        std::string error;
        if (!hf::relay::ParseRedisUrl(config.clusterUrl, &host, &redisPort, &error)) {
            spdlog::error("relay: {}", error);
            return 1;
        }
        // These spellings mean listening on every interface, which is no address that clients of
        // the other relays could be sent to.
        bool anyAddress = config.bindAddress.empty() || config.bindAddress == "0.0.0.0" ||
                          config.bindAddress == "*";
        // With a specific bind address, --public-address may be left out because the bind address
        // stands in for it. With a wildcard there is nothing to fall back on, so the start is
        // refused.
        if (config.publicAddress.empty() && anyAddress) {
            spdlog::error("relay: --cluster with --bind {} needs --public-address",
                          config.bindAddress);
            return 1;
        }
    }

    // Installed before Start, so a signal during startup is remembered in the flag that Run is
    // given, rather than killing the process midway.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    hf::relay::RelayServer server(config);
    std::string error;
    if (!server.Start(&error)) {
        spdlog::error("relay: {}", error);
        return 1;
    }
    // Blocks until the flag is set or the relay stops by itself after --exit-when-empty; both
    // count as a normal end with status 0.
    server.Run(g_stop);
    spdlog::info("relay: stopped");
    return 0;
}
