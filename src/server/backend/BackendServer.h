// hollowfen-backend: the REST server of accounts, published maps, votes and the tuning table.
// The same class runs as its own executable and inside the game on loopback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/backend/Crypto.h"

namespace spdlog {
class logger;
}

namespace hf::backend {

// What GET /healthz names: a game that finds something answering on its loopback backend address
// uses it only when it is this service speaking this version of the API.
inline constexpr std::string_view SERVICE_NAME = "hollowfen-backend";
inline constexpr int API_VERSION = 1;

class Storage;
class Api;

struct BackendConfig {
    // Address to listen on.
    std::string bind = "127.0.0.1";
    // Port to listen on; 0 picks a free one (see BackendServer::Port).
    int port = 8080;
    // Folder for the SQLite file and the outbox; created when missing.
    std::filesystem::path dataDir = ".";
    // "sqlite:PATH" or "postgresql://..."; empty means sqlite:<dataDir>/backend.db.
    std::string db;
    // PEM files; both set serves HTTPS.
    std::string tlsCert;
    std::string tlsKey;
    // SMTP server for reset codes; empty writes them into <dataDir>/outbox.
    std::string smtpUrl;
    std::string mailFrom = "hollowfen@localhost";
    // User names allowed to upload the tuning table (compared ignoring case).
    std::vector<std::string> statsUploaders;
    // Targets of the social redirects; empty answers 404.
    std::string socialDiscord;
    std::string socialVk;
    // Argon2id cost of new password hashes.
    PasswordCost passwordCost;
    // Seconds since the epoch; the system clock when empty (tests drive it by hand).
    std::function<std::int64_t()> clock;
    // Threads that run requests once they have fully arrived (reading them takes none).
    int threads = 32;
    // Seconds an idle kept-alive connection stays open.
    int keepAliveSeconds = 5;
    // Total seconds for a request's head to arrive (the TLS handshake included), and for its
    // body once the head has; a request still incomplete then is answered 408 and closed.
    int headerTimeoutSeconds = 10;
    int bodyTimeoutSeconds = 60;
    // Seconds a response may wait without progress for the client to read it.
    int writeTimeoutSeconds = 20;
    // Open connections in all and from one address (beyond them 503 and 429, then closed).
    int maxConnections = 512;
    int maxConnectionsPerAddress = 64;
    // Bytes of map uploads being received or handled at once; an upload beyond it is refused
    // with 503 before its body is read.
    std::size_t uploadMemoryBytes = 50u * 1024u * 1024u;
    // Bytes of responses waiting for slow readers, in all; beyond it the connection is closed.
    std::size_t outputMemoryBytes = 256u * 1024u * 1024u;
    // Failed logins per name or per address within `loginWindowSeconds` before 429; wrong reset
    // codes per address have a count of their own with the same limit.
    int loginFailureLimit = 10;
    int loginWindowSeconds = 15 * 60;
    // Reset mails per account and reset requests per address, per hour.
    int resetMailsPerHour = 3;
    int resetRequestsPerHour = 10;
    // Accounts registered per address per hour.
    int registrationsPerHour = 10;
    // Map uploads (new or updated) per account per hour, and the bytes of map data one account
    // may have published in all.
    int uploadsPerHour = 20;
    std::int64_t accountMapBytes = 64 * 1024 * 1024;
    // Seconds a read of the maps revision is trusted: changes that other servers on the same
    // database make to maps and votes show in this server's cached list and maps after at most
    // this long (its own changes at once); 0 reads it for every request.
    int mapsRevisionSeconds = 1;
    // Bytes of packed maps kept ready to serve.
    std::size_t mapCacheBytes = 64u * 1024u * 1024u;
    // redis://[USER@]HOST[:PORT][/DB]: failed logins and the hourly limits are counted there,
    // together with every server given the same Redis (while it does not answer, and when
    // empty, in this process). The password for AUTH is `redisPassword`, never in the URL.
    std::string redisUrl;
    std::string redisPassword;
    // Milliseconds a connection to Redis or one of its answers may take.
    int redisTimeoutMs = 250;
    // Mails kept in the outbox folder (the oldest go first; any older than a code's lifetime go).
    int outboxMaxFiles = 100;
    // Where log lines go; spdlog's default logger when null.
    std::shared_ptr<spdlog::logger> log;
};

class BackendServer {
public:
    // Opens (and migrates) the storage. Throws std::runtime_error with a short reason.
    explicit BackendServer(BackendConfig config);
    // Stops serving and joins the thread of Start.
    ~BackendServer();
    BackendServer(const BackendServer&) = delete;
    BackendServer& operator=(const BackendServer&) = delete;

    // Binds the listening socket and returns the port. Throws when the address is taken.
    int Bind();
    // Serves until Stop (Bind first). Returns false when serving failed.
    bool Run();
    // Binds and serves on a thread of its own; returns the port.
    int Start();
    // Stops serving; safe to call more than once and from any thread.
    void Stop();
    // The bound port (0 before Bind).
    int Port() const { return port; }
    // "http://ADDR:PORT" (or https) of the bound socket.
    std::string BaseUrl() const;
    // The storage (for tests and tools).
    Storage& GetStorage();

private:
    struct Http;
    BackendConfig config;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Api> api;
    std::unique_ptr<Http> http;
    std::thread thread;
    int port = 0;
};

}  // namespace hf::backend
