// Attempt counters kept in Redis, so that every backend given the same Redis counts failed
// logins and the hourly limits together. Each counter is one hash (its count and the second its
// window started) changed by one Lua script, so checking and counting stay one atomic step across
// processes. Internal to the server.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct redisContext;

namespace spdlog {
class logger;
}

namespace hf::backend {

// Where the counters live: redis://[USER@]HOST[:PORT][/DB].
struct RedisTarget {
    std::string host;
    int port = 6379;
    int db = 0;
    // The ACL user for AUTH; empty for the default user.
    std::string user;
};

// Parses redis://[USER@]HOST[:PORT][/DB]. A password in the URL is refused (it would show in
// process lists and logs; it is given apart). False with a reason that never repeats the URL's
// user part.
bool ParseRedisUrl(const std::string& url, RedisTarget* target, std::string* error);

// The target as it may be logged: redis://HOST:PORT/DB, without the user.
std::string DescribeRedis(const RedisTarget& target);

struct RedisCountersConfig {
    RedisTarget target;
    // Sent with AUTH when not empty.
    std::string password;
    // Milliseconds a connection or an answer may take; past it the call fails.
    int timeoutMs = 250;
    // Seconds after a failure before Redis is asked again (calls fail at once meanwhile, so a
    // missing Redis costs no request more than one time-out per retry).
    int retrySeconds = 1;
    // Seconds between two log lines about a Redis that keeps failing.
    int failureLogSeconds = 60;
    // "hollowfen:limits:" unless set; every key starts with it.
    std::string keyPrefix = "hollowfen:limits:";
    std::shared_ptr<spdlog::logger> log;
};

// One connection shared by the request threads. Every call returns nullopt (or false) when
// Redis could not answer in time: the caller then counts in its own process. A failure is
// logged when it starts and then at most once per `failureLogSeconds`; the recovery once.
class RedisCounters {
public:
    explicit RedisCounters(RedisCountersConfig config);
    ~RedisCounters();
    RedisCounters(const RedisCounters&) = delete;
    RedisCounters& operator=(const RedisCounters&) = delete;

    // Counts one attempt against every key (`limit` per window of `windowSeconds` that starts
    // with a key's first attempt, `now` in seconds since the epoch), all or none: false (nothing
    // counted) when one of them has reached the limit, nullopt when Redis did not answer.
    std::optional<bool> Acquire(const std::vector<std::string>& keys, int limit, int windowSeconds,
                                std::int64_t now);
    // Takes back one attempt of `key`; false when Redis did not answer.
    bool Refund(const std::string& key, std::int64_t now);
    // Forgets the attempts of `key`; false when Redis did not answer.
    bool Clear(const std::string& key, std::int64_t now);
    // Connects (when not connected) and pings; false when Redis did not answer.
    bool Check(std::int64_t now);

    // redis://HOST:PORT/DB as logged.
    const std::string& Describe() const { return description; }

private:
    // Runs one command given as arguments on a connected context; nullopt on failure (logged).
    // Callers hold `mutex`.
    std::optional<long long> Command(const std::vector<std::string_view>& args, std::int64_t now);
    bool Connect(std::int64_t now);
    void Fail(const std::string& reason, std::int64_t now);
    void Disconnect();

    RedisCountersConfig config;
    std::string description;
    std::mutex mutex;
    redisContext* context = nullptr;
    // No call goes to Redis before this second, after a failure.
    std::int64_t retryAt = 0;
    bool failing = false;
    // When the last failure was logged; a recovery is logged only after a logged failure.
    std::optional<std::int64_t> lastFailureLog;
    bool failureReported = false;
};

}  // namespace hf::backend
