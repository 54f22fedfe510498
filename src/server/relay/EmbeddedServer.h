#pragma once

// The relay server running in a thread of another process, for the game's `local` region
// when nothing answers there.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "server/relay/RelayServer.h"

namespace hf::relay {

class EmbeddedServer {
public:
    // Binds and starts serving in a new thread; null, with the reason in `error`, on failure.
    static std::unique_ptr<EmbeddedServer> Start(const ServerConfig& config, std::string* error);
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
