/*
 * Plays catalogue sounds by name, each as its own sound object, and keeps two mixer volumes in
 * step with the settings. Awake prepares the bank, the mixer groups and the clips; after that the
 * static Play calls go through main, find the entry in allSounds and hand it to
 * AudioObject::Initialize. allSounds holds plain pointers into audioBank, so the bank has to be
 * replaced through SetBank, which renews both together.
 */
#include "game/audio/AudioManager.h"

#include <algorithm>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/core/Templates.h"
#include "engine/core/Transform.h"

#include "game/audio/AudioObject.h"
#include "game/core/GameSettings.h"

namespace hf::audio {

AudioManager* AudioManager::main = nullptr;

// One step of the setting is 0.8 dB, so 75 gives -20 and 50 gives -40, which is a hundredth of
// full amplitude rather than half. A setting of 150 is clamped to 100 and gives 0.
float AudioManager::RemapVolume(int n) {
    const int clamped = std::clamp(n, 0, 100);
    return -80.0f + 0.8f * static_cast<float>(clamped);
}

void AudioManager::UpdateVolume() {
    AudioSystem* system = AudioSystem::Current();
    if (system == nullptr)
        return;
    const core::GameSettings& s = core::GameSettings::currentSettings;
    system->Mixer().SetFloat(AMBIENT_VOLUME_PARAMETER, RemapVolume(s.ambVolume));
    system->Mixer().SetFloat(SFX_VOLUME_PARAMETER, RemapVolume(s.sfxVolume));
}

void AudioManager::SetUpMixer(AudioSystem& system) {
    AudioMixer& mixer = system.Mixer();
    ambientAudioMixer = &mixer.AddGroup(AMBIENT_GROUP);
    sfxAudioMixer = &mixer.AddGroup(SFX_GROUP);
    // No volume parameter is exposed for this group; as a child of the effects group it follows
    // the effects volume.
    mixer.AddGroup(UI_GROUP, sfxAudioMixer);
    mixer.ExposeVolume(AMBIENT_VOLUME_PARAMETER, *ambientAudioMixer);
    mixer.ExposeVolume(SFX_VOLUME_PARAMETER, *sfxAudioMixer);
}

void AudioManager::Awake() {
    if (main != nullptr && main != this)
        Destroy(main->gameObject());
    main = this;

    if (!audioBank) {
        try {
            audioBank = std::make_shared<AudioBank>(AudioBank::Load(Assets::Resolve(bankFile)));
        } catch (const std::exception& e) {
            Log::Error(std::string("AUDIO BANK: ") + e.what());
            // A failed load leaves an empty bank instead of a null one, so the manager keeps
            // running and each Play simply finds no sound.
            audioBank = std::make_shared<AudioBank>();
        }
    }
    // The groups and their exposed parameters have to exist before UpdateVolume sets those
    // parameters at the end of Awake.
    if (AudioSystem* system = AudioSystem::Current())
        SetUpMixer(*system);
    SetBank(audioBank);
    settingsChanged_ = core::GameSettings::onSettingsChanged.Subscribe([] { UpdateVolume(); });
    UpdateVolume();
}

void AudioManager::OnDestroy() {
    settingsChanged_.Reset();
    if (main == this)
        main = nullptr;
}

void AudioManager::SetBank(std::shared_ptr<AudioBank> bank) {
    audioBank = bank ? std::move(bank) : std::make_shared<AudioBank>();
    if (AudioSystem* system = AudioSystem::Current())
        audioBank->ResolveClips(*system);
    // The old pointers belong to the previous bank, so the list is rebuilt on every change of
    // bank, with or without an audio system.
    allSounds = audioBank->AllEntries();
}

const AudioEntry* AudioManager::FindSound(std::string_view name) const {
    for (const AudioEntry* e : allSounds) {
        if (EqualsIgnoreCase(e->clipName, name))
            return e;
    }
    return nullptr;
}

AudioMixerGroup* AudioManager::GroupFor(const AudioEntry& entry) const {
    if (AudioSystem* system = AudioSystem::Current()) {
        if (AudioMixerGroup* g = system->Mixer().FindGroup(entry.mixerGroup))
            return g;
    }
    return sfxAudioMixer;
}

float AudioManager::HearingFactor() const {
    return listenerIsEnemy ? AudioObject::ENEMY_HEARING_FACTOR : 1.0f;
}

AudioObject* AudioManager::Play(std::string_view audioName, Vec2 pos, bool is3D, bool playRadius) {
    if (main == nullptr)
        return nullptr;
    const AudioEntry* entry = main->FindSound(audioName);
    if (entry == nullptr)
        return nullptr;

    GameObject* go = nullptr;
    // An unknown template name falls back to a bare object, so a sound still plays; the missing
    // AudioObject is added below.
    if (!main->soundObjectTemplate.empty() &&
        TemplateLibrary::Main().Contains(main->soundObjectTemplate)) {
        go = &TemplateLibrary::Main().Instantiate(main->soundObjectTemplate, &main->transform());
    } else {
        go = &GameObject::Create("Sound Object", &main->transform());
    }
    AudioObject* object = go->GetComponent<AudioObject>();
    if (object == nullptr)
        object = &go->AddComponent<AudioObject>();
    object->Initialize(*entry, pos, is3D, playRadius, main->HearingFactor(),
                       main->GroupFor(*entry));
    return object;
}

AudioObject* AudioManager::Play(std::string_view audioName, Vec2 pos) {
    if (main == nullptr)
        return nullptr;
    const AudioEntry* entry = main->FindSound(audioName);
    if (entry == nullptr)
        return nullptr;
    // The comparison is strict: a radius of 0.5 stays unheard by the monster, 0.6 is heard.
    // Initialize repeats the test, so passing playRadius as true to the longer form cannot make a
    // small radius audible.
    return Play(audioName, pos, entry->is3D, entry->clipAudioRadius > AudioBank::HEARING_THRESHOLD);
}

}  // namespace hf::audio
