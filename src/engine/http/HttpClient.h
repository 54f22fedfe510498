// Asynchronous HTTP client on libcurl's multi interface. Transfers advance and complete only
// inside Poll(), on the thread that calls it (the main thread, once per frame), so callbacks
// never run concurrently with game code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Event.h"

namespace hf {

class Application;

struct HttpRequest {
    // "GET", "POST", "PUT", "DELETE", ...
    std::string method = "GET";
    std::string url;
    // Request body (sent when not empty, also with GET and DELETE).
    std::string body;
    // Content type of the body.
    std::string contentType = "application/json";
    // Extra tries after a failure (network error or HTTP status >= 400), sent again at once;
    // only the last failure is reported.
    int retries = 0;
    // Limit of one try from start to the last byte of the response, in milliseconds; 0 means
    // none. A try past it fails as a network error (and is retried like any failure).
    long timeoutMs = 0;
    // Limit of the connection phase of one try (name lookup and connect), in milliseconds; 0
    // means the transport's default (five minutes).
    long connectTimeoutMs = 0;
    // Extra header lines "Name: value".
    std::vector<std::string> headers;
};

struct HttpResponse {
    // HTTP status of the last try; 0 when no response came.
    std::int64_t statusCode = 0;
    // Response body of the last try (also for HTTP errors).
    std::string text;
    // No response arrived (refused, unreachable, timed out, bad URL).
    bool isNetworkError = false;
    // The network error was a time limit of the request (connecting or the whole try).
    bool timedOut = false;
    // A response arrived with a status of 400 or more.
    bool isHttpError = false;
    // Empty on success; the transport's message or the status line ("HTTP/1.1 404 Not Found").
    std::string error;
    // How many times the request was sent (1 + retries used).
    int attempts = 0;

    bool ok() const { return !isNetworkError && !isHttpError; }
};

using HttpCallback = std::function<void(const HttpResponse&)>;

// How far a running request's response has come.
struct HttpProgress {
    // Body bytes received so far by the current try.
    std::int64_t received = 0;
    // The body's announced size; -1 while unknown (no Content-Length yet or none at all).
    std::int64_t total = -1;
};

class HttpClient {
public:
    HttpClient();
    // Abandons transfers still running; their callbacks are not called.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a request; `done` runs later from Poll() with the outcome. Returns its id (> 0).
    std::uint64_t Send(HttpRequest request, HttpCallback done);
    // Drops a request still running; its callback will not be called. False when unknown.
    bool Cancel(std::uint64_t id);
    // Advances every transfer without blocking and runs the callbacks of finished ones.
    void Poll();
    // Waits up to `timeoutMs` for network activity, then polls (tools and tests, not frames).
    void WaitAndPoll(int timeoutMs);
    // The progress of a request still running; nullopt when it is unknown or finished.
    std::optional<HttpProgress> Progress(std::uint64_t id) const;
    // Requests sent and not completed yet.
    std::size_t Pending() const;
    // Polls from the application's frame loop (Poll phase) while the subscription lives.
    [[nodiscard]] Subscription AttachTo(Application& app);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace hf
