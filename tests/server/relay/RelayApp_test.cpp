// The dedicated server executable: flags, log lines and a clean stop on SIGINT and SIGTERM.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Runs the relay executable as a real child process and judges it from outside, by its exit code
// and by the text it printed. RunRelay forks a shell that turns into the relay, sends its output
// to a temporary log, then polls both the child and that log until the child ends or five seconds
// pass. Each test checks the RelayRun it gets back. An exit code of -1 stands for anything but a
// normal exit in time, so a timeout or a death by signal can't pass for a stop with code 0.
struct RelayRun {
    int exitCode = -1;
    std::string output;
};

// Starts hollowfen-relay with `args`, waits for its listening line, sends `sig`, and collects
// what it printed and how it ended. Bounded: the process is killed after a few seconds.
RelayRun RunRelay(const std::string& args, int sig) {
    // The name depends on the test process alone, so successive runs reuse it. That works because
    // runs follow one another and each removes its log at the end.
    std::string log = ::testing::TempDir() + "/relay-app-" + std::to_string(getpid()) + ".log";
    pid_t pid = fork();
    if (pid == 0) {
        std::string cmd = std::string(HF_RELAY_EXE) + " " + args + " > " + log + " 2>&1";
        // With `exec` the shell becomes the relay, so `pid` is the relay's own and signals reach
        // it directly. The shell also splits `args` into words.
        execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    auto read = [&] {
        std::ifstream in(log);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    RelayRun r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        if (sig != 0 && read().find("listening on") != std::string::npos) {
            kill(pid, sig);
            // Clearing `sig` sends the signal once and ends the log polling.
            sig = 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!exited) {
        kill(pid, SIGKILL);
        // This wait blocks until the killed child is reaped, so nothing is still writing when the
        // log is read.
        waitpid(pid, &status, 0);
    }
    r.exitCode = exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.output = read();
    std::remove(log.c_str());
    return r;
}

TEST(RelayApp, StopsCleanlyOnSigintAndSigterm) {
    for (int sig : {SIGINT, SIGTERM}) {
        RelayRun r =
            RunRelay("--bind 127.0.0.1 --port 0 --region eu --max-peers 8 --log-level info", sig);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("region 'eu' listening on 127.0.0.1:"), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("at most 8 peers"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("shut down"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("stopped"), std::string::npos) << r.output;
    }
}

TEST(RelayApp, StopsByItselfWhenNobodyComes) {
    // No signal: the relay must end on its own, well within the helper's five seconds.
    RelayRun r = RunRelay("--bind 127.0.0.1 --port 0 --exit-when-empty 0.3 --log-level info", 0);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("empty for 0.3 s, stopping"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("stopped"), std::string::npos) << r.output;
}

TEST(RelayApp, RefusesBadFlagsWithAReason) {
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"--port 70000", "--port"},
        {"--log-level loud", "--log-level"},
        {"--max-peers 0", "--max-peers"},
        {"--max-peers-per-address 0", "--max-peers-per-address"},
        {"--max-rooms-per-address 0", "--max-rooms-per-address"},
        {"--max-queued-kib 16", "--max-queued-kib"},
        {"--exit-when-empty -1", "--exit-when-empty"},
        {"--bind no.such.host.invalid --port 0", "cannot resolve"},
    };
    for (const auto& c : cases) {
        RelayRun r = RunRelay(c.args, 0);
        // A timeout (-1) or a failed exec (127) is non-zero too, so the text check below is what
        // ties the exit to the bad flag.
        EXPECT_NE(r.exitCode, 0) << c.args;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << ": " << r.output;
    }
}

}  // namespace
