#pragma once

// The relay server running in a thread of another process, for the game's `local` region
// when nothing answers there.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "server/relay/RelayServer.h"

namespace hf::relay {

class EmbeddedServer {
public:
    // Binds and starts serving in a new thread; null, with the reason in `error`, on failure.
    static std::unique_ptr<EmbeddedServer> Start(const ServerConfig& config, std::string* error);
    // A starter for the game client's local-region fallback: binds `host`:`port`, reports
    // `region`, and returns a handle that keeps the server running until released.
    static std::function<std::shared_ptr<void>(const std::string& host, uint16_t port,
                                               const std::string& region, std::string* error)>
    Starter();

    // Stops the thread; connected peers are told the server is going.
    ~EmbeddedServer();

    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    // Stops the thread and drops the socket without telling the peers, as a crash would.
    void Abort();

    // The port actually bound.
    uint16_t Port() const { return port_; }

private:
    EmbeddedServer() = default;
    std::unique_ptr<RelayServer> server_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> abort_{false};
    std::thread thread_;
    uint16_t port_ = 0;
};

}  // namespace hf::relay
