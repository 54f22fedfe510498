// A game window hosts on the local region, whose relay it starts as a program of its own; a
// second game joins; the host's window closes and a third game still meets the second in the
// room. Every program the test's games started is stopped at the end.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "support/LoopbackPorts.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using hf::testing::Process;
using hf::testing::TempDir;

// The pid in a "... (pid N) ..." line that follows `prefix` in `log`; -1 when none.
int StartedPid(const std::string& log, const std::string& prefix) {
    const std::regex line(prefix + "[^\n]*\\(pid ([0-9]+)\\)");
    std::smatch m;
    return std::regex_search(log, m, line) ? std::stoi(m[1].str()) : -1;
}

bool Running(int pid) {
    return pid > 0 && ::kill(pid, 0) == 0;
}

class LocalServicesGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        port = hf::testing::FreeUdpPort();
        regions = (dir.path() / "regions.json").string();
        std::ofstream(regions) << R"({"regions":[{"code":"home","displayName":"Home",)"
                               << R"("host":"127.0.0.1","embedded":true,"port":)" << port << "}]}";
    }
    void TearDown() override {
        // The programs the host's game started outlive it by design: the test stops them.
        for (int pid : started) {
            if (Running(pid))
                ::kill(pid, SIGTERM);
        }
        for (int pid : started) {
            const auto deadline = Clock::now() + std::chrono::seconds(5);
            while (Running(pid) && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (Running(pid))
                ::kill(pid, SIGKILL);
        }
    }
    std::unique_ptr<Process> Game(const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args{HF_CLIENT_EXE, "--name",     name,
                                      "--region",    "home",       "--regions",
                                      regions,       "--data-dir", (dir.path() / name).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<Process>(args, dir.path() / (name + ".out"),
                                         dir.path() / (name + ".err"));
    }
    static bool WaitFor(Process& p, const std::string& text, double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            if (p.Err().find(text) != std::string::npos || p.Out().find(text) != std::string::npos)
                return true;
            if (p.Wait(0).has_value())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    TempDir dir{"local-services-game"};
    uint16_t port = 0;
    std::string regions;
    std::vector<int> started;
};

TEST_F(LocalServicesGameTest, HostWindowClosesAndTheRoomPlaysOn) {
    // A window (not headless): its local services are programs.
    auto alice = Game("Alice", {"--host", "crypt"});
    ASSERT_TRUE(alice->Started());
    ASSERT_TRUE(WaitFor(*alice, "GAME OPTIONS: ", 60)) << alice->Err();
    const std::string aliceLog = alice->Err() + alice->Out();
    const int relay = StartedPid(aliceLog, "LOCAL ROOM SERVICE: started");
    started.push_back(relay);
    if (int backend = StartedPid(aliceLog, "EMBEDDED BACKEND STARTED:"); backend > 0)
        started.push_back(backend);
    ASSERT_GT(relay, 0) << aliceLog;

    // Bob joins and waits for a third player that comes after the host has gone.
    auto bob = Game("Bob", {"--headless", "--join", "crypt", "--players", "3", "--timeout", "90"});
    ASSERT_TRUE(WaitFor(*bob, "GAME OPTIONS: ", 60)) << bob->Err();
    // The host's window closes (as its close button does: the game quits cleanly).
    alice->Signal(SIGTERM);
    ASSERT_TRUE(alice->Wait(30).has_value()) << "the host's game did not quit";
    EXPECT_TRUE(Running(relay)) << "the relay went with the window that started it";

    auto carol =
        Game("Carol", {"--headless", "--join", "crypt", "--players", "2", "--timeout", "60"});
    const std::optional<int> c = carol->Wait(90);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, 0) << carol->Err();
    EXPECT_NE(carol->Out().find("MATCH: ROOM crypt JOINED WITH 2 PLAYERS: "), std::string::npos)
        << carol->Out();
    EXPECT_NE(carol->Out().find("Bob"), std::string::npos) << carol->Out();
    EXPECT_EQ(carol->Out().find("Alice"), std::string::npos) << carol->Out();
    EXPECT_EQ(bob->Wait(0), std::nullopt) << "the joiner stays in the room: " << bob->Err();
}

}  // namespace
