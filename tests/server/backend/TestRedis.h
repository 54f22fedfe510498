// A throwaway redis-server for the backend tests: on a free loopback port, nothing saved to
// disk, stopped and started again on the same port by the case, killed with the object.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hf::backend::test {

// A TCP port on the loopback address that was free a moment ago.
inline int FreeTcpPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

class RedisServer {
public:
    // `extra` are further redis-server options ("--requirepass", "secret").
    explicit RedisServer(std::vector<std::string> extra = {}) : extra(std::move(extra)) {
        port = FreeTcpPort();
        Start();
    }
    ~RedisServer() { Stop(); }
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    // The path of redis-server, empty when it is not installed.
    static std::string Exe() {
        for (const char* path : {"/usr/bin/redis-server", "/usr/local/bin/redis-server"}) {
            if (::access(path, X_OK) == 0)
                return path;
        }
        return {};
    }

    // Starts the server (again) on its port and waits until it accepts connections.
    void Start() {
        if (pid > 0)
            return;
        std::string exe = Exe();
        std::vector<std::string> args{
            "redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1",
            "--save",       "",       "--appendonly",       "no"};
        args.insert(args.end(), extra.begin(), extra.end());
        pid = ::fork();
        if (pid == 0) {
            int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            std::vector<char*> argv;
            argv.reserve(args.size() + 1);
            for (auto& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        for (int i = 0; i < 500 && !Accepts(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Kills the server at once, as a crash would.
    void Stop() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    // True once a connection is accepted.
    bool Accepts() const {
        redisContext* c = redisConnect("127.0.0.1", port);
        bool ok = c != nullptr && c->err == 0;
        if (c != nullptr)
            redisFree(c);
        return ok;
    }

    std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port); }

    int port = 0;

private:
    std::vector<std::string> extra;
    pid_t pid = -1;
};

}  // namespace hf::backend::test
