// The HTTP client against a real local HTTP server.
#include "engine/http/HttpClient.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "engine/core/Application.h"

#include "support/SilentServer.h"
#include "support/TempDir.h"

namespace hf {
namespace {

// A loopback server on a free port, serving from its own thread.
class LocalServer {
public:
    // Sets up the routes, binds the port and then starts the thread that serves them. The port is
    // bound in the constructor's own thread, so Url is correct as soon as the constructor returns.
    // The route handlers run on the server's threads, not on the test's.
    LocalServer() {
        server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello there", "text/plain");
        });
        server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // Puts the received content type in front of the body, so a test can see the header
            // that the client adds by itself: a POST that names no type comes back as
            // "application/json|" plus its body.
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        });
        server.Delete("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("deleted|" + req.body, "text/plain");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("{\"error\":\"not here\"}", "application/json");
        });
        // Fails with 500 until `failuresLeft` runs out, then answers 200.
        server.Post("/flaky", [this](const httplib::Request&, httplib::Response& res) {
            // Counts every try that arrives, failed or not, so a test can compare it with the
            // number of attempts the client reports.
            ++hits;
            if (failuresLeft > 0) {
                --failuresLeft;
                res.status = 500;
                res.set_content("broken", "text/plain");
            } else {
                res.set_content("fine", "text/plain");
            }
        });
        // Sends the first half of a 64 KiB body, then the rest once `release` is set.
        server.Get("/halves", [this](const httplib::Request&, httplib::Response& res) {
            // Giving the full size up front announces 65536 bytes to the client before the body is
            // complete. The server calls the provider with the offset reached so far: at 0 it
            // writes 32768 bytes at once, at 32768 it first waits for `release`.
            res.set_content_provider(
                HALVES_BYTES, "application/octet-stream",
                [this](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset >= HALVES_BYTES / 2) {
                        while (!release.load() && server.is_running())
                            std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                    const std::string half(HALVES_BYTES / 2, 'x');
                    sink.write(half.data(), half.size());
                    // Returning true keeps the transfer going; false would break it off.
                    return true;
                });
        });
        // Sends small writes at once instead of holding them back to join them with later ones,
        // which would slow the short exchanges of these tests.
        server.set_tcp_nodelay(true);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waits for the serving loop to run. Otherwise a very short test could call stop() before
        // the loop it is meant to end, and the join in the destructor could wait forever.
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The order matters: the thread returns from listen_after_bind only after stop(), and a
    // std::thread that is still joinable when destroyed ends the program.
    ~LocalServer() {
        server.stop();
        thread.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    httplib::Server server;
    int port = 0;
    // These three are shared between the test and the server's threads, hence atomic. The handlers
    // read them anew on each call, so a test can change them while the server runs.
    std::atomic<int> hits{0};
    std::atomic<int> failuresLeft{0};
    std::atomic<bool> release{false};
    static constexpr size_t HALVES_BYTES = 64 * 1024;
    std::thread thread;
};

// A loopback port with nothing listening on it.
int ClosedPort() {
    // The address leaves the port at 0, so bind picks a free one and getsockname reads which it
    // was. The socket never listens and is closed again, so connecting to that port is refused as
    // long as no other program takes it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Polls until every request completed (bounded by ten seconds of wall time).
void Drain(HttpClient& client) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A callback may send another request, so Pending is read again on each turn and the loop also
    // waits for such follow-ups.
    while (client.Pending() > 0 && std::chrono::steady_clock::now() < deadline)
        client.WaitAndPoll(50);
    // ASSERT_EQ leaves only this function. After a timeout the calling test goes on, so callers
    // must cope with a response that never came.
    ASSERT_EQ(client.Pending(), 0u) << "requests did not complete in time";
}

// Members are destroyed in reverse order, so the client goes first, while the server is still
// running.
class HttpClientTest : public ::testing::Test {
protected:
    // Turns the callback style into a plain call: it sends, polls until nothing is pending and
    // returns the copy that the callback stored. The callback must have run exactly once, however
    // many tries were made. If it never ran, the default response lets the test fail on its own
    // checks instead of reading an empty optional.
    HttpResponse Fetch(HttpRequest request) {
        std::optional<HttpResponse> result;
        int calls = 0;
        client.Send(std::move(request), [&](const HttpResponse& r) {
            result = r;
            ++calls;
        });
        Drain(client);
        EXPECT_EQ(calls, 1);
        return result.value_or(HttpResponse{});
    }
    LocalServer server;
    HttpClient client;
};

TEST_F(HttpClientTest, OutcomesOfOneTry) {
    // The rows separate two kinds of failure. An answer such as 404 is an HTTP error and keeps its
    // status and body; a refused connection or an unusable URL is a network error with status 0
    // and no body, and it too arrives through the callback. An `error` of "?" asks only for some
    // text, since the wording of network errors is not pinned down.
    struct Case {
        const char* what;
        HttpRequest request;
        std::int64_t status;
        bool networkError, httpError;
        std::string text;
        std::string error;
    } cases[] = {
        {"success", {"GET", server.Url("/hello")}, 200, false, false, "hello there", ""},
        {"json body",
         {"POST", server.Url("/echo"), "{\"a\":1}"},
         200,
         false,
         false,
         "application/json|{\"a\":1}",
         ""},
        {"delete with body",
         {"DELETE", server.Url("/echo"), "{\"token\":\"t\"}"},
         200,
         false,
         false,
         "deleted|{\"token\":\"t\"}",
         ""},
        {"post without body",
         {"POST", server.Url("/echo")},
         200,
         false,
         false,
         "application/json|",
         ""},
        {"http error keeps the body",
         {"GET", server.Url("/missing")},
         404,
         false,
         true,
         "{\"error\":\"not here\"}",
         "HTTP/1.1 404 Not Found"},
        {"unknown route",
         {"GET", server.Url("/nothing")},
         404,
         false,
         true,
         "",
         "HTTP/1.1 404 Not Found"},
        {"refused",
         {"GET", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x"},
         0,
         true,
         false,
         "",
         "?"},
        {"bad url", {"GET", "notascheme://x"}, 0, true, false, "", "?"},
    };
    for (auto& c : cases) {
        HttpResponse r = Fetch(c.request);
        EXPECT_EQ(r.statusCode, c.status) << c.what;
        EXPECT_EQ(r.isNetworkError, c.networkError) << c.what;
        EXPECT_EQ(r.isHttpError, c.httpError) << c.what;
        EXPECT_EQ(r.ok(), !c.networkError && !c.httpError) << c.what;
        EXPECT_EQ(r.text, c.text) << c.what;
        EXPECT_EQ(r.attempts, 1) << c.what;
        if (c.error == "?") {
            EXPECT_FALSE(r.error.empty()) << c.what;
        } else {
            EXPECT_EQ(r.error, c.error) << c.what;
        }
    }
}

TEST_F(HttpClientTest, FailuresAreSentAgainUpToTheRetryCount) {
    // The client stops at the first success or when the retries are used up, so attempts are the
    // smaller of failures and retries, plus one. With {2, 1} both tries fail and the last 500 is
    // reported; with {1, 5} the second try succeeds and four retries stay unused.
    struct Case {
        int failures, retries;
        bool ok;
        int attempts;
        std::int64_t status;
    } cases[] = {
        {0, 3, true, 1, 200},  {2, 2, true, 3, 200}, {2, 1, false, 2, 500},
        {5, 0, false, 1, 500}, {1, 5, true, 2, 200},
    };
    for (const auto& c : cases) {
        // All rows share one server. The row {5, 0} uses up only one failure, and the four left
        // over would spoil the next row without this reset.
        server.hits = 0;
        server.failuresLeft = c.failures;
        HttpRequest request{"POST", server.Url("/flaky"), "{}"};
        request.retries = c.retries;
        HttpResponse r = Fetch(request);
        EXPECT_EQ(r.ok(), c.ok) << c.failures << "/" << c.retries;
        EXPECT_EQ(r.attempts, c.attempts) << c.failures << "/" << c.retries;
        EXPECT_EQ(server.hits.load(), c.attempts) << c.failures << "/" << c.retries;
        EXPECT_EQ(r.statusCode, c.status);
        EXPECT_EQ(r.text, c.ok ? "fine" : "broken");
    }
}

TEST_F(HttpClientTest, RefusedConnectionsAreRetriedToo) {
    HttpRequest request{"GET", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x"};
    request.retries = 2;
    HttpResponse r = Fetch(request);
    EXPECT_EQ(r.statusCode, 0);
    EXPECT_TRUE(r.isNetworkError);
    // A refusal is an immediate answer, so it must not be reported as a timeout although both are
    // network errors.
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.attempts, 3);
}

TEST_F(HttpClientTest, TriesPastTheirTimeLimitsFailAsNetworkErrors) {
    hf::testing::SilentServer silent;
    hf::testing::UnacceptingServer unaccepting;
    // Each failing row sets one limit and leaves the other at 0, so it tests that limit alone. The
    // last row sets both, to show that limits which are not reached do no harm.
    struct Case {
        const char* what;
        std::string url;
        long connectMs, totalMs;
        bool ok;
    } cases[] = {
        {"accepted, never answered", silent.BaseUrl() + "/stats", 0, 200, false},
        {"never connected", unaccepting.BaseUrl() + "/stats", 200, 0, false},
        {"answered within both limits", server.Url("/hello"), 2000, 5000, true},
    };
    for (const Case& c : cases) {
        HttpRequest request{"GET", c.url};
        request.connectTimeoutMs = c.connectMs;
        request.timeoutMs = c.totalMs;
        // One retry means two tries, and the limit applies to each, so a failing row takes about 2
        // * 200 = 400 ms.
        request.retries = 1;
        HttpResponse r = Fetch(request);
        EXPECT_EQ(r.ok(), c.ok) << c.what;
        EXPECT_EQ(r.timedOut, !c.ok) << c.what;
        if (c.ok)
            continue;
        EXPECT_TRUE(r.isNetworkError) << c.what;
        EXPECT_EQ(r.statusCode, 0) << c.what;
        EXPECT_EQ(r.attempts, 2) << c.what << ": a timed-out try is retried like any failure";
        EXPECT_TRUE(r.timedOut) << c.what << ": " << r.error;
    }
    // Only the first row uses this server. Two accepted connections show that the retry really
    // connected again.
    EXPECT_EQ(silent.Accepted(), 2);
}

TEST_F(HttpClientTest, CallbacksRunOnlyInsidePollAndMaySendMore) {
    std::vector<std::string> order;
    // The callback sends again while the client is still inside its poll, so Send has to work at
    // that point. The new request must count as pending when the poll returns, or Drain would stop
    // after the first response.
    client.Send({"GET", server.Url("/hello")}, [&](const HttpResponse& r) {
        order.push_back("first " + r.text);
        client.Send({"POST", server.Url("/echo"), "next"},
                    [&](const HttpResponse& r2) { order.push_back("second " + r2.text); });
    });
    // Nothing completes inside Send.
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(client.Pending(), 1u);
    Drain(client);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "first hello there");
    EXPECT_EQ(order[1], "second application/json|next");
}

TEST_F(HttpClientTest, CancelledAndAbandonedRequestsNeverCallBack) {
    bool called = false;
    auto id =
        client.Send({"GET", server.Url("/hello")}, [&](const HttpResponse&) { called = true; });
    EXPECT_TRUE(client.Cancel(id));
    // The first Cancel already removed the request, so its id is no longer known.
    EXPECT_FALSE(client.Cancel(id));
    Drain(client);
    EXPECT_FALSE(called);
    {
        // One Poll gives the request a chance to start, then the client is destroyed with it
        // unfinished. Its destructor must drop the callback, not run it.
        HttpClient shortLived;
        shortLived.Send({"GET", server.Url("/hello")}, [&](const HttpResponse&) { called = true; });
        shortLived.Poll();
    }
    EXPECT_FALSE(called);
}

TEST_F(HttpClientTest, AttachedClientCompletesFromTheFrameLoop) {
    Application app;
    // Nothing below calls Poll, so the response can arrive only through RunFrame. The returned
    // value is kept in a variable declared after the application, so it is destroyed before both
    // the application and the client.
    auto attached = client.AttachTo(app);
    std::optional<HttpResponse> result;
    client.Send({"GET", server.Url("/hello")}, [&](const HttpResponse& r) { result = r; });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!result && std::chrono::steady_clock::now() < deadline) {
        // The 1/60 s is only the time the frame is told has passed. The loop turns as fast as it
        // can, so the real-time deadline is what bounds it.
        app.RunFrame(1.0f / 60.0f);
        std::this_thread::yield();
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "hello there");
}

// A self-signed certificate and key for "localhost", as PEM files in `dir`.
void WriteSelfSigned(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from now for 24 * 3600 = 86400 seconds, so the dates are no reason to refuse it.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Naming the subject as its own issuer is what makes it self-signed. Signing comes last
    // because the signature covers the fields set before it.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    FILE* out = std::fopen(certPath.c_str(), "w");
    PEM_write_X509(out, cert);
    std::fclose(out);
    out = std::fopen(keyPath.c_str(), "w");
    // Without a cipher the key is written unencrypted, so the server can load it without a
    // passphrase.
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    // The certificate holds its own reference to the key, so both are freed here. The subject name
    // belongs to the certificate and is not freed separately.
    X509_free(cert);
    EVP_PKEY_free(key);
}

TEST_F(HttpClientTest, ProgressOfARunningDownloadIsItsBytesOfTheAnnouncedSize) {
    HttpRequest request;
    request.url = server.Url("/halves");
    std::optional<HttpResponse> result;
    const std::uint64_t id = client.Send(request, [&](const HttpResponse& r) { result = r; });
    std::optional<HttpProgress> half;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && !result) {
        client.WaitAndPoll(20);
        const std::optional<HttpProgress> p = client.Progress(id);
        // The server holds back the second half, so the count settles at exactly 32768. Earlier
        // polls may see less, and the loop goes on until the numbers match.
        if (p && p->received == static_cast<std::int64_t>(LocalServer::HALVES_BYTES / 2)) {
            half = p;
            break;
        }
    }
    ASSERT_TRUE(half) << "the first half never arrived alone";
    EXPECT_EQ(half->total, static_cast<std::int64_t>(LocalServer::HALVES_BYTES));
    // Must come before Drain: until it is set the handler sends nothing more, and the request
    // would stay pending.
    server.release = true;
    Drain(client);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text.size(), LocalServer::HALVES_BYTES);
    // Finished or never sent: nothing to tell.
    EXPECT_FALSE(client.Progress(id));
    EXPECT_FALSE(client.Progress(id + 100));
}

TEST(HttpClientTls, AnUntrustedCertificateIsANetworkError) {
    hf::testing::TempDir folder{"http"};
    const std::string dir = folder.path().string();
    WriteSelfSigned(dir + "/cert.pem", dir + "/key.pem");
    httplib::SSLServer server((dir + "/cert.pem").c_str(), (dir + "/key.pem").c_str());
    ASSERT_TRUE(server.is_valid());
    std::atomic<int> hits{0};
    server.Get("/secret", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("secret", "text/plain");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();

    HttpClient client;
    std::optional<HttpResponse> result;
    // The URL uses the name in the certificate, so the test turns on who signed it and not on a
    // wrong host name.
    client.Send({"GET", "https://localhost:" + std::to_string(port) + "/secret"},
                [&](const HttpResponse& r) { result = r; });
    Drain(client);
    // The server is stopped and joined before the first ASSERT below. A failing ASSERT returns
    // from the test, and destroying a thread that is still joinable would end the whole program.
    server.stop();
    thread.join();
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isNetworkError);
    EXPECT_EQ(result->statusCode, 0);
    EXPECT_EQ(result->text, "");
    EXPECT_EQ(hits.load(), 0) << "nothing is sent to a server that failed verification";
}

}  // namespace
}  // namespace hf
