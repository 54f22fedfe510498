// The connection front of the backend: one thread owns every socket and reads each request's
// head and body without blocking, under total deadlines and per-address caps; only a request
// that has fully arrived takes a worker thread. Slow or idle clients therefore cost a buffer,
// never a thread. Internal to the server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Stream;
}
namespace spdlog {
class logger;
}

namespace hf::backend {

struct FrontConfig {
    std::string bind = "127.0.0.1";
    // 0 picks a free port.
    int port = 0;
    // PEM files; both set serves TLS.
    std::string tlsCert;
    std::string tlsKey;
    // Threads that run complete requests.
    int workers = 8;
    // Seconds an idle kept-alive connection waits for its next request.
    int keepAliveSeconds = 5;
    // Requests served on one connection before it is closed.
    int maxRequestsPerConnection = 10000;
    // Total seconds for a request's head to arrive (from its first byte, or from the accept;
    // the TLS handshake included), and for its body to arrive once the head has.
    int headerSeconds = 10;
    int bodySeconds = 60;
    // Seconds a response may wait without progress for the client to read it.
    int writeSeconds = 20;
    // Open connections in all and from one address.
    int maxConnections = 512;
    int maxConnectionsPerAddress = 64;
    // Largest request head.
    std::size_t maxHeadBytes = 32u * 1024u;
    // Largest body of a request (by method and path without the query).
    std::function<std::size_t(const std::string& method, const std::string& path)> bodyLimit;
    // True for requests whose bodies count against `uploadBudget` while they are read and
    // handled (the large ones); beyond it they are refused with 503.
    std::function<bool(const std::string& method, const std::string& path)> isUpload;
    std::size_t uploadBudget = 80u * 1024u * 1024u;
    // Bytes of responses that clients have not read yet, in all; a response that would go
    // beyond it closes its connection.
    std::size_t outputBudget = 256u * 1024u * 1024u;
    // Told on the worker thread after each upload has been handled (to hand memory back).
    std::function<void()> onUploadDone;
    std::shared_ptr<spdlog::logger> log;
};

class HttpFront {
public:
    // Runs one complete request read from `stream` and writes its response there; returns false
    // when the connection must close. `closeConnection` asks for the last response on it;
    // `connectionClosed` is set when the request asked to close.
    using Handler =
        std::function<bool(httplib::Stream& stream, bool closeConnection, bool& connectionClosed)>;

    // Loads the TLS certificate and key when given; throws std::runtime_error.
    HttpFront(FrontConfig config, Handler handler);
    // Stops and joins the workers; closes every socket.
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds and listens; returns the port. Throws std::runtime_error when the address is taken.
    int Bind();
    // Serves until Stop (Bind first). Returns false when serving failed.
    bool Run();
    // Stops Run; safe from any thread, before Run too (Run then returns at once).
    void Stop();
    // True when it serves TLS.
    bool IsTls() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace hf::backend
