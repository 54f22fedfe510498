// Records the matches a client plays: from the room's RoomJoined to its RoomLeft, every service
// message the client applies and every state it streams, stamped with the recorder's clock.
// Offline rooms ("Play alone", headless runs) record the same way as relayed ones.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "game/network/replay/ReplayFile.h"

namespace hf::net {
class NetClient;
}

namespace hf::network::replay {

class ReplayRecorder {
public:
    // Where the matches go: every match replaces `file` when it is set, else each match gets a
    // new dated file in `folder`.
    struct Target {
        std::filesystem::path file;
        std::filesystem::path folder;
    };

    // Taps `client` (not owned; it must outlive the recorder) until destroyed. `clock` gives
    // seconds (the application's unscaled time in the game).
    ReplayRecorder(net::NetClient& client, Target target, std::function<double()> clock);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // Asked as each room is joined: record this match? (empty: always).
    std::function<bool()> shouldRecord;

    bool Recording() const { return writer_.IsOpen(); }
    // The file of the current or last match ("" before the first).
    const std::filesystem::path& LastFile() const { return lastFile_; }
    // Why the last match could not be recorded ("" when it could).
    const std::string& Error() const { return error_; }

    // "hollowfen-2026-12-25_14-03-09.hfreplay" for the local time `when`, with "-2", "-3"...
    // appended when `folder` already has that file.
    static std::filesystem::path DatedFile(const std::filesystem::path& folder, std::time_t when);

private:
    void OnMessage(const protocol::Message& m);
    void Begin(const protocol::Message& joined);

    net::NetClient& client_;
    Target target_;
    std::function<double()> clock_;
    ReplayWriter writer_;
    double start_ = 0.0;
    std::filesystem::path lastFile_;
    std::string error_;
};

}  // namespace hf::network::replay
