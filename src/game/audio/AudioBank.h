// The sound catalogue: entries of named sounds (each a set of clips to pick from at random)
// grouped in lists, loaded from a data asset (assets/audio/bank.json). Names are matched
// ignoring letter case. The list called "ambient" holds the ambiences.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hf {
class AudioClip;
class AudioSystem;
}  // namespace hf

namespace hf::audio {

// One named sound of the catalogue.
class AudioEntry {
public:
    // The name by which maps, zones and code ask for the sound.
    std::string clipName;
    // Hearing radius of the sound in world units; above HEARING_THRESHOLD the monster can hear
    // it (when it is played with a hearing radius).
    float clipAudioRadius = 0.0f;
    // Playing volume 0..1.
    float volume = 1.0f;
    // Played in the world (attenuated, panned) by default; false for interface sounds.
    bool is3D = true;
    // The clips are made to loop (ambiences, a generator's repair noise).
    bool loop = false;
    // Name of the mixer group it plays into (matched ignoring case; the effects group when
    // the mixer has no such group).
    std::string mixerGroup = "SFX";
    // Names (file stems) of the clips, in catalogue order.
    std::vector<std::string> clipNames;
    // The clips, index for index with clipNames once resolved; null where a clip is missing.
    std::vector<std::shared_ptr<AudioClip>> audioClips;

    // A clip chosen uniformly at random among the clips that exist, or null when there is
    // none (an entry without clips plays nothing).
    std::shared_ptr<AudioClip> GetClip() const;
    // The clip named n (ignoring case) among this entry's clips, or null.
    std::shared_ptr<AudioClip> FindClip(std::string_view n) const;
};

// A named list of entries.
class AudioEntryList {
public:
    std::string listName;
    std::vector<AudioEntry> entries;
};

class AudioBank {
public:
    // Name of the list (lower case) that holds the ambiences.
    static constexpr const char* AMBIENT_LIST = "ambient";
    // A sound with a hearing radius at or below this never alerts the monster.
    static constexpr float HEARING_THRESHOLD = 0.5f;
    // The catalogue file below the assets folder.
    static constexpr const char* DEFAULT_FILE = "audio/bank.json";

    std::vector<AudioEntryList> audioEntryList;

    // Reads a catalogue text. Entries without any clip are skipped with one warning naming
    // them. Throws std::runtime_error for a text that is not a catalogue (with the reason).
    static AudioBank Parse(std::string_view json);
    // Parse of a file; throws std::runtime_error naming the file when it cannot be read.
    static AudioBank Load(const std::filesystem::path& file);

    // Fills every entry's audioClips from the audio system's clips (found by name in its clip
    // folder); a missing clip stays null. Returns the number of missing clips.
    int ResolveClips(AudioSystem& system);

    // The first entry of any list whose clipName equals name ignoring case, or null.
    const AudioEntry* FindEntry(std::string_view name) const;
    // The list called name ignoring case, or null.
    const AudioEntryList* FindList(std::string_view name) const;
    // The entries of the "ambient" list (empty when there is none).
    std::vector<const AudioEntry*> AmbientEntries() const;
    // Every entry of every list, in list order, each name once (the first wins).
    std::vector<const AudioEntry*> AllEntries() const;
};

}  // namespace hf::audio
