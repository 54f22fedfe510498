// The loopback backend as a program of its own: started by the first game that finds nothing
// on its URL, used by the next, kept while any game holds its use lock and stopped by itself
// once none has for its time.
#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "game/backend/EmbeddedBackend.h"
#include "game/core/ServicePrograms.h"

#include "server/backend/BackendServer.h"
#include "support/TempDir.h"

namespace hf::backend {
namespace {

using core::ProcessRunning;

// True when something accepts TCP connections on loopback `port`.
bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Waits up to `seconds` for `done`.
template <class F>
bool WaitFor(F done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class BackendProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A free port: bound by a backend and let go.
        BackendConfig probe;
        probe.port = 0;
        probe.dataDir = folder.path() / "probe";
        BackendServer server(probe);
        port = server.Bind();
        url = "http://127.0.0.1:" + std::to_string(port);
        options.dataFolder = folder.path() / "backend";
        options.program = HF_BACKEND_EXE;
        options.useLock = folder.path() / "run" / "backend.lock";
        options.unusedSeconds = 1.0;
        options.readyTimeoutMs = 15000;  // a loaded machine under the sanitizers
        options.logFile = folder.path() / "backend.log";
        options.onStarted = [this](int pid) { children.push_back(pid); };
    }
    void TearDown() override {
        for (int pid : children) {
            if (ProcessRunning(pid)) {
                ::kill(pid, SIGKILL);
                int status = 0;
                ::waitpid(pid, &status, 0);
            }
        }
    }
    std::string Log() const {
        std::ifstream in(folder.path() / "backend.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    hf::testing::TempDir folder{"backend-program"};
    int port = 0;
    std::string url;
    EmbeddedBackend::Options options;
    std::vector<int> children;
};

TEST_F(BackendProgramTest, OutlivesTheGameThatStartedItWhileAnotherUsesIt) {
    auto first = EmbeddedBackend::Attach(url, options);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->StartedHere()) << Log();
    ASSERT_EQ(children.size(), 1U);
    const int pid = children[0];
    EXPECT_EQ(first->ChildPid(), pid);
    EXPECT_EQ(first->Port(), 0) << "served by the program, not in this process";
    EXPECT_TRUE(Accepts(port));

    // A second game finds it and starts nothing.
    auto second = EmbeddedBackend::Attach(url, options);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->StartedHere());
    EXPECT_EQ(children.size(), 1U);

    // The first game quits; the second still holds the use lock, past the unused time.
    first.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_TRUE(ProcessRunning(pid));
    EXPECT_TRUE(Accepts(port));

    // The last game quits: the program stops by itself.
    second.reset();
    EXPECT_TRUE(WaitFor([&] { return !ProcessRunning(pid); }, 15.0)) << Log();
    EXPECT_NE(Log().find("unused for 1"), std::string::npos) << Log();
    EXPECT_FALSE(Accepts(port));
}

TEST_F(BackendProgramTest, WithoutTheProgramTheBackendIsServedInProcess) {
    struct Case {
        const char* name;
        std::filesystem::path program;
    };
    const Case cases[] = {
        {"no program", {}},
        {"missing program", folder.path() / "no-such-backend"},
        {"program that exits at once", "/bin/false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.program = c.program;
        auto served = EmbeddedBackend::Attach(url, options);
        ASSERT_NE(served, nullptr);
        EXPECT_TRUE(served->StartedHere());
        EXPECT_EQ(served->ChildPid(), -1);
        EXPECT_EQ(served->Port(), port);
        EXPECT_TRUE(Accepts(port));
    }
    EXPECT_EQ(EmbeddedBackend::Attach("http://192.0.2.1:8080", options), nullptr);
}

}  // namespace
}  // namespace hf::backend
