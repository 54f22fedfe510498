// The game's sound bank as a table: every catalogue entry, how many variations it has, how
// loud it is meant to be and the recipe that synthesises it. The generator writes one WAV per
// variation and the catalogue (bank.json) from this one table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/soundgen/Dsp.h"

namespace hf::soundgen {

// Loudness class of a sound; each has its own target level.
enum class Category { Footstep, Foley, Impact, Creature, Interface, Ambience, Sting };

// Target RMS (dBFS, over the sounding part) of a category.
float TargetRmsDb(Category c);
// Every sound is finished with its peak at or below this level (dBFS).
inline constexpr float PEAK_DB = -1.0f;

struct SoundDef {
    // Catalogue name (what the game plays).
    std::string entry;
    // Catalogue list ("ambient" holds the ambiences).
    std::string list;
    // What it is made of, for the catalogue and the report.
    std::string description;
    Category category = Category::Foley;
    int variations = 1;
    // Loops: rendered longer and crossfaded into a seamless loop of loopSeconds.
    bool loop = false;
    float loopSeconds = 0.0f;
    // Catalogue data: hearing radius (world units), volume 0..1, 3D by default, mixer group.
    float radius = 0.0f;
    float volume = 1.0f;
    bool is3D = true;
    std::string group = "SFX";
    // Renders variation v (0-based) with a generator seeded for this sound and variation.
    std::function<Signal(Rng& rng, int v)> render;
};

// The whole bank in catalogue order.
const std::vector<SoundDef>& SoundTable();

// File stem of variation v of an entry: the entry's name, with "-<v+1>" when it has more than
// one variation.
std::string ClipStem(const SoundDef& def, int v);

// The finished samples of one variation: rendered, DC removed, looped or edge-faded, and
// normalised to its category. Deterministic: the seed comes from the entry name and v.
Signal RenderSound(const SoundDef& def, int v);

}  // namespace hf::soundgen
