/*
 * Writes and reads replay files: a header, then timed records that each hold one encoded message.
 * The Put helpers and Cursor mirror each other byte for byte, so a change to the layout has to be
 * made in both. ReplayWriter streams records to disk one at a time after Open, while EncodeReplay
 * builds the same layout in memory. ReadReplay loads a file and hands it to ParseReplay, which
 * rejects a bad header outright but keeps the good records in front of a damaged one.
 */
#include "game/network/replay/ReplayFile.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

namespace hf::network::replay {

namespace {

// Has to equal the bytes PutRecord writes in front of the payload, since ParseReplay uses it to
// spot a cut record.
constexpr std::size_t RECORD_HEAD = 8 + 4;  // time, length

// Low byte first, whatever the machine's own order: 0x1234 becomes 34 12.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void PutF64(std::vector<std::uint8_t>& out, double d) {
    std::uint64_t v = 0;
    // Copies the bit pattern rather than converting the number, so the exact time survives: 1.0 is
    // 0x3FF0000000000000 and is stored as six 00 bytes, then F0 3F.
    std::memcpy(&v, &d, sizeof v);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void PutText(std::vector<std::uint8_t>& out, const std::string& s) {
    // The length field holds 16 bits, so a longer text is cut to its first 65535 bytes to keep
    // length and content in step.
    const std::size_t n = std::min<std::size_t>(s.size(), 0xFFFF);
    PutU16(out, static_cast<std::uint16_t>(n));
    out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

// Both versions stand before the texts, so a reader can refuse another format before it interprets
// anything that may differ. With empty texts the header is 8 + 2 + 2 + 2 + 2 = 16 bytes.
std::vector<std::uint8_t> HeaderBytes(const ReplayHeader& header) {
    std::vector<std::uint8_t> out(std::begin(MAGIC), std::end(MAGIC));
    PutU16(out, FORMAT_VERSION);
    PutU16(out, protocol::PROTOCOL_VERSION);
    PutText(out, header.mapID);
    PutText(out, header.mapHash);
    return out;
}

void PutRecord(std::vector<std::uint8_t>& out, double time,
               const std::vector<std::uint8_t>& payload) {
    PutF64(out, time);
    PutU32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
}

// Reads little-endian values from a byte range; every read is bounds-checked.
class Cursor {
public:
    explicit Cursor(const std::vector<std::uint8_t>& b) : b_(b) {}
    // Cannot wrap below zero as long as at_ stays within the buffer, which the reads ensure by
    // checking before they move.
    std::size_t Left() const { return b_.size() - at_; }
    std::size_t At() const { return at_; }
    bool U16(std::uint16_t& v) {
        if (Left() < 2)
            return false;
        v = static_cast<std::uint16_t>(b_[at_] | (b_[at_ + 1] << 8));
        at_ += 2;
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (Left() < 4)
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(b_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
        at_ += 4;
        return true;
    }
    bool F64(double& d) {
        if (Left() < 8)
            return false;
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<std::uint64_t>(b_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
        std::memcpy(&d, &v, sizeof d);
        at_ += 8;
        return true;
    }
    // When the text is cut short the cursor has already passed the length field, so a caller must
    // give up after false rather than retry.
    bool Text(std::string& s) {
        std::uint16_t n = 0;
        if (!U16(n) || Left() < n)
            return false;
        s.assign(reinterpret_cast<const char*>(b_.data() + at_), n);
        at_ += n;
        return true;
    }
    const std::uint8_t* Here() const { return b_.data() + at_; }
    // Unchecked, unlike the reads: the caller must first make sure that n bytes are left.
    void Skip(std::size_t n) { at_ += n; }

private:
    const std::vector<std::uint8_t>& b_;
    std::size_t at_ = 0;
};

}  // namespace

ReplayWriter::~ReplayWriter() {
    Close();
}

bool ReplayWriter::Open(const std::filesystem::path& file, const ReplayHeader& header,
                        std::string* error) {
    // An earlier recording is closed first, otherwise its handle would be lost when file_ is
    // overwritten.
    Close();
    std::error_code ec;
    // A failure to create the folders is not reported here; it shows up as the fopen failure
    // below.
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    file_ = std::fopen(file.string().c_str(), "wb");
    if (file_ == nullptr) {
        if (error)
            *error = fmt::format("Cannot write the replay file '{}': {}", file.string(),
                                 std::strerror(errno));
        return false;
    }
    const std::vector<std::uint8_t> head = HeaderBytes(header);
    if (!Write(head.data(), head.size())) {
        if (error)
            *error = fmt::format("Cannot write the replay file '{}'", file.string());
        return false;
    }
    return true;
}

bool ReplayWriter::Write(const void* data, std::size_t n) {
    if (file_ == nullptr)
        return false;
    // Closing on failure keeps later records from being appended behind a half-written one, where
    // a reader could no longer find their start.
    if (std::fwrite(data, 1, n, file_) != n || std::fflush(file_) != 0) {
        Close();
        return false;
    }
    return true;
}

bool ReplayWriter::Append(double time, const protocol::Message& message) {
    // A time that is not finite is refused because ParseReplay would treat it as damage and stop
    // there.
    if (file_ == nullptr || !std::isfinite(time))
        return false;
    std::vector<std::uint8_t> payload;
    // This failure leaves the writer open and the file untouched, so callers tell it from a write
    // failure with IsOpen().
    if (!protocol::Encode(message, payload))
        return false;
    // Head and payload go out in one write. The buffer is a member so that its capacity is reused
    // from record to record.
    scratch_.clear();
    PutRecord(scratch_, time, payload);
    if (!Write(scratch_.data(), scratch_.size()))
        return false;
    ++records_;
    return true;
}

void ReplayWriter::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

std::vector<std::uint8_t> EncodeReplay(const ReplayHeader& header,
                                       const std::vector<ReplayRecord>& records) {
    std::vector<std::uint8_t> out = HeaderBytes(header);
    std::vector<std::uint8_t> payload;
    for (const ReplayRecord& r : records) {
        // A message that cannot be encoded is left out, so the result may hold fewer records than
        // were given.
        if (protocol::Encode(r.message, payload))
            PutRecord(out, r.time, payload);
    }
    return out;
}

ReadResult ParseReplay(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    ReadResult result;
    Cursor in(bytes);
    // The size test comes first so that memcmp never reads past a short buffer.
    if (bytes.size() < sizeof MAGIC || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) {
        result.error = fmt::format("'{}' is not a Hollowfen replay", name);
        return result;
    }
    in.Skip(sizeof MAGIC);
    std::uint16_t version = 0;
    if (!in.U16(version)) {
        result.error = fmt::format("The replay '{}' ends inside its header", name);
        return result;
    }
    if (version != FORMAT_VERSION) {
        result.error =
            fmt::format("The replay '{}' has format version {}; this game plays version {}", name,
                        version, FORMAT_VERSION);
        return result;
    }
    std::uint16_t messages = 0;
    if (!in.U16(messages)) {
        result.error = fmt::format("The replay '{}' ends inside its header", name);
        return result;
    }
    if (messages != protocol::PROTOCOL_VERSION) {
        result.error =
            fmt::format("The replay '{}' was recorded with room protocol {}; this game speaks {}",
                        name, messages, protocol::PROTOCOL_VERSION);
        return result;
    }
    Replay& r = result.replay;
    if (!in.Text(r.header.mapID) || !in.Text(r.header.mapHash)) {
        result.error = fmt::format("The replay '{}' ends inside its header", name);
        return result;
    }
    // Starting at zero makes a negative first time count as damage.
    double last = 0.0;
    while (in.Left() > 0) {
        double time = 0.0;
        std::uint32_t length = 0;
        // With 20 bytes left, the head takes 12 and leaves 8, so a length of 9 marks the replay
        // truncated while a length of 8 is read.
        if (in.Left() < RECORD_HEAD || !in.F64(time) || !in.U32(length) || in.Left() < length) {
            r.truncated = true;
            break;
        }
        protocol::Message m;
        // Equal times are allowed, as several messages may arrive together: 1.0 then 1.0 passes,
        // 1.0 then 0.9 ends the reading.
        const bool sane = std::isfinite(time) && time >= last;
        if (!sane || protocol::Decode(in.Here(), length, protocol::Direction::ToClient, m) !=
                         protocol::DecodeError::Ok) {
            r.truncated = true;  // damaged from here on: nothing after it can be trusted
            break;
        }
        // Moves by the stored length, so the next record starts where the writer put it.
        in.Skip(length);
        last = time;
        r.records.push_back({time, std::move(m)});
    }
    // A truncated replay, or one without records, still counts as read; callers look at
    // `truncated` for damage.
    result.ok = true;
    return result;
}

ReadResult ReadReplay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ReadResult r;
        r.error = fmt::format("Cannot open the replay file '{}'", file.string());
        return r;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    return ParseReplay(bytes, file.string());
}

}  // namespace hf::network::replay
