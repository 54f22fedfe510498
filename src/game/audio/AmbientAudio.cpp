/*
 * Chooses one ambience by name from two layers, a stack of zones over a static base, and hands its
 * clip to the crossfader. Requests from scenes and zones go through the static Play, which records
 * the base when asked and forwards to PlayName on the active instance. RefreshSources is the step
 * that weighs the layers: the last live zone wins, otherwise the base plays. Lookups use the bank
 * of AudioManager::main, so without a manager they find nothing and a request ends in a null clip.
 */
#include "game/audio/AmbientAudio.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Strings.h"

#include "game/audio/AudioBank.h"
#include "game/audio/AudioManager.h"
#include "game/audio/AudioSourceCrossfade.h"

namespace hf::audio {

AmbientAudio* AmbientAudio::main = nullptr;
std::optional<std::string> AmbientAudio::baseAmbient;

namespace {
const AudioBank* Bank() {
    return AudioManager::main != nullptr ? AudioManager::main->audioBank.get() : nullptr;
}
}  // namespace

// The pointers lead into the manager's bank and hold only while its lists stay in place, so each
// lookup fetches them anew.
std::vector<const AudioEntry*> AmbientAudio::ambientSounds() {
    const AudioBank* bank = Bank();
    return bank != nullptr ? bank->AmbientEntries() : std::vector<const AudioEntry*>{};
}

const AudioEntry* AmbientAudio::FindAudioEntry(std::string_view n) {
    for (const AudioEntry* e : ambientSounds()) {
        if (EqualsIgnoreCase(e->clipName, n))
            return e;
    }
    return nullptr;
}

std::shared_ptr<AudioClip> AmbientAudio::FindAudioClip(std::string_view n) {
    for (const AudioEntry* e : ambientSounds()) {
        if (EqualsIgnoreCase(e->clipName, n)) {
            // An entry of the right name whose clips are all null does not end the search; a later
            // entry of the same name can still supply one.
            for (const auto& c : e->audioClips) {
                if (c)
                    return c;
            }
        }
    }
    return nullptr;
}

std::shared_ptr<AudioClip> AmbientAudio::FindAudioClipByEntry(std::string_view n) {
    if (n.empty())
        return nullptr;
    const AudioEntry* e = FindAudioEntry(n);
    return e != nullptr ? e->GetClip() : nullptr;
}

const AudioEntry* AmbientAudio::FindAudioEntryByClip(std::string_view n) {
    for (const AudioEntry* e : ambientSounds()) {
        if (e->FindClip(n))
            return e;
    }
    return nullptr;
}

std::vector<std::shared_ptr<AudioClip>> AmbientAudio::GetAudioList() {
    std::vector<std::shared_ptr<AudioClip>> out;
    for (const AudioEntry* e : ambientSounds()) {
        for (const auto& c : e->audioClips) {
            if (c)
                out.push_back(c);
        }
    }
    return out;
}

void AmbientAudio::Awake() {
    // The earlier instance goes, not this one. main is assigned after the call and OnDestroy
    // clears it only when it still points to its own object, so the old instance's teardown cannot
    // wipe out the new one.
    if (main != nullptr && main != this)
        Destroy(main->gameObject());
    main = this;
    if (!audioCrossfade)
        audioCrossfade = gameObject().GetComponent<AudioSourceCrossfade>();
    if (!audioCrossfade)
        audioCrossfade = &gameObject().AddComponent<AudioSourceCrossfade>();
}

void AmbientAudio::Start() {
    for (const AudioEntry* e : ambientSounds()) {
        for (const auto& c : e->audioClips) {
            if (!c)
                Log::Error("MISSING CLIP: " + e->clipName);
        }
    }
    Application& app = Application::Require();
    if (ToLower(app.scenes().GetActiveScene().name()) != "mapeditorscene")
        Play(std::string(MENU_AMBIENT), true);
    // AddZone works as soon as Awake has set main, so zones may already be waiting; this lets the
    // last of them override the base. In the editor scene it is the first request and uses
    // whatever baseAmbient already holds.
    RefreshSources();
    sceneLoaded_ = app.scenes().sceneLoaded.Subscribe(
        [this](Scene& scene, LoadSceneMode) { OnSceneLoaded(scene.name()); });
}

void AmbientAudio::OnDestroy() {
    // The handler captures this, so the subscription must end before the object does.
    sceneLoaded_.Reset();
    if (main == this)
        main = nullptr;
}

void AmbientAudio::OnSceneLoaded(const std::string& sceneName) {
    // Cleared without a refresh, so a scene whose name matches no branch below keeps the ambience
    // it had.
    ambientZones.clear();
    const std::string n = ToLower(sceneName);
    if (n == "menuscene")
        Play(std::string(MENU_AMBIENT), true);
    else if (n == "gamescene" || n == "mapeditorscene")
        Play(std::nullopt, true);
}

void AmbientAudio::PlayName(const std::optional<std::string>& name) {
    std::shared_ptr<AudioClip> clip;
    if (name) {
        if (const AudioEntry* e = FindAudioEntry(*name))
            clip = e->GetClip();
    }
    const std::string requested = name.value_or(std::string());
    // a clip already playing is neither restarted nor faded (the crossfader's rule)
    if (audioCrossfade)
        audioCrossfade->Play(std::move(clip));
    // current_ follows the name asked for, not the clip found: an unknown name is still recorded
    // and announced although its clip is null. current_ starts empty, so a first request for
    // silence raises nothing.
    if (!EqualsIgnoreCase(requested, current_)) {
        current_ = requested;
        onAmbientChanged.Invoke(current_);
    }
}

void AmbientAudio::Play(const std::optional<std::string>& ambientName, bool isFloor) {
    // The base is stored even with no active instance. Zone sounds pass false, which keeps the
    // base intact for the moment the last zone is left.
    if (isFloor)
        baseAmbient = ambientName;
    if (main != nullptr)
        main->PlayName(ambientName);
}

void AmbientAudio::AddZone(Component& zone, std::string audioName) {
    if (main == nullptr)
        return;
    main->ambientZones.push_back({Ref<Component>(zone), std::move(audioName)});
    RefreshSources();
}

void AmbientAudio::RemoveZone(std::string_view audioName) {
    if (main == nullptr)
        return;
    auto& zones = main->ambientZones;
    for (auto it = zones.rbegin(); it != zones.rend(); ++it) {
        if (it->audioName == audioName) {
            // The base of a reverse iterator lies one past its element, hence the extra step. With
            // zones A, B, A, removing A matches index 2 and leaves A, B. The erase invalidates the
            // iterator, so the loop has to stop here.
            zones.erase(std::next(it).base());
            break;
        }
    }
    RefreshSources();
}

void AmbientAudio::RefreshSources() {
    if (main == nullptr)
        return;
    auto& zones = main->ambientZones;
    std::erase_if(zones, [](const Zone& z) { return !z.zone; });
    if (zones.empty())
        Play(baseAmbient, true);
    else
        Play(zones.back().audioName, false);
}

}  // namespace hf::audio
