/*
 * Runs HTTP requests side by side on one libcurl multi handle. Send registers a transfer and hands
 * it to libcurl, and data then moves only while Poll or WaitAndPoll runs. Poll collects finished
 * transfers, sends failed ones again while retries remain, and calls the callbacks of the rest. A
 * transfer stays in the map from Send until it is finished or cancelled. No lock guards that map,
 * so calls on one client must not overlap between threads.
 */
#include "engine/http/HttpClient.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include <curl/curl.h>

#include "engine/core/Application.h"

namespace hf {
namespace {

// libcurl's global setup must come before its other calls and is shared by the whole process, so
// later clients skip it.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    // libcurl treats any other count as a write error and aborts the transfer.
    return size * count;
}

std::size_t ReadHeader(char* data, std::size_t size, std::size_t count, void* user) {
    std::string line(data, size * count);
    // A status line starts every response (also each one of a redirect chain).
    if (line.rfind("HTTP/", 0) == 0) {
        // A later status line replaces an earlier one, so after an interim 100 response the final
        // one is kept, such as "HTTP/1.1 404 Not Found" without its line ending.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        *static_cast<std::string*>(user) = line;
    }
    return size * count;
}

}  // namespace

struct HttpClient::Impl {
    // libcurl keeps raw pointers to this object and to its body, status line, error buffer and
    // request body, so it must not move while easy exists; the map therefore holds it by
    // unique_ptr.
    struct Transfer {
        std::uint64_t id = 0;
        HttpRequest request;
        HttpCallback done;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::string body;
        std::string statusLine;
        char errorText[CURL_ERROR_SIZE] = {};
        int attempts = 0;
    };

    CURLM* multi = nullptr;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers;

    // Serves first sends and retries alike. Response data is reset each time, while the handle,
    // its options and its header list are built once and reused.
    void Start(Transfer& t) {
        t.body.clear();
        t.statusLine.clear();
        t.errorText[0] = '\0';
        ++t.attempts;
        if (!t.easy) {
            t.easy = curl_easy_init();
            if (!t.easy)
                throw std::runtime_error("curl_easy_init failed");
            for (const auto& line : t.request.headers)
                t.headers = curl_slist_append(t.headers, line.c_str());
            bool bodyless = t.request.method == "GET" || t.request.method == "HEAD";
            if (!t.request.body.empty() || !bodyless) {
                std::string type = "Content-Type: " + t.request.contentType;
                t.headers = curl_slist_append(t.headers, type.c_str());
            }
            // No "Expect: 100-continue" pause before larger bodies.
            t.headers = curl_slist_append(t.headers, "Expect:");
            curl_easy_setopt(t.easy, CURLOPT_URL, t.request.url.c_str());
            curl_easy_setopt(t.easy, CURLOPT_CUSTOMREQUEST, t.request.method.c_str());
            if (t.request.method == "GET" && t.request.body.empty())
                curl_easy_setopt(t.easy, CURLOPT_HTTPGET, 1L);
            // Without this libcurl would wait for the body that a HEAD reply may announce by
            // length but does not carry.
            if (t.request.method == "HEAD")
                curl_easy_setopt(t.easy, CURLOPT_NOBODY, 1L);
            if (!t.request.body.empty() || !bodyless) {
                // An empty body is still sent with its length, so the server does not wait.
                curl_easy_setopt(t.easy, CURLOPT_POSTFIELDS, t.request.body.data());
                // libcurl does not copy the body, so it stays in the request; the explicit size
                // lets it contain zero bytes.
                curl_easy_setopt(t.easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(t.request.body.size()));
            }
            curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.headers);
            curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, WriteBody);
            curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t.body);
            curl_easy_setopt(t.easy, CURLOPT_HEADERFUNCTION, ReadHeader);
            curl_easy_setopt(t.easy, CURLOPT_HEADERDATA, &t.statusLine);
            curl_easy_setopt(t.easy, CURLOPT_ERRORBUFFER, t.errorText);
            curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(t.easy, CURLOPT_ACCEPT_ENCODING, "");
            curl_easy_setopt(t.easy, CURLOPT_PRIVATE, &t);
            // Zero or less keeps libcurl's default, which sets no limit on the whole transfer.
            if (t.request.timeoutMs > 0)
                curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, t.request.timeoutMs);
            if (t.request.connectTimeoutMs > 0)
                curl_easy_setopt(t.easy, CURLOPT_CONNECTTIMEOUT_MS, t.request.connectTimeoutMs);
        }
        curl_multi_add_handle(multi, t.easy);
    }

    // The easy handle leaves the multi handle before its cleanup, and the header list goes last
    // because the easy handle refers to it. Removing a handle that Poll already took out is
    // harmless.
    void Free(Transfer& t) {
        if (t.easy) {
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        curl_slist_free_all(t.headers);
        t.headers = nullptr;
    }
};

HttpClient::HttpClient() : impl(std::make_unique<Impl>()) {
    GlobalInit();
    impl->multi = curl_multi_init();
    if (!impl->multi)
        throw std::runtime_error("curl_multi_init failed");
}

HttpClient::~HttpClient() {
    for (auto& [id, t] : impl->transfers)
        impl->Free(*t);
    curl_multi_cleanup(impl->multi);
}

std::uint64_t HttpClient::Send(HttpRequest request, HttpCallback done) {
    auto transfer = std::make_unique<Impl::Transfer>();
    transfer->id = impl->nextId++;
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    Impl::Transfer& t = *transfer;
    impl->transfers.emplace(t.id, std::move(transfer));
    impl->Start(t);
    return t.id;
}

// Drops the transfer without calling its callback. A request that finished in the running Poll has
// already left the map, so cancelling it from another callback returns false and does not stop its
// own callback.
bool HttpClient::Cancel(std::uint64_t id) {
    auto found = impl->transfers.find(id);
    if (found == impl->transfers.end())
        return false;
    impl->Free(*found->second);
    impl->transfers.erase(found);
    return true;
}

std::optional<HttpProgress> HttpClient::Progress(std::uint64_t id) const {
    auto found = impl->transfers.find(id);
    if (found == impl->transfers.end() || !found->second->easy)
        return std::nullopt;
    CURL* easy = found->second->easy;
    curl_off_t received = 0;
    curl_off_t total = -1;
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    HttpProgress p;
    p.received = static_cast<std::int64_t>(received);
    p.total = total >= 0 ? static_cast<std::int64_t>(total) : -1;
    return p;
}

std::size_t HttpClient::Pending() const {
    return impl->transfers.size();
}

void HttpClient::Poll() {
    int running = 0;
    curl_multi_perform(impl->multi, &running);
    std::vector<std::pair<HttpCallback, HttpResponse>> finished;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(impl->multi, &queued)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        Impl::Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        // Copied now because msg becomes invalid once the handle is removed below.
        CURLcode result = msg->data.result;
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        HttpResponse response;
        response.attempts = t->attempts;
        response.text = std::move(t->body);
        if (result != CURLE_OK) {
            response.isNetworkError = true;
            response.timedOut = result == CURLE_OPERATION_TIMEDOUT;
            response.statusCode = 0;
            response.error = t->errorText[0] ? t->errorText : curl_easy_strerror(result);
        } else {
            response.statusCode = status;
            // HTTP errors arrive with CURLE_OK, since libcurl by default counts a complete reply
            // as success whatever its status.
            if (status >= 400) {
                response.isHttpError = true;
                response.error =
                    t->statusLine.empty() ? "HTTP " + std::to_string(status) : t->statusLine;
            }
        }
        // libcurl restarts a finished handle only after it was removed and added again, so this
        // precedes the retry.
        curl_multi_remove_handle(impl->multi, t->easy);
        // attempts includes the first send, so with retries = 2 the failed attempts 1 and 2 are
        // repeated and the third is reported: three sends in all.
        if (!response.ok() && t->attempts <= t->request.retries) {
            // Sent again at once; the failure is not reported.
            impl->Start(*t);
            continue;
        }
        auto owned = impl->transfers.find(t->id);
        // The callback must be moved out before the erase below destroys the Transfer.
        finished.emplace_back(std::move(t->done), std::move(response));
        impl->Free(*t);
        impl->transfers.erase(owned);
    }
    // Callbacks run last, so they may send or cancel requests freely.
    for (auto& [done, response] : finished) {
        if (done)
            done(response);
    }
}

void HttpClient::WaitAndPoll(int timeoutMs) {
    // Start transfers added since the last poll, so the wait below can see their sockets.
    int running = 0;
    curl_multi_perform(impl->multi, &running);
    int fds = 0;
    curl_multi_poll(impl->multi, nullptr, 0, timeoutMs, &fds);
    // Runs after a single wait, which ends at socket activity or the timeout, so requests may
    // still be pending on return.
    Poll();
}

Subscription HttpClient::AttachTo(Application& app) {
    // The lambda holds a bare this pointer, so the client must outlive the registration.
    return app.AddSystem(FramePhase::Poll, 100, "http", [this] { Poll(); });
}

}  // namespace hf
