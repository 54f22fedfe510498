#include "game/network/LocalServices.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "engine/core/Log.h"

extern char** environ;

namespace hf::network {
namespace {

// True while some socket holds UDP `port` on `host`.
bool UdpPortTaken(const std::string& host, uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
                 errno == EADDRINUSE;
    ::close(fd);
    return taken;
}

std::string PlainText(const std::string& host, uint16_t port) {
    return host + ":" + std::to_string(port);
}

}  // namespace

int SpawnDetached(const std::vector<std::string>& args, const std::filesystem::path& logFile,
                  std::string* error) {
    if (args.empty()) {
        *error = "no program given";
        return -1;
    }
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    argv.reserve(copy.size() + 1);
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = logFile.empty() ? std::string("/dev/null") : logFile.string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The game's own sockets (its backend's listening port among them) stay with the game.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        *error = fmt::format("cannot start {}: {}", args[0], std::strerror(rc));
        return -1;
    }
    return pid;
}

bool ProcessRunning(int pid) {
    if (pid <= 0)
        return false;
    int status = 0;
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid)
        return false;  // finished, now reaped
    if (got < 0 && errno != ECHILD)
        return false;
    if (::kill(pid, 0) != 0)
        return false;
    // Not a child of ours: a finished process not yet reaped by its new parent still answers.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size()) {
        char state = text[close + 2];
        return state != 'Z' && state != 'X';
    }
    return true;
}

std::filesystem::path FindServiceProgram(const std::filesystem::path& folder,
                                         const std::string& name) {
    if (folder.empty())
        return {};
    for (const std::filesystem::path& p : {folder / name, folder / ".." / name / name}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0)
            return std::filesystem::weakly_canonical(p, ec);
    }
    return {};
}

std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

net::LocalServerStarter ChildRelayStarter(ChildRelayConfig config) {
    return [config](const std::string& host, uint16_t port, const std::string& region,
                    std::string* error) -> std::shared_ptr<void> {
        std::string why;
        if (!config.executable.empty()) {
            const std::vector<std::string> args{
                config.executable.string(),
                "--bind",
                host,
                "--port",
                std::to_string(port),
                "--region",
                region,
                "--exit-when-empty",
                fmt::format("{}", config.exitWhenEmptySeconds),
                "--log-level",
                "info"};
            int pid = SpawnDetached(args, config.logFile, &why);
            if (pid > 0) {
                if (config.onStarted)
                    config.onStarted(pid);
                const auto deadline = std::chrono::steady_clock::now() +
                                      std::chrono::milliseconds(config.readyTimeoutMs);
                // Another game may have started its own relay on the port at the same moment:
                // whichever holds it serves both.
                while (!UdpPortTaken(host, port) && ProcessRunning(pid) &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (UdpPortTaken(host, port)) {
                    Log::Info(fmt::format("LOCAL ROOM SERVICE: started {} (pid {}) on {}",
                                          config.executable.string(), pid,
                                          PlainText(host, port)));
                    return std::make_shared<int>(pid);
                }
                why = ProcessRunning(pid) ? "it did not open its port in time"
                                          : "it stopped at once (see its log)";
                ::kill(pid, SIGTERM);
                ProcessRunning(pid);
            }
            Log::Warning("LOCAL ROOM SERVICE: the relay program did not start: " + why);
        }
        if (config.fallback)
            return config.fallback(host, port, region, error);
        *error = why.empty() ? "no relay program" : why;
        return nullptr;
    };
}

std::optional<uint32_t> UdpPortOwnerIn(std::string_view procNetUdp, uint16_t port) {
    // Lines: "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...",
    // addresses as hexadecimal "AAAAAAAA:PPPP" with the address in the kernel's byte order.
    std::istringstream in{std::string(procNetUdp)};
    std::string line;
    std::getline(in, line);  // header
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        uint32_t uid = 0;
        if (!(row >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid))
            continue;
        size_t colon = local.find(':');
        if (colon == std::string::npos)
            continue;
        try {
            auto address = static_cast<uint32_t>(std::stoul(local.substr(0, colon), nullptr, 16));
            auto bound = static_cast<uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16));
            if (bound == port && (address == loopback || address == 0))
                return uid;
        } catch (const std::exception&) {
            continue;
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> UdpPortOwner(uint16_t port) {
    std::ifstream file("/proc/net/udp");
    if (!file)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return UdpPortOwnerIn(text, port);
}

uint32_t CurrentUser() {
    return ::getuid();
}

std::string ForeignUserServiceText(const std::string& host, uint16_t port) {
    return "The room service at " + PlainText(host, port) +
           " belongs to another user of this computer. Choose another region, or ask them to "
           "close their game.";
}

std::string ForeignProgramServiceText(const std::string& host, uint16_t port) {
    return "Another program is using the room service's address " + PlainText(host, port) +
           ". Close it or choose another region.";
}

std::string OtherVersionServiceText(const std::string& host, uint16_t port) {
    return "The room service at " + PlainText(host, port) +
           " belongs to another version of Hollowfen. Close that version's games (its service "
           "stops a minute after them) or choose another region.";
}

}  // namespace hf::network
