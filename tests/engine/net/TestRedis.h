/*
 * Forks a child that turns into redis-server and talks to it through hiredis. The constructor
 * picks a port, starts the process and polls Ping until it answers, so the server is normally
 * ready once the object exists. Ping and Rooms each open and close a connection of their own,
 * which leaves the process id and the port as the only state.
 */
#pragma once

// A throwaway redis-server for tests and benchmarks: started on a free loopback port with
// nothing saved to disk, killed when it goes out of scope, and a look at the relays' room
// directory it holds.

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "server/relay/ClusterDirectory.h"

namespace hf::net::test {

using namespace std::chrono_literals;

// Gives the first path that may be executed, or an empty string when there is neither.
inline std::string RedisExe() {
    for (const char* path : {"/usr/bin/redis-server", "/usr/local/bin/redis-server"}) {
        if (access(path, X_OK) == 0) {
            return path;
        }
    }
    return {};
}

// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back. The
// socket is closed so that the server can bind the port itself. The result is 0 if either call
// fails.
inline uint16_t FreeTcpPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    close(fd);
    return port;
}

// A throwaway redis-server on a free loopback port, nothing saved to disk.
class RedisServer {
public:
    RedisServer() {
        port_ = FreeTcpPort();
        pid_ = fork();
        if (pid_ == 0) {
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            std::string port = std::to_string(port_);
            execl(RedisExe().c_str(), "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1",
                  "--save", "", "--appendonly", "no", "--loglevel", "warning",
                  static_cast<char*>(nullptr));
            // Reached only when execl fails. Unlike exit, _exit does not run the exit handlers or
            // flush the buffers that the child copied from the test process.
            _exit(127);
        }
        // Up to 500 tries with 10 ms between them, so about 5 seconds. The constructor returns
        // even if the server never answered.
        for (int i = 0; i < 500 && !Ping(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
    }
    ~RedisServer() { Stop(); }
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            // Reaps the killed child so that it does not remain as a zombie. Clearing the id makes
            // a second Stop, such as the destructor's, do nothing.
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    bool Ping() const {
        redisContext* c = redisConnect("127.0.0.1", port_);
        // hiredis reports a failed connection through err on a context that still has to be freed,
        // so both checks are needed.
        bool ok = c != nullptr && c->err == 0;
        if (ok) {
            auto* r = static_cast<redisReply*>(redisCommand(c, "PING"));
            ok = r != nullptr && r->type == REDIS_REPLY_STATUS;
            if (r != nullptr) {
                freeReplyObject(r);
            }
        }
        if (c != nullptr) {
            redisFree(c);
        }
        return ok;
    }
    // Room name -> relay address, as the directory holds it now.
    std::map<std::string, std::string> Rooms(const std::string& region) const {
        std::map<std::string, std::string> out;
        redisContext* c = redisConnect("127.0.0.1", port_);
        if (c == nullptr || c->err != 0) {
            if (c != nullptr) {
                redisFree(c);
            }
            return out;
        }
        std::string prefix = "hollowfen:" + region + ":relay:";
        auto* keys = static_cast<redisReply*>(redisCommand(c, "KEYS %s*", prefix.c_str()));
        for (size_t i = 0; keys != nullptr && i < keys->elements; ++i) {
            std::string key(keys->element[i]->str, keys->element[i]->len);
            // The key is passed with its length and not as a C string, so any bytes in it survive.
            auto* value =
                static_cast<redisReply*>(redisCommand(c, "GET %b", key.data(), key.size()));
            // A key may vanish between KEYS and GET; the reply is then nil and the key is skipped.
            if (value != nullptr && value->type == REDIS_REPLY_STRING) {
                std::vector<relay::RemoteRoom> rooms;
                size_t load = 0;
                std::string relay = key.substr(prefix.size());
                EXPECT_TRUE(relay::DecodeDirectoryEntry(std::string(value->str, value->len), relay,
                                                        &load, &rooms));
                EXPECT_EQ(load, rooms.size());
                for (const auto& r : rooms) {
                    // If two relays list the same room name, the one read last wins.
                    out[r.record.name] = relay;
                }
            }
            if (value != nullptr) {
                freeReplyObject(value);
            }
        }
        if (keys != nullptr) {
            freeReplyObject(keys);
        }
        redisFree(c);
        return out;
    }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

}  // namespace hf::net::test
