/*
 * Keeps counters in Redis over a single hiredis connection guarded by a mutex. A public call
 * locks, lets Connect open or reuse the connection, and sends its request through Command, which
 * reduces the answer to a number or to nothing. Any failure goes through Fail, which drops the
 * connection and starts a short pause in which calls return at once, so the caller can count by
 * itself. The first good answer after that ends the failing state.
 */
#include "server/backend/RedisCounters.h"

#include <cstdlib>
#include <hiredis/hiredis.h>
#include <sys/time.h>

#include <spdlog/spdlog.h>

namespace hf::backend {
namespace {

// KEYS: the counters; ARGV: now, limit, window (seconds). Returns 1 when the attempt was counted
// against every key, 0 (nothing counted) when one has reached the limit in its window.
constexpr std::string_view ACQUIRE_SCRIPT = R"lua(
local now = tonumber(ARGV[1])
local limit = tonumber(ARGV[2])
local window = tonumber(ARGV[3])
local fresh = {}
for i, key in ipairs(KEYS) do
  local entry = redis.call('HMGET', key, 'n', 's')
  local n = tonumber(entry[1]) or 0
  local s = tonumber(entry[2]) or now
  if n > 0 and now - s >= window then n = 0 end
  if n >= limit then return 0 end
  fresh[i] = n == 0
end
for i, key in ipairs(KEYS) do
  if fresh[i] then
    redis.call('HSET', key, 'n', 1, 's', now)
    redis.call('EXPIRE', key, window)
  else
    redis.call('HINCRBY', key, 'n', 1)
  end
end
return 1
)lua";

// KEYS[1]: one counter, lowered by one unless it is at zero.
constexpr std::string_view REFUND_SCRIPT = R"lua(
local n = tonumber(redis.call('HGET', KEYS[1], 'n')) or 0
if n > 0 then redis.call('HINCRBY', KEYS[1], 'n', -1) end
return n
)lua";

// Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us, 250 becomes 0
// s and 250000 us.
timeval Timeval(int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return tv;
}

// Accepts plain digits only, without sign or spaces. The limit of five digits keeps std::atoi far
// from overflow, and `*out` is left alone on failure.
bool ParseNumber(const std::string& digits, int low, int high, int* out) {
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int value = std::atoi(digits.c_str());
    if (value < low || value > high)
        return false;
    *out = value;
    return true;
}

}  // namespace

bool ParseRedisUrl(const std::string& url, RedisTarget* target, std::string* error) {
    const std::string scheme = "redis://";
    if (url.rfind(scheme, 0) != 0) {
        *error = "the Redis URL must start with redis://";
        return false;
    }
    std::string rest = url.substr(scheme.size());
    RedisTarget parsed;
    // The last @ ends the user part, so an earlier one stays in the user and cannot slip into the
    // host, which is logged.
    std::size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        std::string user = rest.substr(0, at);
        if (user.find(':') != std::string::npos) {
            *error = "the Redis URL must not hold a password: put it in HOLLOWFEN_REDIS_PASSWORD";
            return false;
        }
        if (user.empty()) {
            *error = "empty user name before @ in the Redis URL";
            return false;
        }
        parsed.user = user;
        rest = rest.substr(at + 1);
    }
    // What follows the user part may be logged from here on.
    std::size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        // A bare slash at the end leaves the database at 0.
        std::string db = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
        if (!db.empty() && !ParseNumber(db, 0, 65535, &parsed.db)) {
            *error = "bad database number '" + db + "' in the Redis URL";
            return false;
        }
    }
    std::size_t colon = rest.rfind(':');
    if (colon != std::string::npos) {
        std::string digits = rest.substr(colon + 1);
        if (!ParseNumber(digits, 1, 65535, &parsed.port)) {
            *error = "bad port '" + digits + "' in the Redis URL";
            return false;
        }
        rest = rest.substr(0, colon);
    }
    if (rest.empty()) {
        *error = "no host in the Redis URL";
        return false;
    }
    parsed.host = rest;
    *target = parsed;
    return true;
}

std::string DescribeRedis(const RedisTarget& target) {
    return "redis://" + target.host + ":" + std::to_string(target.port) + "/" +
           std::to_string(target.db);
}

// Members are initialized in the order of their declaration, so `config` is already filled when
// the description is built from it.
RedisCounters::RedisCounters(RedisCountersConfig configIn)
    : config(std::move(configIn)), description(DescribeRedis(config.target)) {
    // Fail and Command use the logger without testing it, so it must be set.
    if (!config.log)
        config.log = spdlog::default_logger();
}

RedisCounters::~RedisCounters() {
    Disconnect();
}

// A null `context` is what marks the object as not connected, so it is cleared together with the
// free.
void RedisCounters::Disconnect() {
    if (context != nullptr) {
        redisFree(context);
        context = nullptr;
    }
}

// Callers pass the context's own error text; it is copied into the string parameter before
// Disconnect frees the context.
void RedisCounters::Fail(const std::string& reason, std::int64_t now) {
    Disconnect();
    retryAt = now + config.retrySeconds;
    failing = true;
    // With 60 seconds between lines, a failure logged at 100 silences further ones until 160, even
    // if Redis recovered in between. `failureReported` then stays false, so the recovery from such
    // a silent failure is not logged either.
    if (!lastFailureLog || now - *lastFailureLog >= config.failureLogSeconds) {
        lastFailureLog = now;
        failureReported = true;
        config.log->error(
            "backend: shared limits at {} unreachable: {} (counting in this process only until it "
            "answers)",
            description, reason);
    }
}

bool RedisCounters::Connect(std::int64_t now) {
    if (context != nullptr)
        return true;
    // After a failure at second 100 with a pause of 1, calls at 100 return here and one at 101
    // tries again.
    if (failing && now < retryAt)
        return false;
    context = redisConnectWithTimeout(config.target.host.c_str(), config.target.port,
                                      Timeval(config.timeoutMs));
    if (context == nullptr) {
        Fail("cannot allocate a connection", now);
        return false;
    }
    if (context->err != 0) {
        Fail(context->errstr, now);
        return false;
    }
    // The time-out given on connecting covers only that step; this one covers the commands that
    // follow.
    redisSetTimeout(context, Timeval(config.timeoutMs));
    // AUTH and SELECT belong to the connection, so they are repeated on each new one, with AUTH
    // first because a protected server refuses the rest. When either fails, Command has already
    // disconnected, so no half-prepared connection is reused.
    if (!config.password.empty()) {
        std::vector<std::string_view> auth{"AUTH"};
        if (!config.target.user.empty())
            auth.emplace_back(config.target.user);
        auth.emplace_back(config.password);
        if (!Command(auth, now))
            return false;
    }
    if (config.target.db != 0) {
        std::string db = std::to_string(config.target.db);
        if (!Command({"SELECT", db}, now))
            return false;
    }
    return true;
}

std::optional<long long> RedisCounters::Command(const std::vector<std::string_view>& args,
                                                std::int64_t now) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    argv.reserve(args.size());
    lengths.reserve(args.size());
    for (std::string_view arg : args) {
        argv.push_back(arg.data());
        // Lengths go along because a string_view need not end in a zero byte.
        lengths.push_back(arg.size());
    }
    auto* reply = static_cast<redisReply*>(
        redisCommandArgv(context, static_cast<int>(argv.size()), argv.data(), lengths.data()));
    if (reply == nullptr) {
        // The connection is dropped here; after a time-out, a late answer could otherwise be read
        // as the answer to the next command.
        Fail(context->errstr[0] != '\0' ? context->errstr : "no answer", now);
        return std::nullopt;
    }
    std::optional<long long> value;
    std::string refusal = "unexpected answer";
    if (reply->type == REDIS_REPLY_INTEGER) {
        value = reply->integer;
    } else if (reply->type == REDIS_REPLY_STATUS) {
        // Status answers such as OK or PONG carry no number; 0 only says that the command
        // succeeded.
        value = 0;
    } else if (reply->type == REDIS_REPLY_ERROR) {
        // Copied now, as the text is freed with the reply.
        refusal.assign(reply->str, reply->len);
    }
    freeReplyObject(reply);
    if (!value) {
        Fail(refusal, now);
        return std::nullopt;
    }
    if (failing) {
        failing = false;
        if (failureReported) {
            failureReported = false;
            config.log->info("backend: shared limits at {} answer again", description);
        }
    }
    return value;
}

// The mutex is held during the exchange, so requests take turns. With a limit of 3 and keys at 2
// and 3, the script returns 0 in its first loop and the first key stays at 2.
std::optional<bool> RedisCounters::Acquire(const std::vector<std::string>& keys, int limit,
                                           int windowSeconds, std::int64_t now) {
    std::lock_guard lock(mutex);
    if (!Connect(now))
        return std::nullopt;
    // Filled completely before views of its strings are taken; a later reallocation would leave
    // them dangling.
    std::vector<std::string> prefixed;
    prefixed.reserve(keys.size());
    for (const std::string& key : keys)
        prefixed.push_back(config.keyPrefix + key);
    std::string count = std::to_string(keys.size());
    std::string at = std::to_string(now);
    std::string most = std::to_string(limit);
    std::string window = std::to_string(windowSeconds);
    // EVAL expects the script, the number of keys, the keys and then the other arguments, whose
    // order must match ARGV in the script.
    std::vector<std::string_view> args{"EVAL", ACQUIRE_SCRIPT, count};
    for (const std::string& key : prefixed)
        args.emplace_back(key);
    args.insert(args.end(), {at, most, window});
    auto result = Command(args, now);
    if (!result)
        return std::nullopt;
    return *result == 1;
}

// Also true when the counter is missing or at zero, since the script still answers. A counter
// brought back to zero starts a new window with its next attempt.
bool RedisCounters::Refund(const std::string& key, std::int64_t now) {
    std::lock_guard lock(mutex);
    std::string prefixed = config.keyPrefix + key;
    return Connect(now) && Command({"EVAL", REFUND_SCRIPT, "1", prefixed}, now).has_value();
}

bool RedisCounters::Clear(const std::string& key, std::int64_t now) {
    std::lock_guard lock(mutex);
    std::string prefixed = config.keyPrefix + key;
    // DEL answers 0 for a key that does not exist, which still counts as success.
    return Connect(now) && Command({"DEL", prefixed}, now).has_value();
}

bool RedisCounters::Check(std::int64_t now) {
    std::lock_guard lock(mutex);
    return Connect(now) && Command({"PING"}, now).has_value();
}

}  // namespace hf::backend
