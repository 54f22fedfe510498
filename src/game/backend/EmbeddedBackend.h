// The embedded backend: when the backend base URL points at a loopback address where nothing
// answers, the game serves it itself from a thread running the same server code.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace hf::backend {

class BackendServer;

// A running embedded backend; stops when destroyed.
class EmbeddedBackend {
public:
    ~EmbeddedBackend();
    EmbeddedBackend(const EmbeddedBackend&) = delete;
    EmbeddedBackend& operator=(const EmbeddedBackend&) = delete;

    // Starts a backend for `baseUrl` ("http://127.0.0.1:8080") with its database under
    // `dataFolder` when the URL is on loopback and nothing accepts connections there. Returns
    // null when something already answers, the URL is not a plain loopback http URL, or the
    // server cannot start (logged).
    static std::unique_ptr<EmbeddedBackend> StartIfAbsent(const std::string& baseUrl,
                                                          const std::filesystem::path& dataFolder);
    // The same with the data folder's "backend" folder.
    static std::unique_ptr<EmbeddedBackend> StartIfAbsent(const std::string& baseUrl);

    // The port it serves.
    int Port() const;

private:
    explicit EmbeddedBackend(std::unique_ptr<BackendServer> server);
    std::unique_ptr<BackendServer> server;
};

}  // namespace hf::backend
