// Fixture helpers for the backend tests: the database kinds every case runs against, a server
// on a free loopback port with a hand-driven clock and a captured log, and a small JSON client.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "server/backend/BackendServer.h"
#include "server/backend/TestPostgres.h"
#include "support/TempDir.h"

namespace hf::backend::test {

enum class Db { Sqlite, Postgres };

inline std::string DbName(const ::testing::TestParamInfo<Db>& info) {
    return info.param == Db::Sqlite ? "Sqlite" : "Postgres";
}

// A fresh temporary folder, removed with the object.
using hf::testing::TempDir;

// The database URL of a fresh database of `kind`.
inline std::string NewDatabase(Db kind, const std::filesystem::path& dir) {
    if (kind == Db::Sqlite)
        return "sqlite:" + (dir / "backend.db").string();
    return NewPostgresDatabase();
}

struct Response {
    int status = 0;
    nlohmann::json json;
    std::string body;
    std::string location;
};

// A running backend with its own database, clock and log.
class TestServer {
public:
    explicit TestServer(Db kind, BackendConfig overrides = {}) : kind(kind) {
        BackendConfig config = std::move(overrides);
        config.port = 0;
        config.dataDir = dir.path();
        // A database given by the case is shared with another server.
        if (config.db.empty())
            config.db = NewDatabase(kind, dir.path());
        dbUrl = config.db;
        // Cheap hashes keep the suite fast; the default cost is checked on its own.
        config.passwordCost = PasswordCost{1, 8 * 1024};
        config.clock = [this] { return now.load(); };
        // Enough request threads for the concurrent cases, unless a case sets its own.
        if (config.threads == BackendConfig{}.threads)
            config.threads = 16;
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(logText);
        config.log = std::make_shared<spdlog::logger>("backend-test", sink);
        server = std::make_unique<BackendServer>(config);
        port = server->Start();
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_read_timeout(20);
    }

    Response Call(const std::string& method, const std::string& path,
                  const std::string& body = "") {
        httplib::Result result = method == "GET" ? client->Get(path.c_str())
                                 : method == "POST"
                                     ? client->Post(path.c_str(), body, "application/json")
                                     : client->Delete(path.c_str(), body, "application/json");
        Response response;
        if (!result)
            return response;
        response.status = result->status;
        response.body = result->body;
        response.location = result->get_header_value("Location");
        response.json = nlohmann::json::parse(result->body, nullptr, false);
        return response;
    }
    Response Post(const std::string& path, const nlohmann::json& body) {
        return Call("POST", path, body.dump());
    }

    // Registers and logs in; returns the token.
    std::string Account(const std::string& name, const std::string& password = "password1") {
        auto reg =
            Post("/account/register",
                 {{"username", name}, {"password", password}, {"email", name + "@example.org"}});
        EXPECT_EQ(reg.status, 200) << reg.body;
        auto login =
            Post("/account/login", {{"username", name}, {"password", password}, {"email", ""}});
        EXPECT_EQ(login.status, 200) << login.body;
        return login.json.value("token", std::string());
    }

    std::string Log() const { return logText.str(); }

    Db kind;
    TempDir dir;
    std::string dbUrl;
    std::atomic<std::int64_t> now{1'800'000'000};
    std::ostringstream logText;
    std::unique_ptr<BackendServer> server;
    int port = 0;
    std::unique_ptr<httplib::Client> client;
};

// Standard base64 of `text`.
inline std::string Base64(const std::string& text) {
    std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                      text.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

// A small valid map payload.
inline const std::string PAYLOAD = Base64(R"({
  "worldData": [
    {
      "width": 10,
      "height": 8,
      "index": 0,
      "props": []
    }
  ],
  "playerSpawnPoints": [],
  "enemySpawnPoints": []
})");

// The body of a map upload.
inline nlohmann::json Upload(const std::string& token, const std::string& name,
                             const std::string& mapId = "", const std::string& data = PAYLOAD) {
    return {{"token", token},
            {"mapInfo",
             {{"jsonAPIVersion", 1},
              {"mapName", name},
              {"description", "desc of " + name},
              {"maxGenerators", 3},
              {"author", ""},
              {"version", "1.2"},
              {"dateUpdated", "23.12.2026"},
              {"upvotes", 0},
              {"downvotes", 0},
              {"mapID", mapId},
              {"mapFileType", 2},
              {"hash", ""},
              {"fileName", ""}}},
            {"data", data}};
}

// One TCP connection to the server on loopback, from a chosen source address (any of
// 127.0.0.0/8 reaches the server on 127.0.0.1, so tests can play several clients' addresses).
class RawClient {
public:
    explicit RawClient(int port, const std::string& from = "127.0.0.1") {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            return;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { ::close(fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Send(std::string_view text) {
        return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // Reads what arrives within `timeoutMs` of silence; sets `closed` when the server closed the
    // connection (or reset it).
    std::string Read(int timeoutMs) {
        std::string text;
        char buffer[65536];
        while (true) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return text;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed = true;
                return text;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Reads until the server closes the connection or `timeoutMs` pass without a byte.
    std::string ReadToEnd(int timeoutMs = 5000) { return Read(timeoutMs); }
    // True while the server keeps the connection open without having answered.
    bool StillWaiting() {
        char byte;
        ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

    int fd = -1;
    bool connected = false;
    bool closed = false;
};

// The status of the first response in `text` (0 when there is none).
inline int StatusOf(const std::string& text) {
    if (text.rfind("HTTP/1.1 ", 0) != 0 || text.size() < 12)
        return 0;
    return std::atoi(text.substr(9, 3).c_str());
}

// How many responses `text` holds.
inline int ResponseCount(const std::string& text) {
    int count = 0;
    for (std::size_t at = text.find("HTTP/1.1 "); at != std::string::npos;
         at = text.find("HTTP/1.1 ", at + 1))
        ++count;
    return count;
}

// A POST of a JSON body from the source address `from`; returns the status (0 for none).
inline int PostFrom(int port, const std::string& from, const std::string& path,
                    const nlohmann::json& body) {
    RawClient client(port, from);
    std::string text = body.dump();
    client.Send("POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                "Content-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) +
                "\r\n\r\n" + text);
    return StatusOf(client.ReadToEnd(20000));
}

}  // namespace hf::backend::test
