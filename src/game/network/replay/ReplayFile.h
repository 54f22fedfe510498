// The replay file: a recorded match as the service messages an onlooker of its room receives,
// each with the match time it arrived at. Layout (little-endian; see README.md of this folder):
//   "HFREPLAY"  u16 version  u16 room protocol version  u16 length + map id
//   u16 length + map hash
//   then records: f64 seconds since the room was joined, u32 length, one encoded message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "protocol/Limits.h"
#include "protocol/Messages.h"

namespace hf::network::replay {

inline constexpr char MAGIC[8] = {'H', 'F', 'R', 'E', 'P', 'L', 'A', 'Y'};
inline constexpr std::uint16_t FORMAT_VERSION = 1;
// File name extension of replays.
inline constexpr const char* EXTENSION = ".hfreplay";

struct ReplayHeader {
    std::string mapID;
    // The content hash of the map played; "" for a play test, whose map travels in the room.
    std::string mapHash;
};

struct ReplayRecord {
    double time = 0.0;  // seconds since the room was joined
    protocol::Message message;
};

// A replay read back.
struct Replay {
    ReplayHeader header;
    std::vector<ReplayRecord> records;
    // The file ends inside a record or a record is damaged: the records before it are kept.
    bool truncated = false;
    // Seconds of the last whole record (the end of the replay).
    double Duration() const { return records.empty() ? 0.0 : records.back().time; }
};

// Writes a replay record by record; every record reaches the file before Append returns, so a
// crash or a full disk loses at most the record being written.
class ReplayWriter {
public:
    ReplayWriter() = default;
    ~ReplayWriter();
    ReplayWriter(const ReplayWriter&) = delete;
    ReplayWriter& operator=(const ReplayWriter&) = delete;

    // Creates (or replaces) the file and writes the header. False, with the reason in `error`,
    // when it cannot be written.
    bool Open(const std::filesystem::path& file, const ReplayHeader& header, std::string* error);
    // Appends one message received at `time`. False when it is not open, the message cannot be
    // encoded or the write fails (the writer is then closed).
    bool Append(double time, const protocol::Message& message);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    std::size_t Records() const { return records_; }

private:
    bool Write(const void* data, std::size_t n);

    std::FILE* file_ = nullptr;
    std::size_t records_ = 0;
    std::vector<std::uint8_t> scratch_;
};

// The bytes of a whole replay (what ReplayWriter writes).
std::vector<std::uint8_t> EncodeReplay(const ReplayHeader& header,
                                       const std::vector<ReplayRecord>& records);

struct ReadResult {
    bool ok = false;
    // One line for the player when !ok (not a replay, another format version, unreadable).
    std::string error;
    Replay replay;
};

// Reads a replay from bytes; `name` names the file in the messages.
ReadResult ParseReplay(const std::vector<std::uint8_t>& bytes, const std::string& name);
// Reads a replay file.
ReadResult ReadReplay(const std::filesystem::path& file);

}  // namespace hf::network::replay
