// 16-bit PCM mono WAV files: writing the generator's output and reading it back (tests).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/soundgen/Dsp.h"

namespace hf::soundgen {

// The bytes of a 16-bit mono WAV of `samples` (clamped to -1..1, rounded) at `rate` Hz.
std::vector<std::uint8_t> EncodeWav(const Signal& samples, int rate = SAMPLE_RATE);
// Writes EncodeWav to `file` (through a temporary file renamed over it). Throws
// std::runtime_error when the file cannot be written.
void WriteWav(const std::filesystem::path& file, const Signal& samples, int rate = SAMPLE_RATE);

struct WavData {
    int rate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    // Samples of the first channel as -1..1.
    Signal samples;
};
// Reads a PCM WAV file. Throws std::runtime_error when it is not one.
WavData ReadWav(const std::filesystem::path& file);

}  // namespace hf::soundgen
