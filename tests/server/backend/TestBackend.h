// Fixture helpers for the backend tests: the database kinds every case runs against, a server
// on a free loopback port with a hand-driven clock and a captured log, and a small JSON client.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>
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
        config.db = NewDatabase(kind, dir.path());
        dbUrl = config.db;
        // Cheap hashes keep the suite fast; the default cost is checked on its own.
        config.passwordCost = PasswordCost{1, 8 * 1024};
        config.clock = [this] { return now.load(); };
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

}  // namespace hf::backend::test
