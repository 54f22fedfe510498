/*
 * Starts service programs in the background and answers questions about them: where the program
 * is, whether a process still runs, whether anyone uses the service, and which user owns a
 * listening port. ExecutableFolder yields a folder of the kind FindServiceProgram searches. Use is
 * tracked by advisory locks on a file: each ServiceUseLock holds a shared lock for its lifetime,
 * and ServiceUnused tests for holders by trying an exclusive one. The process and socket checks
 * read Linux's /proc.
 */
#include "game/core/ServicePrograms.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hf::core {

// Returns the new process id, or -1 with the reason in *error, so error must not be null. The
// process has its own session but is still our child, so it needs reaping after it ends;
// ProcessRunning does that.
int SpawnDetached(const std::vector<std::string>& args, const std::filesystem::path& logFile,
                  std::string* error) {
    if (args.empty()) {
        *error = "no program given";
        return -1;
    }
    // argv needs writable char pointers; they point into this copy, which must stay unchanged
    // until posix_spawn returns.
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
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in the order added: descriptor 1 is opened first, so errors land in the
    // same file as normal output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The game's own sockets (its backend's listening port among them) stay with the game.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals and the signal mask survive an exec, so both are reset here; otherwise the
    // service could start with SIGTERM ignored or blocked.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // argv[0] is used as a path, without a PATH search. The error code is the return value, not
    // errno.
    int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        *error = "cannot start " + args[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

bool ProcessRunning(int pid) {
    // Zero and negative ids address process groups or any child in waitpid and kill, so they could
    // reap or report on the wrong process.
    if (pid <= 0)
        return false;
    int status = 0;
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid)
        return false;  // finished, now reaped
    if (got < 0 && errno != ECHILD)
        return false;
    // Signal 0 delivers nothing and only checks that the process can be signalled.
    if (::kill(pid, 0) != 0)
        return false;
    // Not a child of ours: a finished process not yet reaped by its new parent still answers.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name in parentheses may itself contain ')', so the last one is taken. In "42
    // (svc) Z 1" it is at index 7 and the state at index 9: a zombie, reported as not running.
    size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size()) {
        char state = text[close + 2];
        return state != 'Z' && state != 'X';
    }
    return true;
}

std::filesystem::path FindServiceProgram(const std::filesystem::path& folder,
                                         const std::string& name) {
    // An empty folder would make the candidates relative to the working directory.
    if (folder.empty())
        return {};
    // For folder "/opt/game" and name "svc" this tries "/opt/game/svc", then "/opt/svc/svc".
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

ServiceUseLock::ServiceUseLock(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Close-on-exec matters: a flock belongs to the open file, so a started program inheriting the
    // descriptor would keep the lock held after this object is gone.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_SH) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

ServiceUseLock::~ServiceUseLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool ServiceUnused(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened counts as unused.
    if (fd < 0)
        return true;
    // Fails at once if anyone holds the shared lock, this process included. A lock gained here is
    // dropped by the close, so the answer holds only for that moment.
    bool unused = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return unused;
}

std::filesystem::path ServiceLockFile(const std::string& service, int port) {
    // An unset or empty variable selects the /tmp folder, whose name carries the user id to keep
    // users apart. Port 8080 of "svc" gives "svc-8080.lock".
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path folder =
        runtime && *runtime
            ? std::filesystem::path(runtime) / "hollowfen"
            : std::filesystem::path("/tmp") / ("hollowfen-" + std::to_string(::getuid()));
    return folder / (service + "-" + std::to_string(port) + ".lock");
}

std::optional<uint32_t> SocketOwnerIn(std::string_view procNet, uint16_t port, bool listeningOnly) {
    // Lines: "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...",
    // addresses as hexadecimal "AAAAAAAA:PPPP" with the address in the kernel's byte order; a
    // listening TCP socket has the state 0A.
    std::istringstream in{std::string(procNet)};
    std::string line;
    std::getline(in, line);  // header
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        uint32_t uid = 0;
        if (!(row >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid))
            continue;
        if (listeningOnly && state != "0A")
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

std::optional<uint32_t> TcpListenerOwner(uint16_t port) {
    std::ifstream file("/proc/net/tcp");
    if (!file)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Restricted to listeners because an established connection can have the same local port. No
    // value means either no match or an unreadable table.
    return SocketOwnerIn(text, port, true);
}

}  // namespace hf::core
