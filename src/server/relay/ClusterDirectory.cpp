/*
 * A background thread repeats one pass: it writes this relay's rooms to Redis, scans for the
 * region's keys, decodes the other relays' entries and posts them as one view with the names that
 * changed. Publish and TakeView meet that thread at two optional slots under mutex_, which Loop
 * releases while it talks to Redis. A failed pass drops the connection and the next one connects
 * anew; the first failure of an outage also posts an empty view.
 */
#include "server/relay/ClusterDirectory.h"

#include <chrono>
#include <cstring>
#include <hiredis/hiredis.h>

#include <spdlog/spdlog.h>

#include "protocol/Limits.h"
#include "protocol/Messages.h"

namespace hf::relay {

using namespace hf::protocol;

namespace {

constexpr char ENTRY_MAGIC[] = "HFDIR1 ";

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

timeval ToTimeval(uint32_t ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return tv;
}

// Writes a visibility byte, a 4-byte length and the encoded RoomList, then empties `chunk` for
// reuse. The length is in host byte order, as DecodeDirectoryEntry reads it, so relays sharing a
// directory need the same endianness.
void AppendChunk(std::string& out, bool visible, RoomList& chunk, std::vector<uint8_t>& scratch) {
    if (chunk.rooms.empty()) {
        return;
    }
    if (Encode(Message{chunk}, scratch)) {
        auto length = static_cast<uint32_t>(scratch.size());
        out.push_back(visible ? '\1' : '\0');
        char bytes[4];
        std::memcpy(bytes, &length, sizeof bytes);
        out.append(bytes, sizeof bytes);
        out.append(reinterpret_cast<const char*>(scratch.data()), scratch.size());
    }
    chunk.rooms.clear();
}

}  // namespace

// After the scheme, `cache:7000/` loses its final slash and splits at the last colon into `cache`
// and 7000. `host` and `port` may already be overwritten when this returns false.
bool ParseRedisUrl(const std::string& url, std::string* host, uint16_t* port, std::string* error) {
    const std::string scheme = "redis://";
    if (url.rfind(scheme, 0) != 0) {
        *error = "the cluster URL must start with redis://";
        return false;
    }
    std::string rest = url.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/') {
        rest.pop_back();
    }
    if (rest.find_first_of("@/") != std::string::npos) {
        *error = "the cluster URL takes only redis://HOST[:PORT]";
        return false;
    }
    size_t colon = rest.rfind(':');
    *host = rest.substr(0, colon);
    *port = 6379;
    if (colon != std::string::npos) {
        std::string digits = rest.substr(colon + 1);
        char* end = nullptr;
        long value = std::strtol(digits.c_str(), &end, 10);
        // strtol saturates on overflow, so an overlong number still fails the range test; `*end`
        // catches trailing text.
        if (digits.empty() || *end != '\0' || value <= 0 || value > 65535) {
            *error = "bad port in the cluster URL '" + url + "'";
            return false;
        }
        *port = static_cast<uint16_t>(value);
    }
    if (host->empty()) {
        *error = "no host in the cluster URL '" + url + "'";
        return false;
    }
    return true;
}

// Each chunk carries one visibility for all its rooms, hence the two passes. With a limit of 1000
// bytes, rooms of 600, 300 and 200 fill one chunk to 900 and the third opens the next; a room
// above the limit gets a chunk of its own.
std::string EncodeDirectoryEntry(size_t load, const std::vector<RemoteRoom>& rooms) {
    std::string out = ENTRY_MAGIC + std::to_string(load) + "\n";
    std::vector<uint8_t> scratch;
    for (bool visible : {true, false}) {
        RoomList chunk;
        size_t bytes = 0;
        for (const auto& room : rooms) {
            if (room.visible != visible) {
                continue;
            }
            size_t size = EncodedSize(room.record);
            if (!chunk.rooms.empty() && (bytes + size > ROOM_LIST_CHUNK_BYTES ||
                                         chunk.rooms.size() >= MAX_ROOMS_PER_LIST)) {
                AppendChunk(out, visible, chunk, scratch);
                bytes = 0;
            }
            bytes += size;
            chunk.rooms.push_back(room.record);
        }
        AppendChunk(out, visible, chunk, scratch);
    }
    return out;
}

// In `HFDIR1 12` plus a newline, the magic takes 7 bytes, the newline sits at index 9 and chunks
// start at 10. `load` is set before the chunks are read, so use it only when this returns true.
bool DecodeDirectoryEntry(const std::string& value, const std::string& relay, size_t* load,
                          std::vector<RemoteRoom>* rooms) {
    const size_t magic = sizeof ENTRY_MAGIC - 1;
    size_t newline = value.find('\n');
    if (value.compare(0, magic, ENTRY_MAGIC) != 0 || newline == std::string::npos) {
        return false;
    }
    std::string digits = value.substr(magic, newline - magic);
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0') {
        return false;
    }
    *load = static_cast<size_t>(parsed);
    size_t pos = newline + 1;
    while (pos < value.size()) {
        uint32_t length = 0;
        if (value.size() - pos < 1 + sizeof length) {
            return false;
        }
        bool visible = value[pos] != '\0';
        std::memcpy(&length, value.data() + pos + 1, sizeof length);
        pos += 1 + sizeof length;
        // Comparing with the bytes left, instead of adding to `pos`, keeps a huge length from
        // wrapping around.
        if (value.size() - pos < length) {
            return false;
        }
        Message m;
        if (Decode(reinterpret_cast<const uint8_t*>(value.data() + pos), length,
                   Direction::ToClient, m) != DecodeError::Ok ||
            !std::holds_alternative<RoomList>(m)) {
            return false;
        }
        pos += length;
        for (auto& record : std::get<RoomList>(m).rooms) {
            if (!record.removed && !record.name.empty()) {
                rooms->push_back(RemoteRoom{std::move(record), visible, relay});
            }
        }
    }
    return true;
}

// One blocking connection to Redis with time limits on every call, used by the thread only.
struct ClusterDirectory::Redis {
    redisContext* context = nullptr;
    ~Redis() { Reset(); }
    void Reset() {
        if (context != nullptr) {
            redisFree(context);
            context = nullptr;
        }
    }
};

ClusterDirectory::ClusterDirectory(ClusterConfig config)
    : config_(std::move(config)),
      key_("hollowfen:" + config_.region + ":relay:" + config_.publicAddress),
      pattern_("hollowfen:" + config_.region + ":relay:*") {}

ClusterDirectory::~ClusterDirectory() {
    Stop(true);
}

void ClusterDirectory::Start() {
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Loop(); });
    }
}

// The flags are set under the mutex so that Loop cannot miss them between testing stop_ and going
// to sleep. The join comes after unlocking because Loop needs the mutex to finish; a refresh under
// way ends first.
void ClusterDirectory::Stop(bool removeEntry) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        removeEntry_ = removeEntry;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ClusterDirectory::Publish(std::vector<RemoteRoom> rooms) {
    std::lock_guard<std::mutex> lock(mutex_);
    published_ = std::move(rooms);
}

bool ClusterDirectory::TakeView(ClusterView* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!posted_) {
        return false;
    }
    *out = std::move(*posted_);
    // A moved-from optional still counts as filled, so it is emptied explicitly.
    posted_.reset();
    return true;
}

uint64_t ClusterDirectory::Refreshes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refreshes_;
}

// Compares with the last view: with rooms A and B before, and an altered B and a new C now,
// `changed` gets A, B and C. Locks mutex_ itself, so the caller must not hold it.
void ClusterDirectory::Post(ClusterView view) {
    for (const auto& [name, room] : view.rooms) {
        auto it = lastRooms_.find(name);
        if (it == lastRooms_.end() || !(it->second == room)) {
            view.changed.insert(name);
        }
    }
    for (const auto& [name, room] : lastRooms_) {
        if (view.rooms.count(name) == 0) {
            view.changed.insert(name);
        }
    }
    lastRooms_ = view.rooms;
    std::lock_guard<std::mutex> lock(mutex_);
    if (posted_) {
        // Not taken yet: what changed before still has to reach the lobby.
        view.changed.insert(posted_->changed.begin(), posted_->changed.end());
    }
    // A waiting view stays when nothing changed and the loads are equal; otherwise the newer one
    // replaces it, with the merged names.
    if (!view.changed.empty() || !posted_ || posted_->relayLoads != view.relayLoads) {
        posted_ = std::move(view);
    }
}

// The first failure of an outage is logged at once. The empty view is posted just on that first
// failure, and names every room of the last view as changed.
void ClusterDirectory::LogFailure(const std::string& what) {
    int64_t now = NowMs();
    if (lastFailureLogMs_ < 0 || now - lastFailureLogMs_ >= config_.failureLogIntervalMs) {
        lastFailureLogMs_ = now;
        spdlog::error(
            "relay: cluster directory {} unreachable: {} (serving this relay's rooms only; "
            "retrying)",
            config_.url, what);
    }
    if (!failing_) {
        failing_ = true;
        Post(ClusterView{});
    }
}

bool ClusterDirectory::Refresh(Redis& redis, const std::vector<RemoteRoom>& mine) {
    // Closing the connection discards any half-read reply, and the null context makes the next
    // refresh reconnect.
    auto fail = [&](const std::string& what) {
        LogFailure(what);
        redis.Reset();
        return false;
    };
    if (redis.context == nullptr) {
        std::string host;
        uint16_t port = 0;
        std::string error;
        if (!ParseRedisUrl(config_.url, &host, &port, &error)) {
            return fail(error);
        }
        redis.context = redisConnectWithTimeout(host.c_str(), port, ToTimeval(config_.ioTimeoutMs));
        // hiredis can report a connection error in a context that still has to be freed, which
        // Reset does through `fail`.
        if (redis.context == nullptr || redis.context->err != 0) {
            return fail(redis.context != nullptr ? redis.context->errstr : "cannot connect");
        }
        redisSetTimeout(redis.context, ToTimeval(config_.ioTimeoutMs));
    }
    std::string value = EncodeDirectoryEntry(mine.size(), mine);
    std::string ttl = std::to_string(config_.ttlMs);
    // `%b` takes a pointer and a length, since zero bytes in the entry would end a `%s`. PX in the
    // same command means the key is not stored without an expiry.
    auto* reply = static_cast<redisReply*>(redisCommand(redis.context, "SET %b %b PX %s",
                                                        key_.data(), key_.size(), value.data(),
                                                        value.size(), ttl.c_str()));
    if (reply == nullptr) {
        return fail(redis.context->errstr);
    }
    bool stored = reply->type == REDIS_REPLY_STATUS;
    std::string refusal = reply->type == REDIS_REPLY_ERROR ? reply->str : "unexpected reply";
    freeReplyObject(reply);
    if (!stored) {
        return fail(refusal);
    }
    // Every relay key of the region, then their values.
    std::vector<std::string> keys;
    std::string cursor = "0";
    // Cursor 0 both starts and ends a scan, hence the test at the bottom. A key may turn up twice,
    // which the maps below absorb.
    do {
        reply = static_cast<redisReply*>(redisCommand(redis.context, "SCAN %s MATCH %b COUNT 100",
                                                      cursor.c_str(), pattern_.data(),
                                                      pattern_.size()));
        if (reply == nullptr) {
            return fail(redis.context->errstr);
        }
        if (reply->type != REDIS_REPLY_ARRAY || reply->elements != 2 ||
            reply->element[0]->type != REDIS_REPLY_STRING ||
            reply->element[1]->type != REDIS_REPLY_ARRAY) {
            freeReplyObject(reply);
            return fail("unexpected reply to SCAN");
        }
        cursor.assign(reply->element[0]->str, reply->element[0]->len);
        const redisReply* found = reply->element[1];
        for (size_t i = 0; i < found->elements; ++i) {
            std::string key(found->element[i]->str, found->element[i]->len);
            if (key != key_) {
                keys.push_back(std::move(key));
            }
        }
        freeReplyObject(reply);
    } while (cursor != "0");

    ClusterView view;
    const size_t prefix = pattern_.size() - 1;
    for (const auto& key : keys) {
        reply =
            static_cast<redisReply*>(redisCommand(redis.context, "GET %b", key.data(), key.size()));
        if (reply == nullptr) {
            return fail(redis.context->errstr);
        }
        // A key can expire between SCAN and GET; its nil reply is skipped, leaving that relay out.
        if (reply->type == REDIS_REPLY_STRING) {
            std::string relay = key.substr(prefix);
            size_t load = 0;
            std::vector<RemoteRoom> rooms;
            if (DecodeDirectoryEntry(std::string(reply->str, reply->len), relay, &load, &rooms)) {
                view.relayLoads[relay] = load;
                for (auto& room : rooms) {
                    // Copied first because `room` is moved in the same call. When two relays list
                    // the same name, emplace keeps the first one read.
                    std::string name = room.record.name;
                    view.rooms.emplace(std::move(name), std::move(room));
                }
            } else {
                spdlog::warn("relay: ignored a malformed directory entry for {}", relay);
            }
        }
        freeReplyObject(reply);
    }
    if (failing_) {
        failing_ = false;
        lastFailureLogMs_ = -1;
        spdlog::info("relay: cluster directory {} reachable again", config_.url);
    }
    // A failure midway has returned by now, so a partly read view is not posted.
    Post(std::move(view));
    return true;
}

void ClusterDirectory::Loop() {
    Redis redis;
    spdlog::info("relay: joining the cluster of region '{}' at {} as {}", config_.region,
                 config_.url, config_.publicAddress);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        // Without a new Publish, mine_ is written again as it was, which renews the key's expiry.
        if (published_) {
            mine_ = std::move(*published_);
            published_.reset();
        }
        // Keeps Publish and TakeView from waiting on the network; Refresh also locks this
        // non-recursive mutex in Post.
        lock.unlock();
        Refresh(redis, mine_);
        lock.lock();
        ++refreshes_;
        // The pause starts after the refresh: a 40 ms pass with refreshMs at 500 repeats about
        // every 540 ms.
        wake_.wait_for(lock, std::chrono::milliseconds(config_.refreshMs),
                       [this] { return stop_; });
    }
    bool remove = removeEntry_;
    lock.unlock();
    // With no open connection, nothing is deleted and the key goes when its time to live ends.
    if (remove && redis.context != nullptr) {
        auto* reply = static_cast<redisReply*>(
            redisCommand(redis.context, "DEL %b", key_.data(), key_.size()));
        if (reply != nullptr) {
            freeReplyObject(reply);
        }
        spdlog::info("relay: left the cluster of region '{}'", config_.region);
    }
}

}  // namespace hf::relay
