// Programs of this machine that the game starts and that outlive it (the local room service
// and backend), and the use lock through which a started program knows that games still use it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hf::core {

// Starts `args[0]` (a path) with `args` in a session of its own, so it outlives this process and
// a terminal's signals to it: standard input from /dev/null, standard output and error appended
// to `logFile` (/dev/null when empty), no other descriptor of this process. The pid, or -1 with
// the reason in `error`.
int SpawnDetached(const std::vector<std::string>& args, const std::filesystem::path& logFile,
                  std::string* error);

// True while process `pid` runs (a finished child of this process is reaped here).
bool ProcessRunning(int pid);

// The program `name` in `folder` (the running game's own folder) or, in a build tree, in
// `folder`/../`name`/; empty when neither holds an executable file of that name.
std::filesystem::path FindServiceProgram(const std::filesystem::path& folder,
                                         const std::string& name);
// The folder of the running executable; empty when it cannot be read.
std::filesystem::path ExecutableFolder();

// A shared lock on a file, held while the object lives: a started service program that finds no
// holder for a while knows no game uses it any more (see ServiceUnused).
class ServiceUseLock {
public:
    // Creates the file (and its folder) when missing. Holds nothing when it cannot.
    explicit ServiceUseLock(const std::filesystem::path& file);
    ~ServiceUseLock();
    ServiceUseLock(const ServiceUseLock&) = delete;
    ServiceUseLock& operator=(const ServiceUseLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// True when no process holds a ServiceUseLock on `file` right now (a missing file counts).
bool ServiceUnused(const std::filesystem::path& file);

// The use-lock file of the service on loopback `port` of this user of the machine (shared by
// every data folder): under $XDG_RUNTIME_DIR, else /tmp/hollowfen-<uid>.
std::filesystem::path ServiceLockFile(const std::string& service, int port);

// The user id owning the socket bound to `port` on loopback (or on every address) in the text of
// /proc/net/udp or /proc/net/tcp; with `listeningOnly`, only a TCP socket that listens counts.
// nullopt when no such socket is listed.
std::optional<uint32_t> SocketOwnerIn(std::string_view procNet, uint16_t port, bool listeningOnly);
// The user id of the process listening on TCP `port` of loopback on this machine; nullopt when
// none is listed or the table cannot be read.
std::optional<uint32_t> TcpListenerOwner(uint16_t port);

}  // namespace hf::core
