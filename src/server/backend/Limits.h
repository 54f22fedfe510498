// Attempt limits of the backend (failed logins per name and per address, reset mails per
// account, and the like): counted in this process, or in Redis for every server that shares it.
// Internal to the server.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hf::backend {

class RedisCounters;

// Counts attempts per key inside a time window that starts with a key's first attempt, in this
// process.
class RateLimiter {
public:
    RateLimiter(int limit, int windowSeconds) : limit(limit), window(windowSeconds) {}
    // Counts one attempt against every key, all or none: false (and nothing counted) when any
    // key has reached the limit inside its window. Checking and counting are one step, so
    // concurrent attempts cannot pass together.
    bool Acquire(std::initializer_list<std::string_view> keys, std::int64_t now);
    // Takes back one attempt of `key` (one that turned out not to count).
    void Refund(const std::string& key);
    // Forgets the attempts of `key`.
    void Clear(const std::string& key);

private:
    struct Entry {
        int count = 0;
        std::int64_t windowStart = 0;
    };
    int limit;
    int window;
    std::mutex mutex;
    std::unordered_map<std::string, Entry> entries;
};

// One limit of the server, `limit` attempts per key in a window of `windowSeconds`. With shared
// counters it counts in Redis under "<name>:<key>", so that N servers together allow what one
// allows; while Redis does not answer (and without shared counters) it counts in this process.
class SharedLimit {
public:
    // `shared` may be null; otherwise it must outlive the limit.
    SharedLimit(std::string name, int limit, int windowSeconds, RedisCounters* shared);
    // As RateLimiter::Acquire; `now` in seconds since the epoch.
    bool Acquire(std::initializer_list<std::string_view> keys, std::int64_t now);
    // Takes back one attempt of `key`.
    void Refund(const std::string& key, std::int64_t now);
    // Forgets the attempts of `key`, shared and in this process.
    void Clear(const std::string& key, std::int64_t now);

private:
    std::string name;
    int limit;
    int window;
    RateLimiter local;
    RedisCounters* shared;
};

}  // namespace hf::backend
