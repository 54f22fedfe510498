#pragma once

// The room directory that the relays of one region share in Redis. Each relay keeps one key,
// "hollowfen:<region>:relay:<public address>", holding its load and its rooms, and writes it
// again every refresh with a time to live of a few refreshes: a relay that dies drops out when
// its key expires, one that stops deletes it.
//
// All Redis I/O runs on a thread of its own, so a slow or missing Redis never holds up the
// relay's service loop: the loop hands over its rooms (Publish) and picks up what the other
// relays hold (TakeView), both without waiting on the network.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/relay/RoomService.h"

namespace hf::relay {

struct ClusterConfig {
    std::string url;            // redis://HOST[:PORT]
    std::string region;         // relays share a directory per region
    std::string publicAddress;  // "host:port" clients of other relays are sent to
    uint32_t refreshMs = 500;   // how often the key is written and the directory read
    uint32_t ttlMs = 3000;      // how long a key outlives its last refresh
    uint32_t ioTimeoutMs = 500;
    uint32_t failureLogIntervalMs = 60000;  // a failing Redis is logged this often at most
};

// Parses redis://HOST[:PORT] (the port defaults to 6379). False with a reason when malformed.
bool ParseRedisUrl(const std::string& url, std::string* host, uint16_t* port, std::string* error);

// The value of a relay's key: its load and its rooms. Decode returns false on anything
// malformed, leaving `rooms` with what was read before.
std::string EncodeDirectoryEntry(size_t load, const std::vector<RemoteRoom>& rooms);
bool DecodeDirectoryEntry(const std::string& value, const std::string& relay, size_t* load,
                          std::vector<RemoteRoom>* rooms);

class ClusterDirectory {
public:
    explicit ClusterDirectory(ClusterConfig config);
    ~ClusterDirectory();

    ClusterDirectory(const ClusterDirectory&) = delete;
    ClusterDirectory& operator=(const ClusterDirectory&) = delete;

    void Start();
    // Stops the thread; with `removeEntry` it first deletes this relay's key (a clean stop),
    // without it leaves the key to expire (as a crash would).
    void Stop(bool removeEntry);

    // This relay's rooms, written at the next refresh (only the latest call counts).
    void Publish(std::vector<RemoteRoom> rooms);
    // What the other relays hold, when something new was read since the last call. While
    // Redis cannot be reached the view is empty: the relay serves its own rooms only.
    bool TakeView(ClusterView* out);

    // Round trips to Redis and their total time since the start, for benchmarks.
    uint64_t Refreshes() const;

private:
    struct Redis;
    void Loop();
    bool Refresh(Redis& redis, const std::vector<RemoteRoom>& mine);
    void Post(ClusterView view);
    void LogFailure(const std::string& what);

    ClusterConfig config_;
    std::string key_;
    std::string pattern_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool removeEntry_ = true;
    std::optional<std::vector<RemoteRoom>> published_;  // handed over, not written yet
    std::vector<RemoteRoom> mine_;                      // last written (thread only)
    std::optional<ClusterView> posted_;                 // read, not taken yet
    std::map<std::string, RemoteRoom> lastRooms_;       // last view posted (thread only)
    int64_t lastFailureLogMs_ = -1;                     // thread only
    bool failing_ = false;                              // thread only
    uint64_t refreshes_ = 0;
};

}  // namespace hf::relay
