// The connection front over real sockets: slow and greedy clients against honest ones, request
// framing, and what happens to a connection after a refusal.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/backend/TestBackend.h"

namespace hf::backend::test {
namespace {

using nlohmann::json;

// A client that answers within `seconds` or counts as failed.
std::unique_ptr<httplib::Client> Honest(int port, int seconds) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    // A call that runs into one of these limits gives an empty result, so the tests assert the
    // result before they read its status.
    client->set_connection_timeout(seconds);
    client->set_read_timeout(seconds);
    client->set_write_timeout(seconds);
    return client;
}

TEST(Front, HonestRequestsAnswerWhileSlowClientsHangOn) {
    // As few request threads as the embedded backend has, and ten times as many slow clients.
    BackendConfig config;
    config.threads = 4;
    TestServer srv(Db::Sqlite, config);
    std::vector<std::unique_ptr<RawClient>> slow;
    // With four threads, a server that kept one for each unfinished request would have none left
    // for the honest client. The "G" makes each connection a begun request rather than an idle
    // one.
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawClient>(srv.port));
        ASSERT_TRUE(slow.back()->connected);
        ASSERT_TRUE(slow.back()->Send("G"));
    }
    // Continues the "G" already sent: after three rounds the server holds "GET " and no complete
    // request line, so no slow client is due an answer.
    const char* drip = "ET /healthz HTTP/1.1\r\n";
    for (int round = 0; round < 3; ++round) {
        // Each honest request has two seconds, while every slow client is still sending.
        auto honest = Honest(srv.port, 2);
        auto r = honest->Get("/healthz");
        ASSERT_TRUE(r) << "round " << round << ": " << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 200);
        for (auto& client : slow) {
            EXPECT_TRUE(client->StillWaiting()) << "round " << round;
            client->Send(std::string(1, drip[round]));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

TEST(Front, ARequestThatArrivesTooSlowlyIsAnswered408AndClosed) {
    BackendConfig config;
    config.headerTimeoutSeconds = 1;
    config.bodyTimeoutSeconds = 1;
    TestServer srv(Db::Sqlite, config);
    struct Case {
        const char* what;
        std::string first;
        std::string drip;
    } cases[] = {
        {"head", "GET /healthz HTTP/1.1\r\n", "X: y\r\n"},
        {"body",
         "POST /account/login HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{\"username\":",
         " "},
    };
    for (const auto& c : cases) {
        RawClient client(srv.port);
        ASSERT_TRUE(client.Send(c.first)) << c.what;
        // A byte every 200 ms keeps any per-read timeout happy; the total deadline ends it.
        std::string reply;
        // Neither request can complete: the head never gets its blank line, and the body has 12
        // bytes plus at most 25 spaces of the 1000 announced. The 25 steps take about five
        // seconds, so the one-second deadline has to end the exchange.
        for (int i = 0; i < 25 && reply.empty() && !client.closed; ++i) {
            client.Send(c.drip);
            reply += client.Read(200);
        }
        reply += client.ReadToEnd();
        EXPECT_EQ(StatusOf(reply), 408) << c.what << ": " << reply;
        EXPECT_TRUE(client.closed) << c.what;
        EXPECT_NE(reply.find("\"error\""), std::string::npos) << c.what;
    }
    // An idle connection that never sent a byte is closed quietly.
    RawClient idle(srv.port);
    EXPECT_EQ(idle.ReadToEnd(), "");
    EXPECT_TRUE(idle.closed);
}

TEST(Front, ConnectionsPerAddressAreCapped) {
    BackendConfig config;
    config.maxConnectionsPerAddress = 3;
    TestServer srv(Db::Sqlite, config);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawClient>(srv.port, "127.0.0.1"));
        ASSERT_TRUE(held.back()->Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
        // The answer shows that the server has taken in this connection before the next one opens.
        // HTTP/1.1 keeps it open, so all three still count when the fourth arrives.
        EXPECT_EQ(StatusOf(held.back()->Read(300)), 200);
    }
    RawClient over(srv.port, "127.0.0.1");
    std::string refusal = over.ReadToEnd();
    EXPECT_EQ(StatusOf(refusal), 429) << refusal;
    EXPECT_NE(refusal.find("too many connections from this address"), std::string::npos);
    EXPECT_TRUE(over.closed);
    // Another address is served meanwhile.
    EXPECT_EQ(PostFrom(srv.port, "127.0.0.2", "/account/login", {{"username", "nobody"}}), 404);
    // A freed slot takes the next connection.
    held.pop_back();
    // The server needs a moment to notice the close; a connection made before that would still be
    // counted as the fourth.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // 404 is the login's answer for an unknown name, so the request got past the cap; a refusal
    // would be 429.
    EXPECT_EQ(PostFrom(srv.port, "127.0.0.1", "/account/login", {{"username", "nobody"}}), 404);
}

TEST(Front, AfterARefusedBodyTheConnectionCloses) {
    TestServer srv(Db::Sqlite);
    struct Case {
        const char* what;
        std::string head;
    } cases[] = {
        {"oversize small body",
         "POST /account/login HTTP/1.1\r\nHost: x\r\nContent-Length: 102400\r\n\r\n"},
        {"oversize map", "POST /maps HTTP/1.1\r\nHost: x\r\nContent-Length: 16842753\r\n\r\n"},
        {"two framings",
         "POST /account/login HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n"
         "Transfer-Encoding: chunked\r\n\r\n"},
        {"bad length", "POST /account/login HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n"},
        {"space before the colon",
         "POST /account/login HTTP/1.1\r\nHost: x\r\nContent-Length : 40\r\n\r\n"},
    };
    // No body follows these heads, so each refusal has to come from the headers alone. With two
    // framings or a malformed length the server cannot tell where the body ends and the next
    // request begins, so the connection may not be used again.
    for (const auto& c : cases) {
        RawClient client(srv.port);
        ASSERT_TRUE(client.Send(c.head));
        std::string reply = client.Read(2000);
        EXPECT_GE(StatusOf(reply), 400) << c.what << ": " << reply;
        // What the client sends as the "body" must not be taken for a request of its own.
        client.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
        // Had the GET been read as a request, its answer would arrive here and the count below
        // would be 2. The send itself may fail, since the server may already have closed.
        reply += client.ReadToEnd();
        EXPECT_EQ(ResponseCount(reply), 1) << c.what << ": " << reply;
        EXPECT_EQ(reply.find("\"ok\""), std::string::npos) << c.what;
        EXPECT_TRUE(client.closed) << c.what;
    }
}

TEST(Front, RequestsArriveWhateverTheirFraming) {
    TestServer srv(Db::Sqlite);
    srv.Account("alice");
    const std::string login = R"({"username":"alice","password":"password1","email":""})";
    // Encodes a body as HTTP chunks: the size in hex, an extension that the server has to skip,
    // the data, and at the end a chunk of size 0. The 54 bytes of `login` cut by 7 give seven
    // chunks of size "7" and one of "5"; a full piece of 4096 is written as "1000". `piece` must
    // be above zero, or the loop does not advance.
    auto chunked = [](const std::string& body, std::size_t piece) {
        std::string text;
        for (std::size_t at = 0; at < body.size(); at += piece) {
            std::string part = body.substr(at, piece);
            char size[16];
            std::snprintf(size, sizeof size, "%zx", part.size());
            text += std::string(size) + ";ext=1\r\n" + part + "\r\n";
        }
        return text + "0\r\n\r\n";
    };
    // Lacks the closing blank line, so that each use can add its own framing headers.
    const std::string post = "POST /account/login HTTP/1.1\r\nHost: x\r\n";
    struct Case {
        const char* what;
        std::string request;
        std::vector<int> statuses;
    } cases[] = {
        {"chunked", post + "Transfer-Encoding: chunked\r\n\r\n" + chunked(login, 7), {200}},
        {"chunked over the limit",
         post + "Transfer-Encoding: chunked\r\n\r\n" + chunked(std::string(70000, ' '), 4096),
         {413}},
        {"two pipelined requests",
         post + "Content-Length: " + std::to_string(login.size()) + "\r\n\r\n" + login +
             "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n",
         {200, 200}},
        {"unknown transfer coding", post + "Transfer-Encoding: gzip\r\n\r\n", {501}},
        {"head without a blank line", std::string(40 * 1024, 'G'), {431}},
    };
    for (const auto& c : cases) {
        RawClient client(srv.port);
        ASSERT_TRUE(client.Send(c.request)) << c.what;
        std::string reply = client.Read(300);
        std::vector<int> statuses;
        // Collects the status of every response in order. Comparing the whole list also catches a
        // surplus answer, for example when the rest of a refused body is taken for another
        // request.
        for (std::size_t at = reply.find("HTTP/1.1 "); at != std::string::npos;
             at = reply.find("HTTP/1.1 ", at + 1)) {
            statuses.push_back(StatusOf(reply.substr(at)));
        }
        EXPECT_EQ(statuses, c.statuses) << c.what << ": " << reply;
    }

    // "Expect: 100-continue": the interim answer comes before the body is sent.
    RawClient client(srv.port);
    client.Send(post + "Expect: 100-continue\r\nContent-Length: " + std::to_string(login.size()) +
                "\r\n\r\n");
    std::string interim = client.Read(300);
    // Compared whole: anything beyond the interim response would mean that the server had answered
    // before it had the body.
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    client.Send(login);
    std::string reply = client.Read(300);
    EXPECT_EQ(StatusOf(reply), 200) << reply;
    EXPECT_NE(reply.find("\"token\""), std::string::npos);
}

TEST(Front, AClientThatDoesNotReadItsAnswerHoldsNoThread) {
    BackendConfig config;
    // With a single thread, one answer that blocks on a full socket is enough to make the honest
    // request below time out.
    config.threads = 1;
    TestServer srv(Db::Sqlite, config);
    std::string token = srv.Account("alice");
    // A map larger than what the socket buffers take in while the client does not read.
    std::string payload = R"({"worldData":[{"ambientName":")" + std::string(6 << 20, 'n') +
                          R"("}],"playerSpawnPoints":[],"enemySpawnPoints":[]})";
    auto published = srv.Post("/maps", Upload(token, "Large", "", Base64(payload)));
    ASSERT_EQ(published.status, 200) << published.body;
    std::string id = published.json["id"];
    std::vector<std::unique_ptr<RawClient>> readers;
    for (int i = 0; i < 3; ++i) {
        readers.push_back(std::make_unique<RawClient>(srv.port));
        readers.back()->Send("GET /maps/" + id + " HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    // Time for the server to start the answers and fill the socket buffers, so that the writes are
    // stalled when the honest request comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto honest = Honest(srv.port, 2);
    auto r = honest->Get("/healthz");
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
    // The slow reader still gets the whole answer when it reads.
    std::string whole = readers[0]->Read(2000);
    EXPECT_EQ(StatusOf(whole), 200);
    // The reply carries a status line and headers besides the map, so a complete one is longer
    // than the payload; an answer cut off at the socket buffers stays below it.
    EXPECT_GT(whole.size(), payload.size());
}

}  // namespace
}  // namespace hf::backend::test
