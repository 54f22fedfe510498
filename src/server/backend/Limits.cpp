/*
 * Limits attempts per key within fixed windows of time, in memory or through Redis counters.
 * SharedLimit asks Redis first when it has been given counters, and falls back to its own
 * RateLimiter whenever Redis gives no answer. RateLimiter guards one table with one mutex, and its
 * callers pass the time in, so it reads no clock itself.
 */
#include "server/backend/Limits.h"

#include <iterator>
#include <vector>

#include "server/backend/RedisCounters.h"

namespace hf::backend {

bool RateLimiter::Acquire(std::initializer_list<std::string_view> keys, std::int64_t now) {
    std::lock_guard lock(mutex);
    if (entries.size() > 100000) {
        // Forget finished windows so that many keys cannot grow the table without bound.
        for (auto it = entries.begin(); it != entries.end();) {
            it = (now - it->second.windowStart >= window) ? entries.erase(it) : std::next(it);
        }
    }
    std::vector<Entry*> counted;
    counted.reserve(keys.size());
    for (std::string_view key : keys) {
        Entry& entry = entries[std::string(key)];
        // With a window of 60, a key first counted at 1000 starts afresh at 1060. A count taken
        // back to 0 also restarts the window.
        if (entry.count == 0 || now - entry.windowStart >= window) {
            entry.count = 0;
            entry.windowStart = now;
        }
        if (entry.count >= limit)
            return false;
        // Counting waits until every key has passed, so a refusal raises no count. The pointers
        // stay valid because unordered_map does not move its elements when it grows.
        counted.push_back(&entry);
    }
    for (Entry* entry : counted)
        ++entry->count;
    return true;
}

void RateLimiter::Refund(const std::string& key) {
    std::lock_guard lock(mutex);
    auto found = entries.find(key);
    if (found != entries.end() && found->second.count > 0)
        --found->second.count;
}

void RateLimiter::Clear(const std::string& key) {
    std::lock_guard lock(mutex);
    entries.erase(key);
}

SharedLimit::SharedLimit(std::string nameIn, int limitIn, int windowSeconds,
                         RedisCounters* sharedIn)
    : name(std::move(nameIn)),
      limit(limitIn),
      window(windowSeconds),
      local(limitIn, windowSeconds),
      shared(sharedIn) {}

bool SharedLimit::Acquire(std::initializer_list<std::string_view> keys, std::int64_t now) {
    if (shared) {
        std::vector<std::string> named;
        named.reserve(keys.size());
        for (std::string_view key : keys)
            named.push_back(name + ":" + std::string(key));
        if (auto counted = shared->Acquire(named, limit, window, now))
            return *counted;
    }
    return local.Acquire(keys, now);
}

void SharedLimit::Refund(const std::string& key, std::int64_t now) {
    if (!shared || !shared->Refund(name + ":" + key, now))
        local.Refund(key);
}

void SharedLimit::Clear(const std::string& key, std::int64_t now) {
    // Both places are cleared, since attempts made while Redis was silent were counted here.
    if (shared)
        shared->Clear(name + ":" + key, now);
    local.Clear(key);
}

}  // namespace hf::backend
