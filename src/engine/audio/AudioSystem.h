#pragma once
// Clips, playing voices, the listener and the mixer of one application, on SDL2_mixer.
//
// Headless, the system opens no audio device but keeps every voice with its clip, position,
// gain and pan, advances it with the frame time and ends it when its clip is over, so tests can
// assert what plays. With a device the same bookkeeping drives SDL_mixer channels.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioMath.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

struct Mix_Chunk;

namespace hf {

class Application;
class AudioSource;

// A sound in memory. Shared by the sources that play it; lives while anyone holds it.
class AudioClip {
public:
    AudioClip(std::string name, int frequency, int channels, std::int64_t frames);
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& Name() const { return name_; }
    // Length in seconds.
    float Length() const {
        return frequency_ > 0 ? static_cast<float>(frames_) / static_cast<float>(frequency_) : 0;
    }
    // Sample frames per second and channels of the clip's data.
    int Frequency() const { return frequency_; }
    int Channels() const { return channels_; }
    std::int64_t Frames() const { return frames_; }
    // True when the clip's data sits in the audio device's format, ready to play.
    bool IsOnDevice() const { return chunk_ != nullptr; }

private:
    friend class AudioSystem;
    void ReleaseDeviceData();

    std::string name_;
    int frequency_;
    int channels_;
    std::int64_t frames_;
    // Device-format samples backing chunk_ for clips made from PCM (empty for loaded files).
    std::vector<std::uint8_t> deviceData_;
    Mix_Chunk* chunk_ = nullptr;  // null when headless
};

using VoiceId = std::uint64_t;

// What to play and how; see AudioSystem::Play.
struct PlayRequest {
    std::shared_ptr<AudioClip> clip;
    // World position (3D sounds); 2D sounds ignore it.
    Vec3 position;
    float volume = 1.0f;
    bool loop = false;
    VoiceSpatial spatial;
    // Output group; the master group when null. Must belong to this system's mixer.
    AudioMixerGroup* group = nullptr;
};

// A voice as it plays now (see AudioSystem::Voices).
struct VoiceInfo {
    VoiceId id = 0;
    std::string clipName;
    Vec3 position;
    float volume = 1.0f;
    bool loop = false;
    float spatialBlend = 0.0f;
    float minDistance = 1.0f;
    float maxDistance = 500.0f;
    std::string groupName;
    // Seconds played so far (wrapping for loops is not applied).
    double elapsed = 0.0;
    // The gain and pan the voice is heard with after attenuation and the mixer.
    float gain = 1.0f;
    float pan = 0.0f;
    // The AudioSource playing it, or 0 for a one-shot at a point.
    std::uint64_t sourceInstanceId = 0;
};

// One started sound, kept in the history.
struct PlayRecord {
    std::string clipName;
    Vec3 position;
    float spatialBlend = 0.0f;
    float volume = 1.0f;
    bool loop = false;
    std::string groupName;
    // The system's clock (seconds of Update time) when it started.
    double time = 0.0;
};

struct AudioOptions {
    // No device: voices are tracked only.
    bool headless = true;
    int frequency = 44100;
    int channels = 2;
    int chunkSize = 1024;
    // Voices that can play at once; a request beyond it is dropped with a warning.
    int maxVoices = 48;
    // The folder clips are found in by name (empty: DefaultClipFolder()).
    std::filesystem::path clipFolder;
    // Started sounds remembered in History() (the oldest are dropped first).
    std::size_t historyLimit = 4096;
};

class AudioSystem {
public:
    explicit AudioSystem(AudioOptions options = {});
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // The most recently created live system, or nullptr.
    static AudioSystem* Current();
    // $HF_ASSETS_DIR/audio, else the built-in assets folder.
    static std::filesystem::path DefaultClipFolder();

    // True when sound really reaches a device (false headless or when no device opened).
    bool HasDevice() const { return deviceOpen_; }

    // ---- clips ----
    // Makes a clip from interleaved float samples (-1..1) and registers it under `name`
    // (replacing a clip of that name, ignoring case). Throws std::invalid_argument for a rate or
    // channel count out of range or a sample count that is not whole frames.
    std::shared_ptr<AudioClip> RegisterClip(std::string_view name, std::span<const float> samples,
                                            int frequency, int channels = 1);
    // Loads a WAV or OGG file and registers it under `name` (default: the file's stem).
    // Throws std::runtime_error when the file cannot be read.
    std::shared_ptr<AudioClip> LoadClip(const std::filesystem::path& file,
                                        std::string_view name = {});
    // The clip called `name` ignoring case: a registered one, else a file of the clip folder
    // with that stem (loaded on first use). nullptr when there is neither, or the file is bad
    // (logged once).
    std::shared_ptr<AudioClip> FindClip(std::string_view name);
    // Forgets a registered clip (voices playing it finish normally).
    void UnregisterClip(std::string_view name);

    // ---- mixer and listener ----
    AudioMixer& Mixer() { return mixer_; }
    // Where the ears are (usually the camera). An enabled AudioListener moves it every frame.
    void SetListenerPosition(Vec3 position) { listener_ = position; }
    Vec3 ListenerPosition() const { return listener_; }

    // ---- voices ----
    // Starts a voice; returns its id, or 0 when there is no clip or every voice is busy.
    VoiceId Play(const PlayRequest& request);
    // A fully 3D one-shot at `position` (Linear rolloff between minDistance and maxDistance).
    VoiceId PlayClipAtPoint(std::shared_ptr<AudioClip> clip, Vec3 position, float volume = 1.0f,
                            AudioMixerGroup* group = nullptr, float minDistance = 1.0f,
                            float maxDistance = 500.0f);
    // Stops a voice now (no effect for an ended or unknown id).
    void Stop(VoiceId id);
    void StopAll();
    bool IsPlaying(VoiceId id) const;
    // Moves a voice (3D voices are re-panned at the next Update).
    void SetVoicePosition(VoiceId id, Vec3 position);
    // Seconds a voice has played, or -1 when it is not playing.
    double VoiceTime(VoiceId id) const;

    // Advances voices by `deltaSeconds` (unscaled), ends the finished ones, refreshes positions
    // of source-owned voices and applies gain and pan.
    void Update(float deltaSeconds);
    // Runs Update every frame of `app` (late, after the components moved); unregistered when
    // the returned subscription dies.
    [[nodiscard]] Subscription AttachTo(Application& app);

    // ---- tracking ----
    // The voices playing now, in start order.
    std::vector<VoiceInfo> Voices() const;
    // Number of voices playing `clipName` (ignoring case) now.
    int CountPlaying(std::string_view clipName) const;
    // Sounds started since start-up or the last ClearHistory, oldest first.
    const std::deque<PlayRecord>& History() const { return history_; }
    void ClearHistory() { history_.clear(); }
    // Seconds of Update time so far.
    double Clock() const { return clock_; }

    // Raised when a voice starts, with its id and clip name.
    Event<VoiceId, const std::string&> onVoiceStarted;

private:
    friend class AudioSource;
    struct Voice {
        VoiceId id = 0;
        std::shared_ptr<AudioClip> clip;
        Vec3 position;
        float volume = 1.0f;
        bool loop = false;
        bool muted = false;
        VoiceSpatial spatial;
        AudioMixerGroup* group = nullptr;  // never null once started
        double elapsed = 0.0;
        int channel = -1;  // SDL_mixer channel, -1 headless
        Ref<AudioSource> owner;
        bool ownedBySource = false;
        // A source-owned voice plays at the source's volume times this (one-shot scale).
        float ownerScale = 1.0f;
        VoiceMix mix;
    };

    VoiceId StartVoice(Voice voice);
    void ApplyMix(Voice& v);
    void EndVoice(Voice& v);
    Voice* FindVoice(VoiceId id);
    const Voice* FindVoice(VoiceId id) const;
    void PrepareForDevice(AudioClip& clip, std::span<const float> samples, int channels);
    std::shared_ptr<AudioClip> LoadHeadless(const std::filesystem::path& file,
                                            const std::string& name);
    int FreeChannel() const;

    AudioOptions options_;
    AudioSystem* previous_ = nullptr;  // Current() before this one
    bool deviceOpen_ = false;
    int deviceFrequency_ = 0;
    std::uint16_t deviceFormat_ = 0;
    int deviceChannels_ = 0;

    // lower-cased name -> clip
    std::unordered_map<std::string, std::shared_ptr<AudioClip>> clips_;
    // lower-cased stem -> file in the clip folder (indexed at start-up, loaded on demand)
    std::unordered_map<std::string, std::filesystem::path> clipFiles_;
    // Clips that failed to load, so the error is logged once.
    std::unordered_map<std::string, bool> badClips_;
    // Every clip made here, to free its device data before the device closes.
    std::vector<std::weak_ptr<AudioClip>> madeClips_;

    AudioMixer mixer_;
    Vec3 listener_;
    std::vector<Voice> voices_;  // in start order
    std::deque<PlayRecord> history_;
    double clock_ = 0.0;
};

}  // namespace hf
