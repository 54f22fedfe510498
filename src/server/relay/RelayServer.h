#pragma once

// The realtime room server over ENet: admits peers that present the right connect token,
// bounds what each peer may send, decodes and validates every message and hands it to the
// room service. Single-threaded: one thread calls Poll (or Run) and nothing else touches it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/relay/RoomService.h"

namespace hf::relay {

// What one peer may send before it is disconnected for flooding.
struct RateLimits {
    double messagesPerSecond = 100.0;  // reliable messages: operations and calls
    double messagesBurst = 300.0;
    double statesPerSecond = 400.0;  // unreliable state updates
    double statesBurst = 800.0;
    double bytesPerSecond = 512.0 * 1024.0;
    double bytesBurst = 1024.0 * 1024.0;
};

struct ServerConfig {
    std::string bindAddress = "127.0.0.1";
    uint16_t port = 27015;  // 0 picks a free port (see RelayServer::Port)
    std::string region = "local";
    size_t maxPeers = 1024;          // admitted peers; more are refused with MaxCcuReached
    size_t maxPeersPerAddress = 64;  // admitted peers from one network address (a LAN party)
    uint32_t peerTimeoutMs = 10000;  // silence after which a peer is dropped
    // Connection handshakes not finished yet (the other side has not answered the server's
    // reply): at most this many at once, the oldest dropped first, ...
    size_t maxPending = 256;
    // ... this many from one address, later requests from it ignored until some finish ...
    size_t maxPendingPerAddress = 32;
    // ... and each dropped when it has not finished within this time.
    uint32_t pendingTimeoutMs = 2000;
    // Bytes waiting to be sent to one peer (or sent and not yet acknowledged) past which the
    // peer is dropped with DisconnectByOperationLimit: it does not read what it is sent.
    size_t maxQueuedBytes = 2 * 1024 * 1024;
    ServiceLimits limits;
    RateLimits rates;
    bool recordBatchTimes = false;  // keep how long each poll's work took (benchmarks)
    // With a redis:// URL the relay joins its region's cluster: it lists its rooms in the shared
    // directory under `publicAddress` ("host:port" clients of other relays can reach) and
    // serves the rooms of the other relays through redirects.
    std::string clusterUrl;
    std::string publicAddress;
    uint32_t clusterRefreshMs = 500;
    uint32_t clusterTtlMs = 3000;
    // Run returns by itself once the server has held no peer and no room for this long (a relay
    // the game started for its local region goes when nobody uses it); 0: never.
    uint32_t exitWhenEmptyMs = 0;
};

// What the transport refused or dropped since the server started.
struct TransportStats {
    uint64_t handshakesIgnored = 0;  // connection requests from an address with too many pending
    uint64_t handshakesDropped = 0;  // half-open connections dropped (too old or too many)
    uint64_t refusedPerAddress = 0;  // connections refused: too many peers from the address
    uint64_t droppedSlowPeers = 0;   // peers dropped for not reading what they were sent
};

class ClusterDirectory;

class RelayServer {
public:
    explicit RelayServer(ServerConfig config);
    ~RelayServer();

    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Binds the UDP socket. False, with a readable reason in `error`, when it cannot.
    bool Start(std::string* error);
    // The bound port (the chosen one when the config asked for 0).
    uint16_t Port() const { return port_; }
    // Handles what arrived, waiting at most `timeoutMs` for the first event, then sends.
    void Poll(uint32_t timeoutMs);
    // Polls until `stop` becomes true (or, with ServerConfig::exitWhenEmptyMs, until the server
    // has been empty that long), then shuts down cleanly. True when it stopped for being empty.
    bool Run(const std::atomic<bool>& stop);
    // Tells every peer the server is going (DisconnectByServerLogic) and waits briefly for them.
    void Shutdown();
    // Drops the socket without telling anyone, as a crash would (peers see a timeout).
    void Abort();

    // Admitted peers right now.
    size_t PeerCount() const;
    const TransportStats& Transport() const;
    const RoomService& Service() const { return *service_; }
    // Microseconds from the first event of a poll to its last send, for the most recent polls
    // that had work (only with ServerConfig::recordBatchTimes).
    std::vector<uint32_t> BatchTimesUs() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<RoomService> service_;
    std::unique_ptr<ClusterDirectory> cluster_;
    int64_t lastPublishMs_ = -1;
    uint16_t port_ = 0;
};

}  // namespace hf::relay
