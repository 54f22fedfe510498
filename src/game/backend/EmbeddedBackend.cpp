/*
 * Gives the game a map service on a loopback address, from whichever source works first. Attach
 * takes a use lock, then looks for a service that already answers, then starts the backend program
 * as a separate process, and last runs a server inside the game. A service that answers is checked
 * by BackendRefusal, whose text is kept in refusal when it does not fit. An object from Attach can
 * therefore hold a server, a child's pid, a refusal or none of these.
 */
#include "game/backend/EmbeddedBackend.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "engine/core/DataFolder.h"
#include "engine/core/Log.h"

#include "server/backend/BackendServer.h"

namespace hf::backend {
namespace {

struct Endpoint {
    std::string host;
    int port = 80;
};

// Host and port of "http://HOST[:PORT][/...]" when HOST is a loopback address.
std::optional<Endpoint> LoopbackEndpoint(const std::string& url) {
    const std::string scheme = "http://";
    if (url.rfind(scheme, 0) != 0)
        return std::nullopt;
    std::string rest = url.substr(scheme.size());
    rest = rest.substr(0, rest.find('/'));
    Endpoint endpoint;
    auto colon = rest.rfind(':');
    endpoint.host = rest.substr(0, colon);
    if (colon != std::string::npos) {
        try {
            endpoint.port = std::stoi(rest.substr(colon + 1));
        } catch (...) {
            return std::nullopt;
        }
    }
    if (endpoint.host == "localhost")
        endpoint.host = "127.0.0.1";
    in_addr addr{};
    // inet_pton takes numeric addresses and resolves no names, so any host name but localhost ends
    // here.
    if (inet_pton(AF_INET, endpoint.host.c_str(), &addr) != 1)
        return std::nullopt;
    if ((ntohl(addr.s_addr) >> 24) != 127)
        return std::nullopt;
    // Checked before the port is narrowed to 16 bits, where 65616 would turn into 80.
    if (endpoint.port <= 0 || endpoint.port > 65535)
        return std::nullopt;
    return endpoint;
}

// True when something accepts a TCP connection at the endpoint (within half a second).
bool Answers(const Endpoint& endpoint) {
    // A non-blocking socket lets poll limit the wait; a blocking connect could hang for far
    // longer.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(endpoint.port));
    inet_pton(AF_INET, endpoint.host.c_str(), &addr.sin_addr);
    bool answered = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        answered = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        // poll also wakes when the connection fails, so the socket's own error tells an accepted
        // connection (0) from a refused one.
        if (::poll(&p, 1, 500) == 1) {
            int error = 0;
            socklen_t len = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
            answered = error == 0;
        }
    }
    ::close(fd);
    return answered;
}

// The body of the service's 200 answer to GET /healthz; nullopt when there is none in a second.
std::optional<std::string> HealthBody(const Endpoint& endpoint) {
    httplib::Client client(endpoint.host, endpoint.port);
    client.set_connection_timeout(0, 500'000);
    client.set_read_timeout(1, 0);
    client.set_write_timeout(1, 0);
    auto response = client.Get("/healthz");
    // The response is empty when the connection failed or timed out, so it is tested before its
    // status is read.
    if (!response || response->status != 200)
        return std::nullopt;
    return response->body;
}

// Seconds as the command line takes them, without trailing zeros ("60", "0.5").
std::string SecondsText(double seconds) {
    std::ostringstream out;
    // Default stream output is what drops the zeros; std::to_string would give "60.000000".
    out << seconds;
    return out.str();
}

}  // namespace

EmbeddedBackend::EmbeddedBackend(std::unique_ptr<BackendServer> serverIn)
    : server(std::move(serverIn)) {}

// Defaulted here, where BackendServer is a complete type, as the unique_ptr needs in order to
// delete it.
EmbeddedBackend::~EmbeddedBackend() = default;

int EmbeddedBackend::Port() const {
    // 0 means that no server runs inside this process; a service in another process may still be
    // in use.
    return server ? server->Port() : 0;
}

// Null means that the address is not a loopback one. In the other cases an object comes back, even
// when a service was refused or none could be started.
std::unique_ptr<EmbeddedBackend> EmbeddedBackend::Attach(const std::string& baseUrl,
                                                         const Options& options) {
    auto endpoint = LoopbackEndpoint(baseUrl);
    if (!endpoint)
        return nullptr;
    // Held before looking: a program that finds its lock held does not stop under this game.
    auto lock =
        options.useLock.empty() ? nullptr : std::make_unique<core::ServiceUseLock>(options.useLock);
    std::unique_ptr<EmbeddedBackend> self(new EmbeddedBackend(nullptr));
    // The object owns the lock from here on, so the lock lasts as long as the object, whichever
    // way the service is provided.
    self->useLock = std::move(lock);
    // An address that answers ends the search, whether its service is accepted or refused, since a
    // second server could not use the same port.
    if (Answers(*endpoint)) {
        const std::string address = endpoint->host + ":" + std::to_string(endpoint->port);
        self->refusal =
            BackendRefusal(address, core::TcpListenerOwner(static_cast<uint16_t>(endpoint->port)),
                           ::getuid(), HealthBody(*endpoint));
        if (!self->refusal.empty())
            Log::Warning("EMBEDDED BACKEND REFUSED: " + self->refusal);
        return self;
    }
    // The program is told to exit when this lock is unused, so it is started only if the lock is
    // really held. Otherwise the in-process server below takes over.
    if (!options.program.empty() && self->useLock && self->useLock->Held()) {
        const std::vector<std::string> args{options.program.string(),
                                            "--bind",
                                            endpoint->host,
                                            "--port",
                                            std::to_string(endpoint->port),
                                            "--data-dir",
                                            options.dataFolder.string(),
                                            "--keep-alive",
                                            "1",
                                            "--exit-when-unused",
                                            options.useLock.string(),
                                            "--unused-seconds",
                                            SecondsText(options.unusedSeconds)};
        std::error_code ec;
        // The error code overload keeps a failure from throwing; the program is tried regardless.
        std::filesystem::create_directories(options.dataFolder, ec);
        std::string why;
        int pid = core::SpawnDetached(args, options.logFile, &why);
        if (pid > 0) {
            // Reported before the wait, so the caller also learns of a process that then fails to
            // answer.
            if (options.onStarted)
                options.onStarted(pid);
            const auto deadline = std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds(options.readyTimeoutMs);
            // The wait ends when the service answers, the process exits or the time is up. One
            // probe can itself take half a second, so the deadline can be overrun by about that
            // much.
            while (!Answers(*endpoint) && core::ProcessRunning(pid) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Asked again, because the loop may have ended for any of its three reasons.
            if (Answers(*endpoint)) {
                Log::Info("EMBEDDED BACKEND STARTED: " + options.program.string() + " (pid " +
                          std::to_string(pid) + ") on " + baseUrl);
                self->childPid = pid;
                return self;
            }
            why = core::ProcessRunning(pid) ? "it did not answer in time"
                                            : "it stopped at once (see its log)";
            ::kill(pid, SIGTERM);
            core::ProcessRunning(pid);
        }
        Log::Warning("EMBEDDED BACKEND: the backend program did not start: " + why);
    }
    // This looks at the address once more and gives null if something has begun to answer there.
    // Just the server is moved over, so the lock stays with self.
    std::unique_ptr<EmbeddedBackend> inProcess = StartIfAbsent(baseUrl, options.dataFolder);
    if (inProcess)
        self->server = std::move(inProcess->server);
    return self;
}

// Null covers three cases: the address is not loopback, something already answers there, or the
// start failed. The last is logged and its exception does not reach the caller.
std::unique_ptr<EmbeddedBackend> EmbeddedBackend::StartIfAbsent(
    const std::string& baseUrl, const std::filesystem::path& dataFolder) {
    auto endpoint = LoopbackEndpoint(baseUrl);
    if (!endpoint || Answers(*endpoint))
        return nullptr;
    try {
        BackendConfig config;
        config.bind = endpoint->host;
        config.port = endpoint->port;
        config.dataDir = dataFolder;
        config.threads = 4;
        // The game waits for idle connections when it quits; keep that short.
        config.keepAliveSeconds = 1;
        auto server = std::make_unique<BackendServer>(config);
        // Started before it is wrapped, so a returned object holds a server whose start did not
        // throw.
        server->Start();
        Log::Info("EMBEDDED BACKEND STARTED: " + server->BaseUrl());
        return std::unique_ptr<EmbeddedBackend>(new EmbeddedBackend(std::move(server)));
    } catch (const std::exception& e) {
        Log::Error(std::string("EMBEDDED BACKEND FAILED: ") + e.what());
        return nullptr;
    }
}

// An empty result accepts the service; any other text is the reason to show. Ownership is tested
// first, so another user's service is refused whatever its health answer says. An unknown owner
// does not refuse by itself and leaves the decision to that answer.
std::string BackendRefusal(const std::string& address, std::optional<uint32_t> owner, uint32_t user,
                           const std::optional<std::string>& health) {
    const std::string what = "Maps, accounts and votes stay off until it is closed.";
    if (owner && *owner != user)
        return "The map service at " + address + " belongs to another user of this computer. " +
               what;
    std::string otherVersion = "The map service at " + address +
                               " belongs to another version of Hollowfen. Close that "
                               "version's games (its service stops a minute after them). " +
                               what;
    std::string otherProgram =
        "Another program is using the map service's address " + address + ". " + what;
    if (!health)
        return otherProgram;
    // Parsed without exceptions: malformed text gives a discarded value, which is not an object
    // and so counts as another program.
    const auto body = nlohmann::json::parse(*health, nullptr, false);
    if (!body.is_object() || body.value("status", "") != "ok")
        return otherProgram;
    // Backends before the service named itself answered only the status.
    if (!body.contains("service"))
        return otherVersion;
    // A body of {"status":"ok"} was sorted out above as another version; one that also names a
    // different service is another program.
    if (!body["service"].is_string() || body["service"].get<std::string>() != SERVICE_NAME)
        return otherProgram;
    // The number must be a JSON integer equal to API_VERSION, so a missing, fractional or text
    // value counts as another version.
    if (!body.contains("api") || !body["api"].is_number_integer() ||
        body["api"].get<int>() != API_VERSION)
        return otherVersion;
    return {};
}

std::unique_ptr<EmbeddedBackend> EmbeddedBackend::StartIfAbsent(const std::string& baseUrl) {
    return StartIfAbsent(baseUrl, DataFolder::Resolve("backend"));
}

}  // namespace hf::backend
