// The embedded backend: when the backend base URL points at a loopback address where nothing
// answers, the game serves it itself from a thread running the same server code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/core/ServicePrograms.h"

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

    struct Options {
        // The folder of the backend's database.
        std::filesystem::path dataFolder;
        // The hollowfen-backend program: started as a detached process that outlives the game
        // and stops once no game has used it for `unusedSeconds`; empty (or when it cannot
        // start): the backend is served in this process.
        std::filesystem::path program;
        // The use lock every game of this machine holds while it lives (see ServiceUseLock).
        std::filesystem::path useLock;
        double unusedSeconds = 60.0;
        // Where the program's output is appended; empty: nowhere.
        std::filesystem::path logFile;
        // How long the program may take to accept connections.
        int readyTimeoutMs = 5000;
        // Told the pid of a program started (tests stop it with this).
        std::function<void(int pid)> onStarted;
    };
    // For a plain loopback `baseUrl`: holds the use lock for the life of the object, then serves
    // the backend when nothing answers there (as a program of its own when `options.program` is
    // given, else in this process). Null for any other URL.
    static std::unique_ptr<EmbeddedBackend> Attach(const std::string& baseUrl,
                                                   const Options& options);

    // The port it serves (in this process); 0 when it runs elsewhere.
    int Port() const;
    // True when this object started the backend (here or as a program).
    bool StartedHere() const { return server != nullptr || childPid > 0; }
    // The pid of the program it started; -1 when none.
    int ChildPid() const { return childPid; }
    // Why the service already answering on the URL may not be used (another user's, another
    // program, another version), in words for the player; empty when it may be.
    const std::string& Refusal() const { return refusal; }

private:
    explicit EmbeddedBackend(std::unique_ptr<BackendServer> server);
    std::unique_ptr<core::ServiceUseLock> useLock;
    std::unique_ptr<BackendServer> server;
    int childPid = -1;
    std::string refusal;
};

// Why a game of `user` may not use the backend answering at `address` ("127.0.0.1:8080"), given
// the user owning its listening socket (nullopt: not known) and the body of its 200 answer to
// GET /healthz (nullopt: no such answer); empty when it is this service in this API version.
std::string BackendRefusal(const std::string& address, std::optional<uint32_t> owner, uint32_t user,
                           const std::optional<std::string>& health);

}  // namespace hf::backend
