/*
 * Runs a RelayServer on its own thread: Start binds on the caller's thread, then the new thread
 * polls until stop_ is set and itself shuts down or aborts the server, so callers just set flags
 * and join.
 */
#include "server/relay/EmbeddedServer.h"

#include <spdlog/spdlog.h>

namespace hf::relay {

std::unique_ptr<EmbeddedServer> EmbeddedServer::Start(const ServerConfig& config,
                                                      std::string* error) {
    std::unique_ptr<EmbeddedServer> self(new EmbeddedServer());
    self->server_ = std::make_unique<RelayServer>(config);
    if (!self->server_->Start(error)) {
        return nullptr;
    }
    self->port_ = self->server_->Port();
    RelayServer* server = self->server_.get();
    EmbeddedServer* raw = self.get();
    self->thread_ = std::thread([server, raw] {
        while (!raw->stop_.load()) {
            server->Poll(5);
        }
        if (raw->abort_.load()) {
            server->Abort();
        } else {
            server->Shutdown();
        }
    });
    spdlog::info("relay: embedded server started on port {}", self->port_);
    return self;
}

std::function<std::shared_ptr<void>(const std::string&, uint16_t, const std::string&, std::string*)>
EmbeddedServer::Starter() {
    // The shared_ptr<void> keeps EmbeddedServer's deleter, so releasing the last handle runs its
    // destructor; a failed Start gives a null handle.
    return [](const std::string& host, uint16_t port, const std::string& region,
              std::string* error) -> std::shared_ptr<void> {
        ServerConfig config;
        config.bindAddress = host;
        config.port = port;
        config.region = region;
        return Start(config, error);
    };
}

void EmbeddedServer::Abort() {
    // Set before stop_, because the thread reads abort_ once it sees stop_ and would otherwise
    // take the Shutdown path.
    abort_.store(true);
    stop_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
}

EmbeddedServer::~EmbeddedServer() {
    stop_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace hf::relay
