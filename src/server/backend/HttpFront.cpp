#include "server/backend/HttpFront.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/sockios.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <spdlog/spdlog.h>

namespace hf::backend {
namespace {

using Clock = std::chrono::steady_clock;

// After a refusal or the last response, what the client still sends is read and dropped for a
// while, so that closing does not reset the connection before the client has read the answer.
constexpr auto LINGER_TIME = std::chrono::seconds(2);
constexpr std::size_t LINGER_BYTES = 1024u * 1024u;
// Bytes read from one connection per wake-up, so that one fast sender does not starve the rest.
constexpr std::size_t READ_SLICE = 256u * 1024u;
constexpr std::size_t READ_CHUNK = 64u * 1024u;
// How long a request thread waits for a client that does not read its response, and how long it
// writes to one in all, before the connection thread takes the rest over.
constexpr auto WRITE_STALL = std::chrono::milliseconds(20);
constexpr auto WORKER_WRITE = std::chrono::milliseconds(250);
// The interim answer to "Expect: 100-continue".
constexpr std::string_view CONTINUE_ANSWER = "HTTP/1.1 100 Continue\r\n\r\n";
// How long a request thread waits for a kept-alive client's next request, and how many it serves
// in a row, before the connection goes back to the connection thread.
constexpr auto NEXT_REQUEST_WAIT = std::chrono::milliseconds(1);
constexpr int REQUESTS_PER_TURN = 32;
// Longest line of a chunked body's framing (size and extensions).
constexpr std::size_t CHUNK_LINE_LIMIT = 1024;

enum class State {
    // TLS handshake.
    Handshake,
    // Reading a request's head (or idle between requests).
    Head,
    // Reading a request's body.
    Body,
    // A worker owns the connection.
    Busy,
    // Writing what a worker or a refusal left; then the next request or the end.
    Writing,
    // Draining what the client still sends before closing.
    Lingering,
};

struct Connection {
    // Set while a worker owns the connection (the connection thread then leaves it alone);
    // cleared by the worker last, once everything it changed is in place.
    std::atomic<bool> busy{false};
    int fd = -1;
    SSL* ssl = nullptr;
    std::string peer;
    int peerPort = 0;
    std::string local;
    int localPort = 0;
    State state = State::Head;
    // Events registered with epoll (0 when not registered).
    std::uint32_t events = 0;
    Clock::time_point deadline;
    // A byte of the current request has arrived.
    bool started = false;
    int requests = 0;

    // Bytes read and not yet handed to a worker.
    std::string in;
    // Bytes of `in` already searched for the end of the head.
    std::size_t scanned = 0;
    // Offset just after the head's blank line (0 while the head is incomplete).
    std::size_t headEnd = 0;
    std::size_t bodyLength = 0;
    std::size_t bodyLimit = 0;
    bool chunked = false;
    // Offset in `in` of the next chunk's size line, decoded bytes so far, and where the whole
    // chunked body ends once known.
    std::size_t chunkPos = 0;
    std::size_t chunkDecoded = 0;
    std::size_t requestEnd = 0;
    // The head without its Expect header, when it had one; else empty.
    std::string head;
    std::string method;
    std::string path;
    // Upload budget held by the current request.
    std::size_t reserved = 0;

    // Output the socket has not taken yet, from `outSent`; `outCounted` of it counts against the
    // output budget.
    std::string out;
    std::size_t outSent = 0;
    std::size_t outCounted = 0;
    // The socket's unread output at the last deadline (see Draining).
    std::size_t lastQueued = SIZE_MAX;
    // After `out` is written: read the next request (else linger and close).
    bool keep = false;
    std::size_t lingerLeft = 0;
    // Body bytes a refused request still has to send (within its limit), drained before closing
    // so that the client reads the refusal instead of a reset.
    std::size_t lingerBody = 0;
};

struct Job {
    Connection* connection = nullptr;
    std::string request;
};

std::string ErrorBody(const std::string& reason) {
    return nlohmann::json{{"error", reason}}.dump();
}

const char* ReasonPhrase(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

std::string RefusalText(int status, const std::string& reason, int retryAfter) {
    std::string body = ErrorBody(reason);
    std::string text =
        "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n";
    if (retryAfter > 0)
        text += "Retry-After: " + std::to_string(retryAfter) + "\r\n";
    return text + "\r\n" + body;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

void AddressText(const sockaddr_storage& addr, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

struct HttpFront::Impl {
    Impl(FrontConfig configIn, Handler handlerIn)
        : config(std::move(configIn)), handler(std::move(handlerIn)) {
        if (!config.log)
            config.log = spdlog::default_logger();
        if (!config.bodyLimit)
            config.bodyLimit = [](const std::string&, const std::string&) { return 64u * 1024u; };
        if (!config.isUpload)
            config.isUpload = [](const std::string&, const std::string&) { return false; };
        config.workers = std::max(1, config.workers);
        if (!config.tlsCert.empty() || !config.tlsKey.empty())
            LoadTls();
        epollFd = ::epoll_create1(EPOLL_CLOEXEC);
        wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (epollFd < 0 || wakeFd < 0) {
            std::string reason = std::strerror(errno);
            ReleaseHandles();
            throw std::runtime_error("cannot start the connection loop: " + reason);
        }
    }

    ~Impl() {
        for (auto& [fd, c] : connections)
            Destroy(*c);
        connections.clear();
        ReleaseHandles();
    }

    void ReleaseHandles() {
        for (int* fd : {&listenFd, &epollFd, &wakeFd}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
        if (tls)
            SSL_CTX_free(tls);
        tls = nullptr;
    }

    void LoadTls() {
        if (config.tlsCert.empty() || config.tlsKey.empty())
            throw std::runtime_error("--tls-cert and --tls-key go together");
        tls = SSL_CTX_new(TLS_server_method());
        if (!tls)
            throw std::runtime_error("cannot start TLS");
        SSL_CTX_set_min_proto_version(tls, TLS1_2_VERSION);
        SSL_CTX_set_mode(tls, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        if (SSL_CTX_use_certificate_chain_file(tls, config.tlsCert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls, config.tlsKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(tls) != 1) {
            ERR_clear_error();
            SSL_CTX_free(tls);
            tls = nullptr;
            throw std::runtime_error("cannot load the TLS certificate or key");
        }
    }

    int Bind() {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        std::string service = std::to_string(config.port);
        if (::getaddrinfo(config.bind.empty() ? nullptr : config.bind.c_str(), service.c_str(),
                          &hints, &found) != 0) {
            throw std::runtime_error("cannot resolve " + config.bind);
        }
        int fd = -1;
        for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          a->ai_protocol);
            if (fd < 0)
                continue;
            // Address reuse only: a second server on a taken port must fail, not share it.
            int yes = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        ::freeaddrinfo(found);
        if (fd < 0) {
            throw std::runtime_error("cannot listen on " + config.bind + ":" +
                                     std::to_string(config.port));
        }
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
        std::string ip;
        int port = 0;
        AddressText(addr, ip, port);
        listenFd = fd;
        return port;
    }

    bool Run() {
        if (listenFd < 0)
            return false;
        epoll_event listenEvent{};
        listenEvent.events = EPOLLIN;
        listenEvent.data.fd = listenFd;
        epoll_event wakeEvent{};
        wakeEvent.events = EPOLLIN;
        wakeEvent.data.fd = wakeFd;
        if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &listenEvent) != 0 ||
            ::epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &wakeEvent) != 0) {
            return false;
        }
        listening = true;
        for (int i = 0; i < config.workers; ++i)
            workers.emplace_back([this] { Work(); });

        bool ok = true;
        std::vector<epoll_event> events(256);
        Clock::time_point lastSweep = Clock::now();
        while (true) {
            if (stopping && !shutdownStarted)
                BeginShutdown();
            if (shutdownStarted && busyCount == 0)
                break;
            int timeout = connections.empty() && !acceptPaused ? -1 : 100;
            int n = ::epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), timeout);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                config.log->error("backend: the connection loop failed: {}", std::strerror(errno));
                ok = false;
                break;
            }
            for (int i = 0; i < n; ++i) {
                int fd = events[static_cast<std::size_t>(i)].data.fd;
                std::uint32_t what = events[static_cast<std::size_t>(i)].events;
                if (fd == listenFd) {
                    Accept();
                } else if (fd == wakeFd) {
                    std::uint64_t value;
                    while (::read(wakeFd, &value, sizeof value) > 0) {
                    }
                    wakePending = false;
                    TakeReturned();
                } else {
                    auto found = connections.find(fd);
                    if (found == connections.end() || found->second->busy)
                        continue;
                    if (shutdownStarted) {
                        Close(*found->second);
                        continue;
                    }
                    OnEvent(*found->second, what);
                }
            }
            Clock::time_point now = Clock::now();
            if (now - lastSweep >= std::chrono::milliseconds(100)) {
                lastSweep = now;
                Sweep(now);
            }
        }
        {
            std::lock_guard lock(queueMutex);
            workersStop = true;
        }
        queueReady.notify_all();
        for (auto& worker : workers)
            worker.join();
        workers.clear();
        for (auto& [fd, c] : connections)
            Destroy(*c);
        connections.clear();
        return ok;
    }

    void Wake() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
    }

    void BeginShutdown() {
        shutdownStarted = true;
        if (listening) {
            ::epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
            listening = false;
        }
        // Idle and half-read connections end now; those with a worker end when it is done.
        for (auto it = connections.begin(); it != connections.end();) {
            if (!it->second->busy) {
                Destroy(*it->second);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }

    // --- Accepting -------------------------------------------------------------------------

    void Accept() {
        while (true) {
            sockaddr_storage addr{};
            socklen_t length = sizeof addr;
            int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &length,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of descriptors: stop accepting for a moment instead of spinning.
                    PauseAccepting();
                }
                return;
            }
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            AddressText(addr, c->peer, c->peerPort);
            sockaddr_storage local{};
            socklen_t localLength = sizeof local;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength);
            AddressText(local, c->local, c->localPort);
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);

            int& fromPeer = perAddress[c->peer];
            if (static_cast<int>(connections.size()) >= config.maxConnections) {
                RefuseAtAccept(*c, fromPeer, 503, "too many connections, try again later");
                continue;
            }
            if (fromPeer >= config.maxConnectionsPerAddress) {
                RefuseAtAccept(*c, fromPeer, 429, "too many connections from this address");
                continue;
            }
            ++fromPeer;
            c->deadline = Clock::now() + std::chrono::seconds(config.headerSeconds);
            Connection& ref = *c;
            connections.emplace(fd, std::move(c));
            if (tls) {
                ref.ssl = SSL_new(tls);
                SSL_set_fd(ref.ssl, fd);
                SSL_set_accept_state(ref.ssl);
                ref.state = State::Handshake;
                Handshake(ref);
            } else {
                ref.state = State::Head;
                Arm(ref);
            }
        }
    }

    void PauseAccepting() {
        if (!listening || acceptPaused)
            return;
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
        acceptPaused = true;
        acceptResume = Clock::now() + std::chrono::milliseconds(100);
    }

    // Over a cap: the connection gets its refusal (plain HTTP only; nothing can be said before a
    // TLS handshake) and is closed at once, without taking a slot.
    void RefuseAtAccept(Connection& c, int& fromPeer, int status, const char* reason) {
        if (fromPeer == 0)
            perAddress.erase(c.peer);
        if (!tls) {
            std::string text = RefusalText(status, reason, 5);
            [[maybe_unused]] auto sent =
                ::send(c.fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::shutdown(c.fd, SHUT_WR);
        }
        ::close(c.fd);
        c.fd = -1;
        ++refusedConnections;
        Clock::time_point now = Clock::now();
        if (now - lastRefusalLog >= std::chrono::seconds(1)) {
            config.log->warn(
                "backend: refused {} connection(s) over the caps, the last from {}: {}",
                refusedConnections, c.peer, reason);
            refusedConnections = 0;
            lastRefusalLog = now;
        }
    }

    // --- Socket input and output -----------------------------------------------------------

    // Reads what is there, up to `limit` bytes. Returns false when the connection ended or failed.
    bool Receive(Connection& c, std::size_t limit, std::size_t& got) {
        got = 0;
        while (got < limit) {
            std::size_t want = std::min(scratch.size(), limit - got);
            ssize_t n;
            if (c.ssl) {
                ERR_clear_error();
                int r = SSL_read(c.ssl, scratch.data(), static_cast<int>(want));
                if (r <= 0) {
                    int error = SSL_get_error(c.ssl, r);
                    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
                }
                n = r;
            } else {
                n = ::recv(c.fd, scratch.data(), want, 0);
                if (n <= 0) {
                    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                        return true;
                    return false;
                }
            }
            // Appended through a scratch buffer, so that a connection's buffer holds what came
            // (an idle or dripping client costs a few bytes, not a read chunk).
            c.in.append(scratch.data(), static_cast<std::size_t>(n));
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Writes what the socket takes now; returns the bytes written, or -1 when it failed.
    static ssize_t SendSome(Connection& c, const char* data, std::size_t size) {
        std::size_t sent = 0;
        while (sent < size) {
            if (c.ssl) {
                ERR_clear_error();
                int chunk = static_cast<int>(std::min<std::size_t>(size - sent, 1u << 30));
                int r = SSL_write(c.ssl, data + sent, chunk);
                if (r <= 0) {
                    int error = SSL_get_error(c.ssl, r);
                    if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ)
                        break;
                    return -1;
                }
                sent += static_cast<std::size_t>(r);
            } else {
                ssize_t n = ::send(c.fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK)
                        break;
                    if (errno == EINTR)
                        continue;
                    return -1;
                }
                sent += static_cast<std::size_t>(n);
            }
        }
        return static_cast<ssize_t>(sent);
    }

    bool ReserveOutput(Connection& c, std::size_t size) {
        std::size_t current = outputPending.load();
        do {
            if (current + size > config.outputBudget)
                return false;
        } while (!outputPending.compare_exchange_weak(current, current + size));
        c.outCounted += size;
        return true;
    }

    void ReleaseOutput(Connection& c) {
        outputPending -= c.outCounted;
        c.outCounted = 0;
    }

    // Sends what is queued in `out`. Returns false when the connection failed.
    bool Flush(Connection& c) {
        if (c.outSent < c.out.size()) {
            ssize_t n = SendSome(c, c.out.data() + c.outSent, c.out.size() - c.outSent);
            if (n < 0)
                return false;
            if (n > 0)
                c.deadline = Clock::now() + std::chrono::seconds(config.writeSeconds);
            c.outSent += static_cast<std::size_t>(n);
        }
        if (c.outSent == c.out.size()) {
            c.out.clear();
            c.out.shrink_to_fit();
            c.outSent = 0;
            ReleaseOutput(c);
        }
        return true;
    }

    bool HasOutput(const Connection& c) const { return c.outSent < c.out.size(); }

    // Registers the events the connection's state waits for.
    void Arm(Connection& c) {
        std::uint32_t want = 0;
        switch (c.state) {
            case State::Handshake:
                want = c.ssl && SSL_want_write(c.ssl) ? EPOLLOUT : EPOLLIN;
                break;
            case State::Head:
            case State::Body:
            case State::Lingering:
                want = EPOLLIN | EPOLLRDHUP;
                if (HasOutput(c))
                    want |= EPOLLOUT;
                break;
            case State::Writing:
                want = EPOLLOUT;
                break;
            case State::Busy:
                want = 0;
                break;
        }
        if (want == c.events)
            return;
        epoll_event event{};
        event.events = want;
        event.data.fd = c.fd;
        if (want == 0) {
            ::epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
        } else if (c.events == 0) {
            ::epoll_ctl(epollFd, EPOLL_CTL_ADD, c.fd, &event);
        } else {
            ::epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &event);
        }
        c.events = want;
    }

    // --- Connection states -----------------------------------------------------------------

    void OnEvent(Connection& c, std::uint32_t what) {
        if ((what & EPOLLOUT) && HasOutput(c)) {
            if (!Flush(c))
                return Close(c);
            if (c.state == State::Writing && !HasOutput(c))
                return AfterWriting(c);
        }
        switch (c.state) {
            case State::Handshake:
                return Handshake(c);
            case State::Head:
            case State::Body:
                if (what & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))
                    return ReadRequest(c);
                return Arm(c);
            case State::Lingering:
                return Linger(c);
            case State::Writing:
                if (what & (EPOLLHUP | EPOLLERR))
                    return Close(c);
                return Arm(c);
            case State::Busy:
                return;
        }
    }

    void Handshake(Connection& c) {
        ERR_clear_error();
        int r = SSL_do_handshake(c.ssl);
        if (r == 1) {
            c.state = State::Head;
            // Application data may have come with the handshake's last flight.
            return ReadRequest(c);
        }
        int error = SSL_get_error(c.ssl, r);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            return Close(c);
        Arm(c);
    }

    void ReadRequest(Connection& c) {
        std::size_t limit = READ_SLICE;
        if (c.state == State::Body && !c.chunked) {
            // Exactly the rest of the body: its buffer was sized for it, and what follows is
            // the next request's, read once this one is done.
            std::size_t end = c.headEnd + c.bodyLength;
            limit = end > c.in.size() ? std::min(limit, end - c.in.size()) : 0;
        }
        std::size_t got = 0;
        bool alive = Receive(c, limit, got);
        if (got > 0 && !c.started) {
            c.started = true;
            if (c.requests > 0)
                c.deadline = Clock::now() + std::chrono::seconds(config.headerSeconds);
        }
        if (!Parse(c))
            return;
        if (!alive) {
            // The client went away (or closed its side) before the request was complete.
            return Close(c);
        }
        Arm(c);
    }

    // Advances the request in `in`; returns false when the connection left the reading states.
    bool Parse(Connection& c) {
        if (c.state == State::Head) {
            if (c.in.empty())
                return true;
            std::size_t from = c.scanned > 3 ? c.scanned - 3 : 0;
            std::size_t end = c.in.find("\r\n\r\n", from);
            if (end == std::string::npos) {
                c.scanned = c.in.size();
                if (c.in.size() > config.maxHeadBytes) {
                    Refuse(c, 431, "request head is too large");
                    return false;
                }
                return true;
            }
            c.headEnd = end + 4;
            if (c.headEnd > config.maxHeadBytes) {
                Refuse(c, 431, "request head is too large");
                return false;
            }
            if (!ReadHead(c))
                return false;
            if (!c.chunked && c.bodyLength == 0) {
                Dispatch(c, c.headEnd);
                return false;
            }
            c.state = State::Body;
            c.deadline = Clock::now() + std::chrono::seconds(config.bodySeconds);
            c.chunkPos = c.headEnd;
        }
        if (c.state != State::Body)
            return true;
        if (!c.chunked) {
            if (c.in.size() >= c.headEnd + c.bodyLength) {
                Dispatch(c, c.headEnd + c.bodyLength);
                return false;
            }
            return true;
        }
        int status = 0;
        if (!ScanChunks(c, status)) {
            Refuse(c, status,
                   status == 413 ? "request body is too large" : "malformed chunked body");
            return false;
        }
        if (c.requestEnd != 0) {
            Dispatch(c, c.requestEnd);
            return false;
        }
        // Framing overhead beyond a sixteenth of the limit is not an honest client's.
        if (c.in.size() - c.headEnd > c.bodyLimit + c.bodyLimit / 16 + READ_CHUNK) {
            Refuse(c, 413, "request body is too large");
            return false;
        }
        return true;
    }

    // Reads the request line and the headers that decide how the body is framed.
    bool ReadHead(Connection& c) {
        std::string_view head(c.in.data(), c.headEnd - 2);
        std::size_t lineEnd = head.find("\r\n");
        std::string_view line = head.substr(0, lineEnd);
        std::size_t space1 = line.find(' ');
        std::size_t space2 = space1 == std::string_view::npos ? space1 : line.find(' ', space1 + 1);
        if (space1 == std::string_view::npos || space2 == std::string_view::npos) {
            Refuse(c, 400, "malformed request");
            return false;
        }
        c.method = std::string(line.substr(0, space1));
        std::string_view target = line.substr(space1 + 1, space2 - space1 - 1);
        c.path = std::string(target.substr(0, target.find('?')));

        std::optional<std::size_t> length;
        bool chunked = false;
        bool transferEncoding = false;
        bool expect = false;
        std::size_t pos = lineEnd + 2;
        while (pos < head.size()) {
            std::size_t next = head.find("\r\n", pos);
            if (next == std::string_view::npos)
                next = head.size();
            std::string_view field = head.substr(pos, next - pos);
            pos = next + 2;
            std::size_t colon = field.find(':');
            // No space may stand around a field name (it would let readers disagree on it).
            if (colon == std::string_view::npos || colon == 0 || field[0] == ' ' ||
                field[0] == '\t' || field[colon - 1] == ' ' || field[colon - 1] == '\t') {
                Refuse(c, 400, "malformed request");
                return false;
            }
            std::string_view name = field.substr(0, colon);
            std::string_view value = Trim(field.substr(colon + 1));
            if (EqualsIgnoringCase(name, "Content-Length")) {
                if (length || value.empty() || value.size() > 18 ||
                    value.find_first_not_of("0123456789") != std::string_view::npos) {
                    Refuse(c, 400, "malformed request");
                    return false;
                }
                length = std::stoull(std::string(value));
            } else if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
                if (transferEncoding || !EqualsIgnoringCase(value, "chunked")) {
                    Refuse(c, 501, "only chunked transfer encoding is supported");
                    return false;
                }
                transferEncoding = chunked = true;
            } else if (EqualsIgnoringCase(name, "Expect")) {
                expect = true;
            }
        }
        if (length && chunked) {
            // Two framings make two readings of one request possible: refuse it.
            Refuse(c, 400, "malformed request");
            return false;
        }
        c.chunked = chunked;
        c.bodyLength = length.value_or(0);
        c.bodyLimit = config.bodyLimit(c.method, c.path);
        if (c.bodyLength > c.bodyLimit) {
            Refuse(c, 413, "request body is too large");
            return false;
        }

        bool hasBody = chunked || c.bodyLength > 0;
        if (hasBody && config.isUpload(c.method, c.path)) {
            std::size_t need = chunked ? c.bodyLimit : c.bodyLength;
            if (!ReserveUpload(need)) {
                Refuse(c, 503, "the server is busy with other uploads, try again later", 5);
                return false;
            }
            c.reserved = need;
        }
        if (expect) {
            // The body is read here before any handler runs, so the interim answer comes from
            // here too, and the handler sees the request without the header.
            c.head.clear();
            std::size_t at = lineEnd + 2;
            c.head.append(head.substr(0, at));
            while (at < head.size()) {
                std::size_t next = head.find("\r\n", at);
                if (next == std::string_view::npos)
                    next = head.size();
                std::string_view field = head.substr(at, next - at);
                if (!EqualsIgnoringCase(Trim(field.substr(0, field.find(':'))), "Expect")) {
                    c.head.append(field);
                    c.head.append("\r\n");
                }
                at = next + 2;
            }
            c.head.append("\r\n");
            if (hasBody) {
                c.out.append(CONTINUE_ANSWER);
                if (!Flush(c)) {
                    Close(c);
                    return false;
                }
            }
        }
        // Within the limit (and the upload budget): the buffer takes the whole body at once.
        // (Last: `head` above points into the buffer.)
        if (c.bodyLength > 0 && c.in.size() < c.headEnd + c.bodyLength)
            c.in.reserve(c.headEnd + c.bodyLength);
        return true;
    }

    // Follows a chunked body's framing; sets `requestEnd` once the body is complete. Returns
    // false with a status when the framing is broken or the body too large.
    bool ScanChunks(Connection& c, int& status) {
        while (true) {
            std::size_t lineEnd = c.in.find("\r\n", c.chunkPos);
            if (lineEnd == std::string::npos) {
                status = 400;
                return c.in.size() - c.chunkPos <= CHUNK_LINE_LIMIT;
            }
            if (lineEnd - c.chunkPos > CHUNK_LINE_LIMIT) {
                status = 400;
                return false;
            }
            std::string_view line(c.in.data() + c.chunkPos, lineEnd - c.chunkPos);
            line = line.substr(0, line.find(';'));
            line = Trim(line);
            if (line.empty() || line.size() > 15 ||
                line.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
                status = 400;
                return false;
            }
            std::size_t size = std::stoull(std::string(line), nullptr, 16);
            if (c.chunkDecoded + size > c.bodyLimit) {
                status = 413;
                return false;
            }
            std::size_t dataStart = lineEnd + 2;
            if (size == 0) {
                // Trailer lines up to a blank one.
                std::size_t at = dataStart;
                while (true) {
                    std::size_t end = c.in.find("\r\n", at);
                    if (end == std::string::npos) {
                        status = 400;
                        return c.in.size() - at <= CHUNK_LINE_LIMIT;
                    }
                    if (end == at) {
                        c.requestEnd = end + 2;
                        return true;
                    }
                    at = end + 2;
                }
            }
            if (c.in.size() < dataStart + size + 2)
                return true;
            if (c.in.compare(dataStart + size, 2, "\r\n") != 0) {
                status = 400;
                return false;
            }
            c.chunkDecoded += size;
            c.chunkPos = dataStart + size + 2;
        }
    }

    bool ReserveUpload(std::size_t size) {
        std::size_t current = uploadsPending.load();
        do {
            if (current + size > config.uploadBudget)
                return false;
        } while (!uploadsPending.compare_exchange_weak(current, current + size));
        return true;
    }

    void ReleaseUpload(Connection& c) {
        uploadsPending -= c.reserved;
        c.reserved = 0;
    }

    // Answers with an error and closes once it is written.
    void Refuse(Connection& c, int status, const std::string& reason, int retryAfter = 0) {
        ReleaseUpload(c);
        if (c.headEnd != 0 && !c.chunked && c.bodyLength <= c.bodyLimit) {
            std::size_t have = c.in.size() - c.headEnd;
            c.lingerBody = c.bodyLength > have ? c.bodyLength - have : 0;
        }
        config.log->info("backend: {} {} {} from {}", c.method.empty() ? "-" : c.method,
                         c.path.empty() ? "-" : c.path, status, c.peer);
        c.out.append(RefusalText(status, reason, retryAfter));
        c.keep = false;
        if (!Flush(c))
            return Close(c);
        if (HasOutput(c)) {
            c.state = State::Writing;
            c.deadline = Clock::now() + std::chrono::seconds(config.writeSeconds);
            return Arm(c);
        }
        AfterWriting(c);
    }

    // Hands the request in `in[0, end)` to a worker.
    void Dispatch(Connection& c, std::size_t end) {
        Job job;
        job.connection = &c;
        if (!c.head.empty()) {
            job.request = std::move(c.head);
            job.request.append(c.in, c.headEnd, end - c.headEnd);
            c.in.erase(0, end);
        } else if (end == c.in.size()) {
            job.request = std::move(c.in);
            c.in = std::string();
        } else {
            job.request.assign(c.in, 0, end);
            c.in.erase(0, end);
        }
        c.head.clear();
        c.scanned = 0;
        c.headEnd = 0;
        c.bodyLength = 0;
        c.chunked = false;
        c.chunkPos = 0;
        c.chunkDecoded = 0;
        c.requestEnd = 0;
        c.started = false;
        ++c.requests;
        c.state = State::Busy;
        Arm(c);
        c.busy = true;
        ++busyCount;
        {
            std::lock_guard lock(queueMutex);
            queue.push_back(std::move(job));
        }
        queueReady.notify_one();
    }

    void TakeReturned() {
        std::vector<Connection*> back;
        {
            std::lock_guard lock(returnMutex);
            back.swap(returned);
        }
        for (Connection* c : back) {
            c->busy = false;
            --busyCount;
            if (shutdownStarted) {
                // Serving has ended: write what fits now and close.
                Flush(*c);
                Close(*c);
                continue;
            }
            if (HasOutput(*c)) {
                c->state = State::Writing;
                c->lastQueued = SIZE_MAX;
                c->deadline = Clock::now() + std::chrono::seconds(config.writeSeconds);
                Arm(*c);
                continue;
            }
            AfterWriting(*c);
        }
    }

    void AfterWriting(Connection& c) {
        if (c.keep) {
            c.state = State::Head;
            c.method.clear();
            c.path.clear();
            c.deadline = Clock::now() + std::chrono::seconds(config.keepAliveSeconds);
            if (!c.in.empty()) {
                // A pipelined request is already here.
                c.started = true;
                c.deadline = Clock::now() + std::chrono::seconds(config.headerSeconds);
                if (!Parse(c))
                    return;
            }
            return Arm(c);
        }
        // Say that nothing more comes, then drop what the client still sends for a while.
        if (c.ssl) {
            ERR_clear_error();
            SSL_shutdown(c.ssl);
        }
        ::shutdown(c.fd, SHUT_WR);
        c.state = State::Lingering;
        c.in.clear();
        c.in.shrink_to_fit();
        c.lingerLeft = std::max(LINGER_BYTES, c.lingerBody);
        c.lingerBody = 0;
        c.deadline = Clock::now() + LINGER_TIME;
        Arm(c);
    }

    void Linger(Connection& c) {
        char scratch[16384];
        while (true) {
            ssize_t n = ::recv(c.fd, scratch, sizeof scratch, 0);
            if (n > 0) {
                std::size_t got = static_cast<std::size_t>(n);
                if (got >= c.lingerLeft)
                    return Close(c);
                c.lingerLeft -= got;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return Arm(c);
            return Close(c);
        }
    }

    void Sweep(Clock::time_point now) {
        if (acceptPaused && now >= acceptResume && !shutdownStarted) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = listenFd;
            ::epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &event);
            acceptPaused = false;
        }
        std::vector<Connection*> late;
        for (auto& [fd, c] : connections) {
            if (!c->busy && now >= c->deadline)
                late.push_back(c.get());
        }
        for (Connection* c : late) {
            if (c->state == State::Writing && Draining(*c)) {
                // The client reads, only slower than the socket buffer fills.
                c->deadline = now + std::chrono::seconds(config.writeSeconds);
                continue;
            }
            bool partial = (c->state == State::Head && c->started) || c->state == State::Body;
            if (partial) {
                Refuse(*c, 408, "the request took too long to arrive");
            } else {
                Close(*c);
            }
        }
    }

    // True when the socket's queue of sent but unread bytes shrank since the last look.
    static bool Draining(Connection& c) {
        int queued = 0;
        if (::ioctl(c.fd, SIOCOUTQ, &queued) != 0)
            return false;
        bool shrank = static_cast<std::size_t>(queued) < c.lastQueued;
        c.lastQueued = static_cast<std::size_t>(queued);
        return shrank;
    }

    // Closes the connection now and forgets it.
    void Close(Connection& c) {
        int fd = c.fd;
        Destroy(c);
        connections.erase(fd);
    }

    void Destroy(Connection& c) {
        ReleaseUpload(c);
        ReleaseOutput(c);
        if (c.events != 0 && epollFd >= 0)
            ::epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
        if (c.ssl)
            SSL_free(c.ssl);
        c.ssl = nullptr;
        if (c.fd >= 0) {
            ::close(c.fd);
            auto found = perAddress.find(c.peer);
            if (found != perAddress.end() && --found->second <= 0)
                perAddress.erase(found);
        }
        c.fd = -1;
    }

    // --- Workers ---------------------------------------------------------------------------

    // The stream a worker reads one buffered request from and writes its response to.
    class RequestStream : public httplib::Stream {
    public:
        RequestStream(Impl& owner, Connection& c, const std::string& request)
            : owner(owner), c(c), request(request) {}
        bool is_readable() const override { return offset < request.size(); }
        bool is_writable() const override { return !failed; }
        ssize_t read(char* ptr, size_t size) override {
            std::size_t n = std::min(size, request.size() - offset);
            std::memcpy(ptr, request.data() + offset, n);
            offset += n;
            return static_cast<ssize_t>(n);
        }
        ssize_t write(const char* ptr, size_t size) override {
            if (failed)
                return -1;
            std::size_t total = size;
            // A client that keeps reading is written to from here; one that stalls for
            // WRITE_STALL, or takes longer than WORKER_WRITE in all, gets the rest from the
            // connection thread, so that this thread is free for the next request.
            while (!owner.HasOutput(c) && !handedOff) {
                ssize_t n = SendSome(c, ptr, size);
                if (n < 0) {
                    failed = true;
                    return -1;
                }
                ptr += n;
                size -= static_cast<std::size_t>(n);
                if (size == 0)
                    return static_cast<ssize_t>(total);
                if (Clock::now() - started > WORKER_WRITE) {
                    handedOff = true;
                    break;
                }
                pollfd wait{c.fd, POLLOUT, 0};
                if (c.ssl && SSL_want_read(c.ssl))
                    wait.events = POLLIN;
                if (::poll(&wait, 1, static_cast<int>(WRITE_STALL.count())) <= 0)
                    handedOff = true;
            }
            if (!owner.ReserveOutput(c, size)) {
                owner.config.log->warn(
                    "backend: response to {} dropped: unread responses are "
                    "over the output budget",
                    c.peer);
                failed = true;
                return -1;
            }
            c.out.append(ptr, size);
            return static_cast<ssize_t>(total);
        }
        void get_remote_ip_and_port(std::string& ip, int& port) const override {
            ip = c.peer;
            port = c.peerPort;
        }
        void get_local_ip_and_port(std::string& ip, int& port) const override {
            ip = c.local;
            port = c.localPort;
        }
        socket_t socket() const override { return c.fd; }

        bool failed = false;

    private:
        Impl& owner;
        Connection& c;
        const std::string& request;
        std::size_t offset = 0;
        Clock::time_point started = Clock::now();
        bool handedOff = false;
    };

    // Runs one request; sets whether the connection stays open.
    void Serve(Connection& c, std::string& request) {
        RequestStream stream(*this, c, request);
        bool closeConnection = c.requests >= config.maxRequestsPerConnection || stopping;
        bool closed = false;
        bool ok = false;
        try {
            ok = handler(stream, closeConnection, closed);
        } catch (const std::exception& e) {
            config.log->error("backend: a request from {} failed: {}", c.peer, e.what());
        }
        c.keep = ok && !closed && !closeConnection && !stream.failed;
        if (stream.failed) {
            // Nothing more of this response will reach the client.
            c.out.clear();
            c.outSent = 0;
            ReleaseOutput(c);
        }
        request = std::string();
        bool upload = c.reserved > 0;
        ReleaseUpload(c);
        if (upload && config.onUploadDone)
            config.onUploadDone();
    }

    // A client that sends its next request right after reading an answer is served on from
    // here when that request comes within NEXT_REQUEST_WAIT and is a plain one (a head without
    // a body); anything else goes to the connection thread, which reads it as usual.
    bool NextPlainRequest(Connection& c, std::string& request) {
        if (c.ssl)
            return false;
        if (c.in.empty()) {
            pollfd wait{c.fd, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(NEXT_REQUEST_WAIT.count())) <= 0)
                return false;
            char buffer[8192];
            ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0)
                return false;
            c.in.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t end = c.in.find("\r\n\r\n");
        if (end == std::string::npos || end + 4 > config.maxHeadBytes)
            return false;
        std::string_view head(c.in.data(), end + 2);
        std::size_t at = head.find("\r\n") + 2;
        while (at < head.size()) {
            std::size_t next = head.find("\r\n", at);
            std::string_view field = head.substr(at, next - at);
            std::string_view name = Trim(field.substr(0, field.find(':')));
            if (EqualsIgnoringCase(name, "Content-Length") ||
                EqualsIgnoringCase(name, "Transfer-Encoding") || EqualsIgnoringCase(name, "Expect"))
                return false;
            at = next + 2;
        }
        if (end + 4 == c.in.size()) {
            request = std::move(c.in);
            c.in = std::string();
        } else {
            request.assign(c.in, 0, end + 4);
            c.in.erase(0, end + 4);
        }
        ++c.requests;
        return true;
    }

    void Work() {
        while (true) {
            Job job;
            {
                std::unique_lock lock(queueMutex);
                queueReady.wait(lock, [&] { return workersStop || !queue.empty(); });
                if (queue.empty())
                    return;
                job = std::move(queue.front());
                queue.pop_front();
            }
            Connection& c = *job.connection;
            Serve(c, job.request);
            for (int served = 1; served < REQUESTS_PER_TURN && c.keep && !HasOutput(c) &&
                                 !stopping && NextPlainRequest(c, job.request);
                 ++served) {
                Serve(c, job.request);
            }
            if (c.keep && !HasOutput(c) && c.in.empty() && !stopping) {
                // The usual case: the response is out and the connection waits for its next
                // request. It goes back to the connection thread's watch from here, without
                // waking that thread.
                c.state = State::Head;
                c.method.clear();
                c.path.clear();
                c.deadline = Clock::now() + std::chrono::seconds(config.keepAliveSeconds);
                Arm(c);
                c.busy = false;
                --busyCount;
                continue;
            }
            {
                std::lock_guard lock(returnMutex);
                returned.push_back(&c);
            }
            if (!wakePending.exchange(true))
                Wake();
        }
    }

    FrontConfig config;
    Handler handler;
    SSL_CTX* tls = nullptr;
    int listenFd = -1;
    int epollFd = -1;
    int wakeFd = -1;
    bool listening = false;
    bool acceptPaused = false;
    Clock::time_point acceptResume;
    std::atomic<bool> stopping{false};
    bool shutdownStarted = false;
    // Connections a worker owns.
    std::atomic<int> busyCount{0};
    // The connection thread has been woken and not yet taken the returned connections.
    std::atomic<bool> wakePending{false};
    std::unordered_map<int, std::unique_ptr<Connection>> connections;
    std::unordered_map<std::string, int> perAddress;
    int refusedConnections = 0;
    Clock::time_point lastRefusalLog;
    std::atomic<std::size_t> uploadsPending{0};
    // What each read lands in before it is appended to its connection (loop thread only).
    std::vector<char> scratch = std::vector<char>(READ_CHUNK);
    std::atomic<std::size_t> outputPending{0};

    std::mutex queueMutex;
    std::condition_variable queueReady;
    std::deque<Job> queue;
    bool workersStop = false;
    std::vector<std::thread> workers;

    std::mutex returnMutex;
    std::vector<Connection*> returned;
};

HttpFront::HttpFront(FrontConfig config, Handler handler)
    : impl(std::make_unique<Impl>(std::move(config), std::move(handler))) {}

HttpFront::~HttpFront() = default;

int HttpFront::Bind() {
    return impl->Bind();
}

bool HttpFront::Run() {
    if (impl->stopping)
        return true;
    return impl->Run();
}

void HttpFront::Stop() {
    impl->stopping = true;
    impl->Wake();
}

bool HttpFront::IsTls() const {
    return impl->tls != nullptr;
}

}  // namespace hf::backend
