// A real backend on a free loopback port (SQLite in a temporary folder, cheap password hashes)
// and a RESTHandler pointed at it, with its own login store and map folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "game/backend/RESTHandler.h"

#include "server/backend/BackendServer.h"
#include "support/TempDir.h"

namespace hf::backend::test {

// Polls until no request is in flight (bounded by ten seconds of wall time).
inline void Drain(RESTHandler& rest) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (rest.Pending() > 0 && std::chrono::steady_clock::now() < deadline) {
        rest.Poll();
        std::this_thread::yield();
    }
    ASSERT_EQ(rest.Pending(), 0u) << "requests did not complete in time";
}

// The server's log lines, read while the server's threads may still write them.
class LogLines : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::string Text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        text_.append(line.data(), line.size());
    }
    void flush_() override {}

private:
    std::string text_;
};

class ClientTest : public ::testing::Test {
protected:
    explicit ClientTest(BackendConfig config = {}) {
        config.port = 0;
        config.dataDir = folder.path() / "server";
        config.passwordCost = PasswordCost{1, 8 * 1024};
        config.threads = 8;
        // Stopping the server waits for idle connections; keep that short.
        config.keepAliveSeconds = 1;
        config.log = std::make_shared<spdlog::logger>("client-test-server", serverLog);
        server = std::make_unique<BackendServer>(config);
        server->Start();
        rest = std::make_unique<RESTHandler>(ProtectedStore(folder.path() / "protected"),
                                             folder.path() / "game");
        rest->URL = server->BaseUrl();
        rest->showLoading = [this] { ++shown; };
        rest->hideLoading = [this] { ++hidden; };
    }

    // Registers and logs in through the client; returns the stored token.
    std::string LogIn(const std::string& name, const std::string& password = "password1") {
        rest->Register(name, password, name + "@example.org", nullptr, nullptr);
        Drain(*rest);
        rest->Login(name, password, nullptr, nullptr);
        Drain(*rest);
        EXPECT_TRUE(rest->isLoggedIn());
        return rest->GetToken().token;
    }

    // How many requests the server logged for "METHOD /path STATUS". The server logs a request
    // after answering it, so a count just after the client's callback may still lack the last
    // one: it waits (up to five seconds) until at least `atLeast` are logged.
    int ServerSaw(const std::string& line, int atLeast = 0) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            const std::string text = serverLog->Text();
            int count = 0;
            for (std::size_t at = text.find(line); at != std::string::npos;
                 at = text.find(line, at + 1))
                ++count;
            if (count >= atLeast || std::chrono::steady_clock::now() > deadline)
                return count;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    hf::testing::TempDir folder{"client"};
    std::shared_ptr<LogLines> serverLog = std::make_shared<LogLines>();
    std::unique_ptr<BackendServer> server;
    std::unique_ptr<RESTHandler> rest;
    int shown = 0;
    int hidden = 0;
};

}  // namespace hf::backend::test
