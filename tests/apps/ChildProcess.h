// A program run as a child process by the tests of whole programs, its output in files.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace hf::testing {

// The whole text of a file ("" when missing).
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A child process with stdout and stderr in files; killed when the object goes.
class Process {
public:
    Process(const std::vector<std::string>& args, const std::filesystem::path& out,
            const std::filesystem::path& err)
        : out_(out), err_(err) {
        std::vector<std::string> a = args;
        std::vector<char*> argv;
        for (auto& s : a)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return pid_ > 0 || code_.has_value(); }
    // Sends `sig` to the process while it runs.
    void Signal(int sig) {
        if (pid_ > 0)
            ::kill(pid_, sig);
    }
    // The exit code once the process ended within `seconds`; nullopt when it still runs (or
    // died of a signal, reported as 128 + signal).
    std::optional<int> Wait(double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return code_;
    }
    std::string Out() const { return ReadFile(out_); }
    std::string Err() const { return ReadFile(err_); }

private:
    pid_t pid_ = -1;
    std::optional<int> code_;
    std::filesystem::path out_, err_;
};

// What a run of a program left: its exit code (nullopt when it did not end in time) and its
// output.
struct Outcome {
    std::optional<int> code;
    std::string out, err;
};

// Runs the game client `exe` with `args` and `--data-dir dataDir`, its output kept in `logs` as
// <tag>.out and <tag>.err, and waits up to two minutes. `video` is the SDL video driver asked
// for ("" asks for none, as on a desktop); sound always goes to the dummy driver.
inline Outcome RunClient(const std::string& exe, std::vector<std::string> args,
                         const std::filesystem::path& dataDir, const std::filesystem::path& logs,
                         const std::string& tag, const std::string& video = "dummy") {
    if (video.empty())
        ::unsetenv("SDL_VIDEODRIVER");
    else
        ::setenv("SDL_VIDEODRIVER", video.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    args.insert(args.begin(), exe);
    args.insert(args.end(), {"--data-dir", dataDir.string()});
    Process p(args, logs / (tag + ".out"), logs / (tag + ".err"));
    Outcome r;
    r.code = p.Wait(120);
    r.out = p.Out();
    r.err = p.Err();
    return r;
}

}  // namespace hf::testing
