// Decides which looping ambience plays: the scene's (the menu has its own; the game and the
// editor start silent), the floor's, or the last ambient zone the local player walked into.
// Every change goes through the crossfader.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf {
class AudioClip;
class Scene;
}  // namespace hf

namespace hf::audio {

class AudioEntry;
class AudioSourceCrossfade;

class AmbientAudio : public Component {
public:
    // Ambience of the menu scene.
    static constexpr const char* MENU_AMBIENT = "ambient-mainmenu";

    // A zone the local player stands in: the zone's object (a destroyed one drops out) and
    // the name of its sound.
    struct Zone {
        Ref<Component> zone;
        std::string audioName;
    };

    // The active instance, or null.
    static AmbientAudio* main;
    // The floor or scene ambience that plays when no zone applies; nullopt is silence.
    static std::optional<std::string> baseAmbient;

    // The two-source player (on this object; added in Awake when missing).
    Ref<AudioSourceCrossfade> audioCrossfade;
    // Zones the local player is in, in order of entry; the last one wins.
    std::vector<Zone> ambientZones;

    // Raised with the ambience name (empty: silence) each time a different one is requested.
    Event<const std::string&> onAmbientChanged;

    // Plays the ambience called ambientName (nullopt: silence); isFloor makes it the base.
    static void Play(const std::optional<std::string>& ambientName, bool isFloor);
    // Called when the local player's zone detector enters / leaves a zone (or the zone is
    // disabled). Zones are matched by sound name on leaving: the last entered one of that name
    // goes.
    static void AddZone(Component& zone, std::string audioName);
    static void RemoveZone(std::string_view audioName);
    // Re-evaluates what should play.
    static void RefreshSources();

    // Ambience entries (the "ambient" list of the sound manager's bank).
    static std::vector<const AudioEntry*> ambientSounds();
    // The ambience entry called n ignoring case, or null.
    static const AudioEntry* FindAudioEntry(std::string_view n);
    // The first clip of any ambience entry whose name is n ignoring case, or null.
    static std::shared_ptr<AudioClip> FindAudioClip(std::string_view n);
    // A random clip of the ambience entry called n; null for an empty name or no entry.
    static std::shared_ptr<AudioClip> FindAudioClipByEntry(std::string_view n);
    // The first ambience entry holding a clip called n ignoring case, or null.
    static const AudioEntry* FindAudioEntryByClip(std::string_view n);
    // Every clip of every ambience entry, entry by entry.
    static std::vector<std::shared_ptr<AudioClip>> GetAudioList();

    // The name requested last (empty: silence).
    const std::string& CurrentAmbient() const { return current_; }

    // Takes over from an earlier instance, reports missing clips, starts the menu ambience
    // (not in the editor) and follows scene loads.
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    // What a scene load changes: zones forgotten; the menu plays its ambience, the game and
    // the editor fall silent until a floor is entered.
    void OnSceneLoaded(const std::string& sceneName);

private:
    void PlayName(const std::optional<std::string>& name);
    std::string current_;
    Subscription sceneLoaded_;
};

}  // namespace hf::audio
