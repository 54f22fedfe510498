/*
 * Samples are written as a 44-byte header followed by 16-bit values, built in memory by EncodeWav
 * and put on disk by WriteWav. ReadWav walks the chunks instead of relying on that fixed layout,
 * so it skips unknown chunks and takes several channels, keeping the first. The Put and Get
 * helpers work byte by byte, lowest first, so the host's byte order doesn't matter.
 */
#include "tools/soundgen/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace hf::soundgen {

namespace {
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutTag(std::vector<std::uint8_t>& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}
// There is no bounds check: the caller makes sure that four bytes exist from `at`.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
}  // namespace

std::vector<std::uint8_t> EncodeWav(const Signal& samples, int rate) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> b;
    b.reserve(44 + dataBytes);
    PutTag(b, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36, plus the data.
    Put32(b, 36 + dataBytes);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);  // PCM
    Put16(b, 1);  // mono
    Put32(b, static_cast<std::uint32_t>(rate));
    Put32(b, static_cast<std::uint32_t>(rate) * 2);
    Put16(b, 2);
    Put16(b, 16);
    PutTag(b, "data");
    Put32(b, dataBytes);
    for (float x : samples) {
        float c = std::clamp(x, -1.0f, 1.0f);
        // 0.5 becomes 16383.5 and rounds to 16384; -1 becomes -32767, so both signs share one
        // scale.
        auto v = static_cast<std::int16_t>(std::lround(c * 32767.0f));
        Put16(b, static_cast<std::uint16_t>(v));
    }
    return b;
}

void WriteWav(const std::filesystem::path& file, const Signal& samples, int rate) {
    std::vector<std::uint8_t> bytes = EncodeWav(samples, rate);
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    {
        // The block closes the stream before the rename; a throw inside it leaves an existing
        // `file` untouched.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + tmp.string());
    }
    std::filesystem::rename(tmp, file);
}

WavData ReadWav(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error(file.string() + ": not a WAV file");
    WavData w;
    std::size_t at = 12;
    // A tail shorter than a chunk's eight-byte header ends the walk without an error.
    while (at + 8 <= b.size()) {
        std::uint32_t size = Get32(b, at + 4);
        std::size_t body = at + 8;
        if (body + size > b.size())
            throw std::runtime_error(file.string() + ": truncated chunk");
        // The minimum of 16 keeps the reads up to body + 15 inside the chunk.
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
            if (Get16(b, body) != 1)
                throw std::runtime_error(file.string() + ": not PCM");
            w.channels = Get16(b, body + 2);
            w.rate = static_cast<int>(Get32(b, body + 4));
            w.bitsPerSample = Get16(b, body + 14);
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            // Both fields start at 0, so data ahead of its format chunk is refused here too, and
            // the division below never sees zero channels.
            if (w.bitsPerSample != 16 || w.channels < 1)
                throw std::runtime_error(file.string() + ": only 16-bit PCM is read");
            // Division drops an incomplete last frame: 10 bytes of stereo give 10 / 4 = 2 frames.
            std::size_t frames = size / (2u * static_cast<std::size_t>(w.channels));
            w.samples.resize(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                auto v = static_cast<std::int16_t>(
                    Get16(b, body + i * 2u * static_cast<std::size_t>(w.channels)));
                w.samples[i] = static_cast<float>(v) / 32767.0f;
            }
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte: a body at 20
        // with size 5 leads to 26.
        at = body + size + (size & 1u);
    }
    if (w.rate == 0)
        throw std::runtime_error(file.string() + ": no format chunk");
    return w;
}

}  // namespace hf::soundgen
