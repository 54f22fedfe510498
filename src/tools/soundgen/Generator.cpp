/*
 * Turns the sound table into files on disk. Generate checks the requested names, then renders each
 * selected variation, measures it, writes it as a WAV and returns one record per file in table
 * order. BankJson reads the same table without rendering anything and groups its entries by list.
 * Both take clip names from ClipStem, which keeps the catalogue and the WAV files in step.
 */
#include "tools/soundgen/Generator.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tools/soundgen/SoundTable.h"
#include "tools/soundgen/Wav.h"

namespace hf::soundgen {

namespace {
// The size test comes first because this std::equal takes no end for b and would read past a
// shorter one. The casts are needed since std::tolower is undefined for negative char values.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
// Catalogue numbers with two decimals (0.9, not 0.8999999761581421).
double Tidy(float v) {
    // Widening before the rounding matters: a float result would bring the long tail back in the
    // JSON.
    return std::round(static_cast<double>(v) * 100.0) / 100.0;
}
// Zero gain would give minus infinity, so it reports -120 dB; a gain of 0.5 gives about -6 dB.
float Db(float gain) {
    return gain > 0.0f ? 20.0f * std::log10(gain) : -120.0f;
}
}  // namespace

std::string BankJson() {
    nlohmann::ordered_json lists = nlohmann::ordered_json::array();
    for (const SoundDef& d : SoundTable()) {
        // Lists come out in the order the table first mentions them.
        auto it = std::find_if(lists.begin(), lists.end(),
                               [&](const auto& l) { return l["listName"] == d.list; });
        if (it == lists.end()) {
            lists.push_back({{"listName", d.list}, {"entries", nlohmann::ordered_json::array()}});
            // push_back may move the array's storage, so the iterator is taken afresh.
            it = lists.end() - 1;
        }
        nlohmann::ordered_json clips = nlohmann::ordered_json::array();
        for (int v = 0; v < d.variations; ++v)
            clips.push_back(ClipStem(d, v));
        (*it)["entries"].push_back({{"clipName", d.entry},
                                    {"clipAudioRadius", Tidy(d.radius)},
                                    {"volume", Tidy(d.volume)},
                                    {"is3D", d.is3D},
                                    {"loop", d.loop},
                                    {"mixerGroup", d.group},
                                    {"description", d.description},
                                    {"audioClips", clips}});
    }
    nlohmann::ordered_json bank = {
        {"comment",
         "Sound catalogue written by hollowfen-soundgen with the clips beside it; edit "
         "src/tools/soundgen/SoundTable.cpp and regenerate (cmake --build <dir> --target "
         "soundbank) instead of this file."},
        {"audioEntryList", lists}};
    return bank.dump(2) + "\n";
}

std::vector<GeneratedClip> Generate(const std::filesystem::path& folder,
                                    const std::vector<std::string>& only) {
    // Every name is checked before the folder is touched, so a misspelt one leaves no partial
    // output.
    for (const std::string& name : only) {
        bool known = std::any_of(SoundTable().begin(), SoundTable().end(),
                                 [&](const SoundDef& d) { return SameName(d.entry, name); });
        if (!known)
            throw std::runtime_error("no sound called '" + name + "' in the table");
    }
    std::filesystem::create_directories(folder);
    std::vector<GeneratedClip> out;
    // Walking the table instead of `only` means a name given twice is still rendered once.
    for (const SoundDef& d : SoundTable()) {
        if (!only.empty() && std::none_of(only.begin(), only.end(), [&](const std::string& n) {
                return SameName(d.entry, n);
            }))
            continue;
        for (int v = 0; v < d.variations; ++v) {
            Signal s = RenderSound(d, v);
            GeneratedClip c;
            c.entry = d.entry;
            c.stem = ClipStem(d, v);
            c.file = folder / (c.stem + ".wav");
            c.seconds = static_cast<float>(s.size()) / static_cast<float>(SAMPLE_RATE);
            c.peakDb = Db(Peak(s));
            c.rmsDb = Db(ActiveRms(s));
            WriteWav(c.file, s);
            out.push_back(std::move(c));
        }
    }
    // The catalogue names the clips of the whole table, so a partial run leaves bank.json as it
    // was.
    if (only.empty()) {
        // The text goes to a temporary name and is renamed once the stream has closed, so an error
        // thrown below leaves the previous bank.json in place.
        std::filesystem::path tmp = folder / "bank.json.tmp";
        {
            std::ofstream f(tmp, std::ios::trunc);
            f << BankJson();
            if (!f)
                throw std::runtime_error("cannot write " + tmp.string());
        }
        std::filesystem::rename(tmp, folder / "bank.json");
    }
    return out;
}

}  // namespace hf::soundgen
