/*
 * Turns a JSON catalogue into lists of entries and answers name lookups over them. Loading has two
 * stages: Load reads the file and passes its text to Parse, which fills in names and leaves null
 * clip slots, and ResolveClips later fills those slots from the audio system. Until then GetClip
 * returns null and FindClip finds nothing. Lookups return pointers into the entry vectors, so
 * changing or destroying the lists leaves those pointers dangling.
 */
#include "game/audio/AudioBank.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Strings.h"

namespace hf::audio {

// Null slots are dropped before the draw, so a missing clip never causes a silent pick: with clips
// a, null, c the draw is between a and c. The upper bound passed to Range is the count itself and
// has to be exclusive for the index to stay inside the vector.
std::shared_ptr<AudioClip> AudioEntry::GetClip() const {
    std::vector<const std::shared_ptr<AudioClip>*> present;
    for (const auto& c : audioClips) {
        if (c)
            present.push_back(&c);
    }
    if (present.empty())
        return nullptr;
    return *present[static_cast<std::size_t>(Random::Range(0, static_cast<int>(present.size())))];
}

std::shared_ptr<AudioClip> AudioEntry::FindClip(std::string_view n) const {
    for (const auto& c : audioClips) {
        if (c && EqualsIgnoreCase(c->Name(), n))
            return c;
    }
    return nullptr;
}

AudioBank AudioBank::Parse(std::string_view json) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("audio bank: not JSON: ") + e.what());
    }
    // contains comes before the indexing because operator[] on a non-const json object inserts a
    // null for a missing key.
    if (!doc.is_object() || !doc.contains("audioEntryList") || !doc["audioEntryList"].is_array())
        throw std::runtime_error("audio bank: no \"audioEntryList\" array");
    AudioBank bank;
    for (const auto& l : doc["audioEntryList"]) {
        if (!l.is_object())
            throw std::runtime_error("audio bank: a list is not an object");
        AudioEntryList list;
        list.listName = l.value("listName", std::string());
        if (l.contains("entries") && !l["entries"].is_array())
            throw std::runtime_error("audio bank: \"entries\" of '" + list.listName +
                                     "' is not an array");
        for (const auto& e : l.value("entries", nlohmann::json::array())) {
            if (!e.is_object())
                throw std::runtime_error("audio bank: an entry of '" + list.listName +
                                         "' is not an object");
            AudioEntry entry;
            try {
                // clipName is read first so that the message in the handler can name the entry
                // when a later field has the wrong type, for example a volume given as text. An
                // absent field takes its default; a present one that cannot be converted throws.
                entry.clipName = e.value("clipName", std::string());
                entry.clipAudioRadius = e.value("clipAudioRadius", 0.0f);
                entry.volume = e.value("volume", 1.0f);
                entry.is3D = e.value("is3D", true);
                entry.loop = e.value("loop", false);
                entry.mixerGroup = e.value("mixerGroup", std::string("SFX"));
                for (const auto& c : e.value("audioClips", nlohmann::json::array()))
                    entry.clipNames.push_back(c.get<std::string>());
            } catch (const nlohmann::json::exception& ex) {
                throw std::runtime_error("audio bank: entry '" + entry.clipName +
                                         "': " + ex.what());
            }
            // A malformed entry stops the whole parse, while one without clips is only left out.
            // Every entry kept therefore has at least one clip name.
            if (entry.clipNames.empty()) {
                Log::Warning("AUDIO ENTRY WITHOUT CLIPS: " + entry.clipName);
                continue;
            }
            // Null slots keep audioClips as long as clipNames even before ResolveClips has run.
            entry.audioClips.resize(entry.clipNames.size());
            list.entries.push_back(std::move(entry));
        }
        bank.audioEntryList.push_back(std::move(list));
    }
    return bank;
}

AudioBank AudioBank::Load(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("audio bank: cannot read " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    try {
        return Parse(text.str());
    } catch (const std::runtime_error& e) {
        // Parse does not know where its text came from, so the file name is put in front of its
        // message here.
        throw std::runtime_error(file.string() + ": " + e.what());
    }
}

int AudioBank::ResolveClips(AudioSystem& system) {
    int missing = 0;
    for (AudioEntryList& list : audioEntryList) {
        for (AudioEntry& e : list.entries) {
            // Starting again from null slots lets the call be repeated, for instance with another
            // audio system. The count is of slots, not of distinct names: one missing clip used by
            // two entries counts as 2.
            e.audioClips.assign(e.clipNames.size(), nullptr);
            for (std::size_t i = 0; i < e.clipNames.size(); ++i) {
                e.audioClips[i] = system.FindClip(e.clipNames[i]);
                if (!e.audioClips[i])
                    ++missing;
            }
        }
    }
    return missing;
}

const AudioEntry* AudioBank::FindEntry(std::string_view name) const {
    for (const AudioEntryList& list : audioEntryList) {
        for (const AudioEntry& e : list.entries) {
            if (EqualsIgnoreCase(e.clipName, name))
                return &e;
        }
    }
    return nullptr;
}

const AudioEntryList* AudioBank::FindList(std::string_view name) const {
    for (const AudioEntryList& list : audioEntryList) {
        if (EqualsIgnoreCase(list.listName, name))
            return &list;
    }
    return nullptr;
}

std::vector<const AudioEntry*> AudioBank::AmbientEntries() const {
    std::vector<const AudioEntry*> out;
    if (const AudioEntryList* list = FindList(AMBIENT_LIST)) {
        for (const AudioEntry& e : list->entries)
            out.push_back(&e);
    }
    return out;
}

std::vector<const AudioEntry*> AudioBank::AllEntries() const {
    std::vector<const AudioEntry*> out;
    std::unordered_set<std::string> seen;
    for (const AudioEntryList& list : audioEntryList) {
        for (const AudioEntry& e : list.entries) {
            // The lower-case key matches the case-blind lookups: an entry Step in the first list
            // hides step in a later one. insert reports true only for a key not seen before, so
            // the first entry is the one kept.
            if (seen.insert(ToLower(e.clipName)).second)
                out.push_back(&e);
        }
    }
    return out;
}

}  // namespace hf::audio
