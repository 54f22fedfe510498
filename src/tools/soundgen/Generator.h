// Writes the sound bank: one WAV per variation of every entry of the sound table and the
// catalogue bank.json that the game's AudioBank loads.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hf::soundgen {

// One written file.
struct GeneratedClip {
    std::string entry;
    std::string stem;
    std::filesystem::path file;
    float seconds = 0.0f;
    float peakDb = 0.0f;
    float rmsDb = 0.0f;
};

// The catalogue text (JSON) of the whole table.
std::string BankJson();

// Renders the entries named in `only` (every entry when empty; names ignoring case) into
// `folder` (created when missing), and writes bank.json there when every entry is written.
// Throws std::runtime_error for an unknown name or a file that cannot be written.
std::vector<GeneratedClip> Generate(const std::filesystem::path& folder,
                                    const std::vector<std::string>& only = {});

}  // namespace hf::soundgen
