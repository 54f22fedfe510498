/*
 * Holds the catalogue of sounds as data and turns one row of it into a finished signal. The small
 * builder functions fill in what a kind of sound has in common, and BuildTable lists the rows with
 * a recipe function for each. SoundTable builds that list once and shares it. RenderSound seeds a
 * generator from the entry name and variation, runs the recipe, then either closes the result into
 * a loop or trims its tail, and finally sets its level by category. Since no random state is
 * shared between calls, clips can be rendered in any order or singly with the same seeds.
 */
#include "tools/soundgen/SoundTable.h"

#include <algorithm>
#include <cmath>

#include "tools/soundgen/Recipes.h"

namespace hf::soundgen {

namespace {

using namespace recipes;

// Seconds of every ambience loop and of the crossfade that closes it.
constexpr float AMBIENT_LOOP = 10.0f;
// Four beats at 70 a minute last about 3.43 s. The length has to stay a whole number of beats, or
// the rhythm would stumble each time the loop restarts.
constexpr float HEARTBEAT_LOOP = 4.0f * 60.0f / 70.0f;

// Base of the other builders. It leaves is3D, group, loop and loopSeconds at the defaults of
// SoundDef, and the callers below override what differs. The recipe is a plain function pointer,
// so a lambda with captures cannot be passed.
SoundDef Effect(std::string entry, std::string list, Category c, int variations, float radius,
                float volume, std::string description, Signal (*fn)(Rng&, int)) {
    SoundDef d;
    d.entry = std::move(entry);
    d.list = std::move(list);
    d.category = c;
    d.variations = variations;
    d.radius = radius;
    d.volume = volume;
    d.description = std::move(description);
    d.render = fn;
    return d;
}

// The set of steps on one floor surface ("footstep-" + surface): four variations in the
// "footsteps" list, heard `radius` units away.
SoundDef Footstep(const std::string& surface, float radius, float volume, std::string description,
                  Signal (*fn)(Rng&, int)) {
    return Effect("footstep-" + surface, "footsteps", Category::Footstep, 4, radius, volume,
                  std::move(description), fn);
}

// A single clip at full volume, played without a position; the radius is therefore 0.
SoundDef Interface(std::string entry, std::string description, Signal (*fn)(Rng&, int)) {
    SoundDef d = Effect(std::move(entry), "interface", Category::Interface, 1, 0.0f, 1.0f,
                        std::move(description), fn);
    d.is3D = false;
    d.group = "UI";
    return d;
}

// Always one variation at volume 1. The seconds given here are the length of the finished loop;
// RenderSound asks for extra material beyond it for the crossfade. Positioning stays at the
// default, which Ambience then turns off.
SoundDef Loop(std::string entry, std::string list, Category c, float seconds, float radius,
              std::string description, Signal (*fn)(Rng&, int)) {
    SoundDef d =
        Effect(std::move(entry), std::move(list), c, 1, radius, 1.0f, std::move(description), fn);
    d.loop = true;
    d.loopSeconds = seconds;
    return d;
}

// Goes through Loop, so every ambience shares one length and differs only in name, description and
// recipe.
SoundDef Ambience(std::string entry, std::string description, Signal (*fn)(Rng&, int)) {
    SoundDef d = Loop(std::move(entry), "ambient", Category::Ambience, AMBIENT_LOOP, 0.0f,
                      std::move(description), fn);
    d.is3D = false;
    d.group = "Ambient";
    return d;
}

// Row order decides the order of bank.json and of the generated clips, but not how anything
// sounds. The entry name does both jobs of naming the file and seeding the noise, so renaming a
// row changes its random details too. Names must be unique, since two rows with the same name
// would write to the same WAV files.
std::vector<SoundDef> BuildTable() {
    std::vector<SoundDef> t = {
        // footsteps: one set per floor surface
        Footstep("wood", 6.0f, 1.0f,
                 "floorboards: low thump, knocked wooden modes, heel and toe, a board's creak",
                 FootstepWood),
        Footstep("tile", 6.0f, 0.9f,
                 "ceramic tiles: hard bright click, ringing modes, a tiled room's reverb",
                 FootstepTile),
        Footstep("carpet", 3.0f, 1.0f, "carpet: muffled low-passed noise and a soft thump",
                 FootstepCarpet),
        Footstep("concrete", 6.0f, 1.0f,
                 "concrete and stone: thump, band-passed scuff and grit, hard room",
                 FootstepConcrete),
        Footstep("dirt", 4.0f, 1.0f, "earth: dull thump and a crunch of grains", FootstepDirt),
        Footstep("metal", 8.0f, 0.8f, "metal plate: thump and inharmonic clank partials",
                 FootstepMetal),
        Effect("enemy-footstep", "enemy", Category::Footstep, 3, 10.0f, 1.0f,
               "the monster's tread: deep falling thud, wet squelch, the house answering",
               EnemyFootstep),
        // doors
        Effect("door-open", "doors", Category::Foley, 3, 8.0f, 1.0f,
               "latch click and a hinge creak (stick-slip friction through a wooden body)",
               DoorOpen),
        Effect("door-close", "doors", Category::Foley, 3, 8.0f, 1.0f,
               "short creak, wooden slam with thump and latch", DoorClose),
        Effect("door-locked-key", "doors", Category::Foley, 2, 0.0f, 1.0f,
               "the handle rattled three times against the bolt", DoorLockedKey),
        Effect("door-lock", "doors", Category::Foley, 1, 0.0f, 1.0f,
               "key scrape, turn and the bolt shooting home", DoorLock),
        Effect("door-unlock", "doors", Category::Foley, 1, 0.0f, 1.0f,
               "key scrape and the bolt drawn back", DoorUnlock),
        Effect("door-bash", "doors", Category::Impact, 3, 12.0f, 1.0f,
               "a body against the door: low thud, wood crack, frame rattle, saturated", DoorBash),
        Effect("door-destroy", "doors", Category::Impact, 2, 14.0f, 1.0f,
               "the door gives way: boom, scattered splinters, boards landing, big room",
               DoorDestroy),
        Effect("exit-open", "doors", Category::Foley, 1, 20.0f, 1.0f,
               "heavy bolts, a great door groaning open, the night air rushing in", ExitOpen),
        // props and items
        Loop("generator-repair", "props", Category::Foley, 4.0f, 10.0f,
             "a struggling motor under the wrench: low saw hum, ratchet clicks, metal tinks "
             "(loop)",
             GeneratorRepair),
        Effect("generator-complete", "props", Category::Foley, 1, 14.0f, 1.0f,
               "the engine catches and spins up, mains buzz comes on", GeneratorComplete),
        Effect("key-pickup", "props", Category::Foley, 1, 3.0f, 1.0f,
               "cloth and keys jingling on a ring", KeyPickup),
        Effect("item-pickup", "props", Category::Foley, 2, 3.0f, 1.0f,
               "cloth rustle and a hand closing", ItemPickup),
        Effect("medkit-use", "props", Category::Foley, 1, 3.0f, 1.0f,
               "a zip pulled open, a wrapper torn, a bandage pulled tight", MedkitUse),
        Effect("vent", "props", Category::Foley, 2, 8.0f, 1.0f,
               "grate clank and a body dragging through a hollow duct", Vent),
        Effect("vault", "player", Category::Foley, 2, 8.0f, 1.0f,
               "a whoosh over the sill and a landing", Vault),
        Effect("hide-in", "player", Category::Foley, 1, 4.0f, 1.0f,
               "a cupboard door creaks, cloth, the door pulled shut", HideIn),
        Effect("hide-out", "player", Category::Foley, 1, 4.0f, 1.0f,
               "the door pushed open with a creak", HideOut),
        Effect("note-read", "props", Category::Foley, 1, 0.0f, 0.8f, "old paper crackling open",
               NoteRead),
        Effect("switch-toggle", "props", Category::Foley, 1, 6.0f, 1.0f, "a heavy lever clunk",
               SwitchToggle),
        // bodies
        Effect("impact", "player", Category::Impact, 3, 6.0f, 1.0f,
               "a blow landing: thump, burst of low noise, wet tear, saturated", Impact),
        Effect("death", "player", Category::Sting, 1, 10.0f, 1.0f,
               "a body falls; a low cluster slides down into the dark, a last heartbeat", Death),
        Effect("enemy_spawn", "enemy", Category::Sting, 1, 0.0f, 1.0f,
               "a rising dissonant swell breaking into a snarl", EnemySpawn),
        Effect("enemy-breath", "enemy", Category::Creature, 3, 6.0f, 1.0f,
               "a rasping inhale and a growling exhale", EnemyBreath),
        Effect("enemy-scream", "enemy", Category::Creature, 2, 16.0f, 1.0f,
               "a rising shriek through vocal formants, saturated, big reverb", EnemyScream),
        Effect("attack", "enemy", Category::Creature, 3, 0.0f, 1.0f, "a snarl and a heavy swipe",
               EnemyAttack),
        Loop("heartbeat", "player", Category::Creature, HEARTBEAT_LOOP, 0.0f,
             "lub-dub at 70 beats a minute, four beats (loop)", Heartbeat),
        // interface and flashlight
        Interface("button-click", "a dull wooden tick with a breath of room", ButtonClick),
        Interface("button-hover", "a soft muffled brush", ButtonHover),
        Interface("flashlight-toggle", "a stiff plastic switch pressed and released",
                  FlashlightToggle),
        // ambiences by scene, floor and zone
        Ambience("ambient-mainmenu",
                 "the menu: a low detuned drone, wind, a slow distant heartbeat, far metal",
                 AmbientMainMenu),
        Ambience("ambient-game",
                 "any floor without its own: room tone, low drone, creaks, distant metal",
                 AmbientGame),
        Ambience("ambient-editor", "the editor: a soft airy drone and a little wind",
                 AmbientEditor),
        Ambience("house_ground",
                 "ground floor: room tone, wind at the windows, the floor above settling",
                 AmbientGround),
        Ambience("house_upstairs", "upper floor: stronger wind, rain on the roof, groaning beams",
                 AmbientUpstairs),
        Ambience("house_basement", "basement: a deep drone, dripping water, pipes knocking",
                 AmbientBasement),
        Ambience("storage_hum",
                 "a storage room: mains hum, a failing tube's buzz, a machine behind the wall",
                 AmbientStorage),
    };
    return t;
}

// Folds the name into 64 bits, one byte at a time; the multiplication wraps, which is well defined
// for unsigned types. std::hash would not do here because its result may differ between standard
// libraries, and the clips with it. Changing either constant changes the seed of every sound.
std::uint64_t Fnv1a(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    // Reading bytes as unsigned char keeps the result the same whether plain char is signed or
    // not.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

// Level in dB handed to Normalize, so loudness is balanced between kinds of sound and not by each
// recipe. An impact at -17 sits 9 dB above an interface click at -26, about 2.8 times the
// amplitude.
float TargetRmsDb(Category c) {
    switch (c) {
        case Category::Footstep:
            return -24.0f;
        case Category::Foley:
            return -22.0f;
        case Category::Impact:
            return -17.0f;
        case Category::Creature:
            return -18.0f;
        case Category::Interface:
            return -26.0f;
        case Category::Ambience:
            return -24.0f;
        case Category::Sting:
            return -19.0f;
    }
    // Reached only by a value outside the enumerators. With no default label in the switch,
    // compilers can warn when a new category lacks a case.
    return -20.0f;
}

// The table is built on the first call, and that initialisation is thread-safe. Every call returns
// the same vector, so begin() and end() taken from separate calls form a valid range.
const std::vector<SoundDef>& SoundTable() {
    static const std::vector<SoundDef> table = BuildTable();
    return table;
}

// v counts from 0 but names count from 1: door-open has three variations, so v = 0 gives
// door-open-1. A sound with one variation keeps its bare name, so raising its count from 1 to 2
// also renames its first clip.
std::string ClipStem(const SoundDef& def, int v) {
    return def.variations > 1 ? def.entry + "-" + std::to_string(v + 1) : def.entry;
}

// Using v + 1 keeps the first variation from multiplying by zero, which would leave the bare name
// hash as its seed. The multiplier is odd, so different variations of a sound get different seeds.
Signal RenderSound(const SoundDef& def, int v) {
    Rng rng(Fnv1a(def.entry) ^ (static_cast<std::uint64_t>(v + 1) * 0x9E3779B97F4A7C15ull));
    Signal s = def.render(rng, v);
    // A constant offset would count towards every window's level below and could hide the point
    // where the tail dies away.
    RemoveDc(s);
    if (def.loop) {
        // A quarter of the loop, capped at 2 s: a 10 s ambience gets 2 s, the 4 s generator-repair
        // gets 1 s.
        float crossfade = std::min(2.0f, def.loopSeconds * 0.25f);
        // A recipe that returns too little is padded with silence, so a 10 s loop has at least 12
        // s to work with; longer material is left alone here.
        if (s.size() < Samples(def.loopSeconds + crossfade))
            s.resize(Samples(def.loopSeconds + crossfade), 0.0f);
        s = MakeLoop(s, def.loopSeconds, crossfade);
        // Blending the two ends can shift the mean again.
        RemoveDc(s);
    } else {
        // trim the tail once it has fallen 45 dB below the loudest 10 ms
        const std::size_t w = Samples(0.01f);
        // RMS of consecutive 10 ms windows.
        std::vector<float> windows;
        for (std::size_t i = 0; i < s.size(); i += w) {
            double sum = 0.0;
            // The last window may be short. It is divided by its own length, so it is not judged
            // quieter than it is, and n is at least 1 because i is below the size.
            std::size_t n = std::min(w, s.size() - i);
            for (std::size_t j = 0; j < n; ++j)
                sum += static_cast<double>(s[i + j]) * s[i + j];
            windows.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(n))));
        }
        float loudest = *std::max_element(windows.begin(), windows.end());
        // Counts the windows to keep, scanning from the end so that quiet gaps inside the sound
        // survive. With a loudest window of 0.2 the limit is 0.00112. At least one window stays,
        // and a wholly silent signal is not shortened because 0 < 0 is false.
        std::size_t last = windows.size();
        while (last > 1 && windows[last - 1] < loudest * 0.0056f)
            --last;
        // Keeps 30 ms past the last loud window, the same length as the closing fade, so the fade
        // falls on the quiet remainder. If 60 windows are kept, the clip ends at 630 ms. The
        // minimum stops resize from lengthening the signal.
        s.resize(std::min(s.size(), last * w + Samples(0.03f)));
        // Only one-shot sounds are faded; in a loop this would leave an audible dip at the seam.
        FadeEdges(s, 0.001f, 0.03f);
    }
    // Comes last because the crossfade, the trim and the fades all change the level.
    Normalize(s, TargetRmsDb(def.category), PEAK_DB);
    return s;
}

}  // namespace hf::soundgen
