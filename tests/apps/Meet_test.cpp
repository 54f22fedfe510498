// Two hollowfen clients, each its own process, meet in a room through the hollowfen-relay
// executable: one hosts, one joins, both report the room and each other's characters.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "support/LoopbackPorts.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using hf::testing::FreeUdpPort;
using hf::testing::Process;
using hf::testing::TempDir;
using hf::testing::UdpPortTaken;

class MeetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    // Starts the relay on a free port (retrying a port taken meanwhile); false on failure.
    bool StartRelay() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = FreeUdpPort();
            relay = std::make_unique<Process>(
                std::vector<std::string>{HF_RELAY_EXE, "--port", std::to_string(port), "--region",
                                         "meet", "--log-level", "warn"},
                dir.path() / "relay.out", dir.path() / "relay.err");
            const auto deadline = Clock::now() + std::chrono::seconds(5);
            while (Clock::now() < deadline && !relay->Wait(0).has_value()) {
                if (UdpPortTaken(port)) {
                    WriteRegions(port);
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            relay.reset();
        }
        return false;
    }

    // The region table the clients read: one region "meet" on loopback at `p`.
    void WriteRegions(uint16_t p) {
        regions = (dir.path() / "regions.json").string();
        std::ofstream(regions) << R"({"defaultRegion":"meet","regions":[{"code":"meet",)"
                               << R"("displayName":"Meet","host":"127.0.0.1","port":)" << p
                               << "}]}";
    }

    // A headless client named `name` with its own data folder and the extra arguments.
    std::unique_ptr<Process> Client(const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args{
            HF_CLIENT_EXE, "--headless", "--name", name,         "--region",
            "meet",        "--regions",  regions,  "--data-dir", (dir.path() / name).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<Process>(args, dir.path() / (name + ".out"),
                                         dir.path() / (name + ".err"));
    }

    TempDir dir{"meet"};
    uint16_t port = 0;
    std::string regions;
    std::unique_ptr<Process> relay;
};

TEST_F(MeetTest, HostAndJoinerMeetAndSeeEachOthersCharacters) {
    ASSERT_TRUE(StartRelay()) << "the relay process did not start";
    // The joiner starts once the host stands in its room: a room that does not exist yet is
    // refused at once.
    auto alice = Client("Alice", {"--host", "crypt", "--timeout", "40"});
    ASSERT_TRUE(alice->Started());
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (alice->Err().find("GAME OPTIONS: ") == std::string::npos && Clock::now() < deadline &&
           !alice->Wait(0).has_value())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(alice->Err().find("GAME OPTIONS: "), std::string::npos) << alice->Err();
    auto bob = Client("Bob", {"--join", "crypt", "--timeout", "40"});
    ASSERT_TRUE(bob->Started());
    const std::optional<int> a = alice->Wait(90);
    const std::optional<int> b = bob->Wait(90);
    ASSERT_TRUE(a.has_value()) << "the host did not finish";
    ASSERT_TRUE(b.has_value()) << "the joiner did not finish";
    EXPECT_EQ(*a, 0) << alice->Err();
    EXPECT_EQ(*b, 0) << bob->Err();
    for (Process* p : {alice.get(), bob.get()}) {
        const std::string out = p->Out();
        // One line, on stdout, naming the room, both players and both characters.
        EXPECT_NE(out.find("MATCH: ROOM crypt JOINED WITH 2 PLAYERS: "), std::string::npos) << out;
        EXPECT_NE(out.find("Alice"), std::string::npos) << out;
        EXPECT_NE(out.find("Bob"), std::string::npos) << out;
        EXPECT_NE(out.find("SEES 2 CHARACTERS"), std::string::npos) << out;
    }
    // The relay stays up through the clients' departure.
    EXPECT_FALSE(relay->Wait(0).has_value());
}

TEST_F(MeetTest, FailuresExitWithOneAndAReason) {
    ASSERT_TRUE(StartRelay()) << "the relay process did not start";
    // Nobody hosts: the service refuses the join, reported long before the timeout.
    auto lonely = Client("Lonely", {"--join", "nobody-hosts-this", "--timeout", "600"});
    // A region where nothing listens.
    const uint16_t silent = FreeUdpPort();
    const std::string silentRegions = (dir.path() / "silent.json").string();
    std::ofstream(silentRegions) << R"({"regions":[{"code":"void","displayName":"Void",)"
                                 << R"("host":"127.0.0.1","port":)" << silent << "}]}";
    auto stranded = std::make_unique<Process>(
        std::vector<std::string>{HF_CLIENT_EXE, "--headless", "--name", "Stranded", "--region",
                                 "void", "--regions", silentRegions, "--data-dir",
                                 (dir.path() / "Stranded").string(), "--host", "crypt", "--timeout",
                                 "20"},
        dir.path() / "Stranded.out", dir.path() / "Stranded.err");

    const std::optional<int> l = lonely->Wait(60);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(*l, 1);
    EXPECT_NE(lonely->Err().find("hollowfen: join failed ["), std::string::npos) << lonely->Err();
    EXPECT_NE(lonely->Err().find("Room 'nobody-hosts-this' does not exist"), std::string::npos)
        << lonely->Err();
    EXPECT_EQ(lonely->Out().find("MATCH: ROOM"), std::string::npos);

    const std::optional<int> s = stranded->Wait(60);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(*s, 1);
    EXPECT_NE(stranded->Err().find("hollowfen: disconnected: "), std::string::npos)
        << stranded->Err();
    EXPECT_EQ(stranded->Out().find("MATCH: ROOM"), std::string::npos);
}

TEST_F(MeetTest, BadMatchArgumentsAreRefusedWithUsage) {
    WriteRegions(FreeUdpPort());
    const std::vector<std::vector<std::string>> cases{
        {"--host", "a", "--join", "b"},          // one or the other
        {"--name", "ab", "--host", "a"},         // too short
        {"--name", "no spaces", "--host", "a"},  // not a letter, digit or _
        {"--regions", (dir.path() / "missing.json").string(), "--host", "a"},
        {"--players", "0", "--host", "a"},
        {"--timeout", "-1", "--join", "a"},
        {"--fill-bots", "1", "--join", "a"},  // only the host fills places
        {"--fill-bots", "-1", "--host", "a"},
        {"--map", "tutorial", "--join", "a"},  // the joined room has its map
        {"--play-bot", "--name", "Bob_1"},     // a bot plays in a room only
    };
    int i = 0;
    for (const auto& extra : cases) {
        std::vector<std::string> args{HF_CLIENT_EXE, "--headless"};
        args.insert(args.end(), extra.begin(), extra.end());
        const std::string tag = "bad" + std::to_string(i++);
        Process p(args, dir.path() / (tag + ".out"), dir.path() / (tag + ".err"));
        const std::optional<int> code = p.Wait(30);
        ASSERT_TRUE(code.has_value()) << extra[0];
        EXPECT_EQ(*code, 2) << extra[0] << " " << extra[1];
        EXPECT_NE(p.Err().find("Usage:"), std::string::npos) << extra[0];
    }
}

}  // namespace
