/*
 * Plays clips through SDL_mixer and keeps a list of running voices that works the same way without
 * a device. Clips are registered from samples or loaded from the clip folder on first use; Play
 * turns a request into a voice, and Update then advances time, copies settings from owning
 * sources, removes finished voices and refreshes the mix. When no device is open, clips carry only
 * their format and length, and voices end by elapsed time. The constructor makes a system the
 * current one, and the destructor hands that role back to the system before it.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/core/Transform.h"

namespace hf {

namespace {

// The system that sources and listeners talk to: the newest one, linked to its predecessor through
// previous_.
AudioSystem* gCurrent = nullptr;
// SDL_mixer has one device per process: the system that opened it.
AudioSystem* gDeviceOwner = nullptr;
// Voice ids are unique across systems, so a source never stops another system's voice.
VoiceId gNextVoiceId = 1;

// Assembling the value byte by byte makes it independent of the machine's byte order and of
// alignment: 44 AC 00 00 in hex gives 0xAC44 = 44100.
std::uint32_t ReadLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t ReadLe64(const unsigned char* p) {
    return static_cast<std::uint64_t>(ReadLe32(p)) |
           (static_cast<std::uint64_t>(ReadLe32(p + 4)) << 32);
}

// Frequency, channels and frame count of an Ogg Vorbis file from its headers alone (the first
// page's identification header and the last page's granule position), without decoding.
bool ProbeOggVorbis(const std::vector<unsigned char>& data, int& frequency, int& channels,
                    std::int64_t& frames) {
    // The fixed part of an Ogg page header; its last byte, at offset 26, counts the entries of the
    // segment table that follows.
    constexpr std::size_t PAGE_HEADER = 27;
    if (data.size() < PAGE_HEADER + 30 || std::memcmp(data.data(), "OggS", 4) != 0)
        return false;
    std::size_t segments = data[26];
    // The first packet starts after the segment table, whose entries are one byte each.
    std::size_t packet = PAGE_HEADER + segments;
    // The fields read below end at byte 15 of the packet, so 16 bytes must be there.
    if (packet + 16 > data.size())
        return false;
    const unsigned char* id = data.data() + packet;
    // A Vorbis identification header starts with packet type 1 and the word "vorbis"; the channel
    // count is at byte 11 and the sample rate at bytes 12 to 15.
    if (id[0] != 1 || std::memcmp(id + 1, "vorbis", 6) != 0)
        return false;
    channels = id[11];
    frequency = static_cast<int>(ReadLe32(id + 12));
    if (channels <= 0 || frequency <= 0)
        return false;
    // Searching backwards finds the last page first. Starting a full header before the end keeps
    // the reads at i + 4 and i + 6 in bounds, and stopping above 0 leaves out the first page,
    // which holds only the identification header.
    for (std::size_t i = data.size() - PAGE_HEADER; i > 0; --i) {
        if (std::memcmp(data.data() + i, "OggS", 4) == 0 && data[i + 4] == 0) {
            std::uint64_t granule = ReadLe64(data.data() + i + 6);
            if (granule == ~0ull)
                continue;  // a page on which no packet ends
            // For Vorbis the granule position counts samples per channel up to the end of that
            // page, so the last one is the length of the whole stream.
            frames = static_cast<std::int64_t>(granule);
            return true;
        }
    }
    return false;
}

std::string GroupName(const AudioMixerGroup* g) {
    return g ? g->Name() : std::string();
}

}  // namespace

// ---- AudioClip -----------------------------------------------------------------------------

AudioClip::AudioClip(std::string name, int frequency, int channels, std::int64_t frames)
    : name_(std::move(name)), frequency_(frequency), channels_(channels), frames_(frames) {}

AudioClip::~AudioClip() {
    ReleaseDeviceData();
}

// The chunk goes before the buffer, because a chunk made by PrepareForDevice points into
// deviceData_. Clearing the pointer makes a second call harmless, which matters as both the
// system's destructor and the clip's own call this.
void AudioClip::ReleaseDeviceData() {
    if (chunk_ != nullptr) {
        Mix_FreeChunk(chunk_);
        chunk_ = nullptr;
    }
    deviceData_.clear();
    deviceData_.shrink_to_fit();
}

// ---- AudioSystem ---------------------------------------------------------------------------

AudioSystem::AudioSystem(AudioOptions options) : options_(std::move(options)) {
    previous_ = gCurrent;
    gCurrent = this;
    if (options_.clipFolder.empty())
        options_.clipFolder = DefaultClipFolder();
    // At least one voice is allowed, whatever the options say.
    options_.maxVoices = std::max(1, options_.maxVoices);

    // With the error code overloads, a missing or unreadable folder just leaves fewer clips to
    // find instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_directory(options_.clipFolder, ec)) {
        for (auto it = std::filesystem::recursive_directory_iterator(options_.clipFolder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::string ext = ToLower(it->path().extension().string());
            if (it->is_regular_file(ec) && (ext == ".wav" || ext == ".ogg")) {
                // The key is the lower-case file name without folder or extension, so "Hit.wav"
                // and "sub/hit.ogg" share the key "hit". emplace keeps whichever is visited first.
                clipFiles_.emplace(ToLower(it->path().stem().string()), it->path());
            }
        }
    }

    // From here on an early return leaves deviceOpen_ unset, and the system only tracks its
    // voices.
    if (options_.headless)
        return;
    if (gDeviceOwner != nullptr) {
        Log::Warning("AUDIO: the device is in use by another audio system; tracking only");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("AUDIO: no audio subsystem (") + SDL_GetError() +
                     "); tracking only");
        return;
    }
    Mix_Init(MIX_INIT_OGG);
    // The device may pick another rate or channel count, but the sample format stays fixed at
    // signed 16 bit.
    if (Mix_OpenAudioDevice(
            options_.frequency, AUDIO_S16SYS, options_.channels, options_.chunkSize, nullptr,
            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
        Log::Warning(std::string("AUDIO: cannot open a device (") + Mix_GetError() +
                     "); tracking only");
        // Undoes the two initialisations above in reverse order.
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    int freq = 0, channels = 0;
    Uint16 format = 0;
    // Asks what was really opened, since it can differ from the options; clip conversion and frame
    // counts depend on these values.
    Mix_QuerySpec(&freq, &format, &channels);
    deviceFrequency_ = freq;
    deviceFormat_ = format;
    deviceChannels_ = channels;
    // One channel per voice, so the voice limit and the channel numbers 0 to maxVoices - 1 agree.
    Mix_AllocateChannels(options_.maxVoices);
    deviceOpen_ = true;
    gDeviceOwner = this;
}

AudioSystem::~AudioSystem() {
    // Voices are halted while the device is still open, before any sample data they play is freed.
    StopAll();
    if (deviceOpen_) {
        // Clips may outlive the system (held by sources); their device data goes now.
        for (auto& weak : madeClips_) {
            // madeClips_ does not keep clips alive, so those already destroyed are skipped. Chunks
            // have to be freed before the mixer closes.
            if (auto clip = weak.lock())
                clip->ReleaseDeviceData();
        }
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // Lets a system created later open the device.
        gDeviceOwner = nullptr;
    }
    if (gCurrent == this)
        gCurrent = previous_;
}

AudioSystem* AudioSystem::Current() {
    return gCurrent;
}

std::filesystem::path AudioSystem::DefaultClipFolder() {
    return Assets::Resolve("audio");
}

// ---- clips ----

void AudioSystem::PrepareForDevice(AudioClip& clip, std::span<const float> samples, int channels) {
    // Without a chunk the clip can still be played, but its voices are only tracked.
    if (!deviceOpen_ || samples.empty())
        return;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, static_cast<Uint8>(channels), clip.Frequency(),
                          deviceFormat_, static_cast<Uint8>(deviceChannels_),
                          deviceFrequency_) < 0) {
        Log::Warning("AUDIO: cannot convert clip '" + clip.Name() + "': " + SDL_GetError());
        return;
    }
    auto bytes = static_cast<int>(samples.size() * sizeof(float));
    // SDL converts in place and may need more room on the way than the input takes, so the buffer
    // is len_mult times as large. One second of mono floats at 44100 Hz is 176400 bytes before
    // that factor.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bytes) *
                                     static_cast<std::size_t>(std::max(1, cvt.len_mult)));
    std::memcpy(buffer.data(), samples.data(), static_cast<std::size_t>(bytes));
    cvt.buf = buffer.data();
    cvt.len = bytes;
    if (SDL_ConvertAudio(&cvt) != 0) {
        Log::Warning("AUDIO: cannot convert clip '" + clip.Name() + "': " + SDL_GetError());
        return;
    }
    // len_cvt is the size after conversion; trimming to it keeps leftover bytes from being played.
    buffer.resize(static_cast<std::size_t>(cvt.len_cvt));
    clip.deviceData_ = std::move(buffer);
    // Mix_QuickLoad_RAW does not copy the samples, so deviceData_ must stay unchanged for as long
    // as the chunk exists. That is why the buffer is moved into the clip first.
    clip.chunk_ =
        Mix_QuickLoad_RAW(clip.deviceData_.data(), static_cast<Uint32>(clip.deviceData_.size()));
}

std::shared_ptr<AudioClip> AudioSystem::RegisterClip(std::string_view name,
                                                     std::span<const float> samples, int frequency,
                                                     int channels) {
    // The arguments are checked before anything is stored, so a throw leaves the registered clips
    // as they were.
    if (name.empty())
        throw std::invalid_argument("a clip needs a name");
    if (frequency < 1000 || frequency > 384000) {
        throw std::invalid_argument("clip '" + std::string(name) + "': sample rate " +
                                    std::to_string(frequency) + " is out of range");
    }
    if (channels < 1 || channels > 8) {
        throw std::invalid_argument("clip '" + std::string(name) + "': " +
                                    std::to_string(channels) + " channels are not supported");
    }
    // Samples are interleaved: 6 stereo samples are 3 frames, while 7 would leave half a frame and
    // are refused.
    if (samples.size() % static_cast<std::size_t>(channels) != 0) {
        throw std::invalid_argument("clip '" + std::string(name) +
                                    "': the sample count is not a whole number of frames");
    }
    auto clip = std::make_shared<AudioClip>(
        std::string(name), frequency, channels,
        static_cast<std::int64_t>(samples.size() / static_cast<std::size_t>(channels)));
    PrepareForDevice(*clip, samples, channels);
    // A clip of the same name, ignoring case, is replaced. Voices and sources that hold the old
    // one keep it.
    clips_[ToLower(name)] = clip;
    madeClips_.push_back(clip);
    return clip;
}

std::shared_ptr<AudioClip> AudioSystem::LoadHeadless(const std::filesystem::path& file,
                                                     const std::string& name) {
    // Only format and length are wanted here; the clip gets no chunk, so its voices are timed by
    // Update.
    std::string ext = ToLower(file.extension().string());
    if (ext == ".ogg") {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + file.string());
        std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), {});
        int frequency = 0, channels = 0;
        std::int64_t frames = 0;
        if (!ProbeOggVorbis(data, frequency, channels, frames)) {
            throw std::runtime_error(file.string() + " is not an Ogg Vorbis file");
        }
        return std::make_shared<AudioClip>(name, frequency, channels, frames);
    }
    SDL_AudioSpec wav;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV(file.string().c_str(), &wav, &buffer, &length) == nullptr) {
        throw std::runtime_error("cannot load " + file.string() + ": " + SDL_GetError());
    }
    // The samples are not needed, only their byte count and the format in wav.
    SDL_FreeWAV(buffer);
    // 16-bit stereo takes 2 * 2 = 4 bytes per frame, so 176400 bytes are 44100 frames.
    int frameBytes = (SDL_AUDIO_BITSIZE(wav.format) / 8) * std::max<int>(1, wav.channels);
    return std::make_shared<AudioClip>(name, wav.freq, wav.channels,
                                       frameBytes > 0 ? length / frameBytes : 0);
}

std::shared_ptr<AudioClip> AudioSystem::LoadClip(const std::filesystem::path& file,
                                                 std::string_view name) {
    std::string clipName = name.empty() ? file.stem().string() : std::string(name);
    std::shared_ptr<AudioClip> clip;
    if (deviceOpen_) {
        Mix_Chunk* chunk = Mix_LoadWAV(file.string().c_str());
        if (chunk == nullptr) {
            throw std::runtime_error("cannot load " + file.string() + ": " + Mix_GetError());
        }
        // Mix_LoadWAV has converted the samples to the device's format, so frames are counted in
        // that format and the clip reports the device's rate and channels, not the file's.
        int frameBytes = (SDL_AUDIO_BITSIZE(deviceFormat_) / 8) * std::max(1, deviceChannels_);
        clip = std::make_shared<AudioClip>(clipName, deviceFrequency_, deviceChannels_,
                                           static_cast<std::int64_t>(chunk->alen) / frameBytes);
        // The clip owns the chunk from here and frees it in ReleaseDeviceData.
        clip->chunk_ = chunk;
    } else {
        clip = LoadHeadless(file, clipName);
    }
    clips_[ToLower(clipName)] = clip;
    madeClips_.push_back(clip);
    return clip;
}

std::shared_ptr<AudioClip> AudioSystem::FindClip(std::string_view name) {
    std::string key = ToLower(name);
    // Clips already registered or loaded win over a file of the same name.
    if (auto it = clips_.find(key); it != clips_.end())
        return it->second;
    auto file = clipFiles_.find(key);
    // A file that failed once is not tried again, so its error is logged a single time even if it
    // is asked for every frame.
    if (file == clipFiles_.end() || badClips_.count(key) != 0)
        return nullptr;
    try {
        // LoadClip stores the clip under the same key, so the next lookup is answered by clips_.
        return LoadClip(file->second, file->second.stem().string());
    } catch (const std::exception& e) {
        badClips_[key] = true;
        Log::Error(std::string("AUDIO: ") + e.what());
        return nullptr;
    }
}

void AudioSystem::UnregisterClip(std::string_view name) {
    // Only the name is dropped; holders keep the clip. If a file in the clip folder has that name,
    // the next FindClip loads it.
    clips_.erase(ToLower(name));
}

// ---- voices ----

int AudioSystem::FreeChannel() const {
    for (int c = 0; c < options_.maxVoices; ++c) {
        bool used = std::any_of(voices_.begin(), voices_.end(),
                                [c](const Voice& v) { return v.channel == c; });
        // Both tests are needed: a finished sound still belongs to its voice until Update removes
        // it, and a channel without a voice may still be sounding.
        if (!used && Mix_Playing(c) == 0)
            return c;
    }
    return -1;
}

VoiceId AudioSystem::StartVoice(Voice voice) {
    // The limit holds with and without a device. Refused voices return 0 and leave no trace in the
    // history.
    if (static_cast<int>(voices_.size()) >= options_.maxVoices) {
        Log::Warning("AUDIO: every voice is busy; '" + voice.clip->Name() + "' is not played");
        return 0;
    }
    if (voice.group == nullptr)
        voice.group = &mixer_.Master();
    // Ids start at 1, which leaves 0 free to mean no voice.
    voice.id = gNextVoiceId++;
    // The mix is computed even when nothing is audible, so Voices() can report gain and pan.
    ApplyMix(voice);
    if (deviceOpen_ && voice.clip->chunk_ != nullptr) {
        int channel = FreeChannel();
        if (channel < 0) {
            Log::Warning("AUDIO: no free channel; '" + voice.clip->Name() + "' is not played");
            return 0;
        }
        // ApplyMix leaves SDL alone while the channel is negative, so the channel has to be set
        // before the second call.
        voice.channel = channel;
        ApplyMix(voice);  // volume and pan are set before the first sample is mixed
        // A repeat count of -1 loops until the channel is halted; 0 plays the clip once.
        if (Mix_PlayChannel(channel, voice.clip->chunk_, voice.loop ? -1 : 0) < 0) {
            Log::Warning("AUDIO: cannot play '" + voice.clip->Name() + "': " + Mix_GetError());
            return 0;
        }
    }
    // The history is written only after the voice has really started.
    PlayRecord record;
    record.clipName = voice.clip->Name();
    record.position = voice.position;
    record.spatialBlend = voice.spatial.spatialBlend;
    record.volume = voice.volume;
    record.loop = voice.loop;
    record.groupName = GroupName(voice.group);
    record.time = clock_;
    history_.push_back(std::move(record));
    // The oldest records go first, and the newest is kept even with a limit of 0.
    while (history_.size() > std::max<std::size_t>(1, options_.historyLimit))
        history_.pop_front();

    // Id and name are copied because the voice is moved away, and a listener of the event below
    // may itself start or stop voices.
    VoiceId id = voice.id;
    std::string clipName = voice.clip->Name();
    voices_.push_back(std::move(voice));
    onVoiceStarted.Invoke(id, clipName);
    return id;
}

VoiceId AudioSystem::Play(const PlayRequest& request) {
    if (!request.clip)
        return 0;
    Voice v;
    v.clip = request.clip;
    v.position = request.position;
    v.volume = request.volume;
    v.loop = request.loop;
    v.spatial = request.spatial;
    v.group = request.group;
    return StartVoice(std::move(v));
}

VoiceId AudioSystem::PlayClipAtPoint(std::shared_ptr<AudioClip> clip, Vec3 position, float volume,
                                     AudioMixerGroup* group, float minDistance, float maxDistance) {
    PlayRequest r;
    r.clip = std::move(clip);
    r.position = position;
    r.volume = volume;
    // Such a voice is fully 3D and has no owning source, so Update does not touch its position or
    // volume.
    r.spatial = {1.0f, minDistance, maxDistance, RolloffMode::Linear};
    r.group = group;
    return Play(r);
}

void AudioSystem::ApplyMix(Voice& v) {
    float groupGain = v.group ? v.group->EffectiveGain() : 1.0f;
    // Muting feeds in volume 0 instead of stopping the voice, so its time runs on.
    v.mix = ComputeVoiceMix(v.muted ? 0.0f : v.volume, groupGain, v.spatial, listener_, v.position);
    if (v.channel < 0 || !deviceOpen_)
        return;
    // A gain above 1 is cut only here, while v.mix keeps the full value. Gain 0.5 becomes 64 of
    // 128.
    Mix_Volume(v.channel, static_cast<int>(std::lround(Clamp01(v.mix.gain) * MIX_MAX_VOLUME)));
    StereoGains g = PanToGains(v.mix.pan);
    // Pan 0.5 has gains 0.5 and 1, which become 128 on the left and 255 on the right.
    Mix_SetPanning(v.channel, static_cast<Uint8>(std::lround(g.left * 255.0f)),
                   static_cast<Uint8>(std::lround(g.right * 255.0f)));
}

void AudioSystem::EndVoice(Voice& v) {
    if (v.channel >= 0 && deviceOpen_)
        Mix_HaltChannel(v.channel);
    // Giving up the channel lets FreeChannel hand it out again. The voice stays in the list;
    // removing it is the caller's job.
    v.channel = -1;
}

// The pointer is for immediate use, as stopping the voice or a later Update can remove what it
// points to.
AudioSystem::Voice* AudioSystem::FindVoice(VoiceId id) {
    for (Voice& v : voices_) {
        if (v.id == id)
            return &v;
    }
    return nullptr;
}

const AudioSystem::Voice* AudioSystem::FindVoice(VoiceId id) const {
    for (const Voice& v : voices_) {
        if (v.id == id)
            return &v;
    }
    return nullptr;
}

void AudioSystem::Stop(VoiceId id) {
    if (id == 0)
        return;
    auto it =
        std::find_if(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; });
    // Ended and unknown ids are ignored, so callers may keep stale ids.
    if (it == voices_.end())
        return;
    EndVoice(*it);
    voices_.erase(it);
}

void AudioSystem::StopAll() {
    for (Voice& v : voices_)
        EndVoice(v);
    voices_.clear();
}

bool AudioSystem::IsPlaying(VoiceId id) const {
    // A finished voice counts as playing until the next Update removes it.
    return id != 0 && FindVoice(id) != nullptr;
}

void AudioSystem::SetVoicePosition(VoiceId id, Vec3 position) {
    if (Voice* v = FindVoice(id))
        v->position = position;
}

double AudioSystem::VoiceTime(VoiceId id) const {
    const Voice* v = FindVoice(id);
    // -1 tells a missing voice from one that has just started at 0.
    return v ? v->elapsed : -1.0;
}

void AudioSystem::Update(float deltaSeconds) {
    // A negative or NaN step counts as 0, so time does not run backwards.
    double dt = deltaSeconds > 0.0f ? deltaSeconds : 0.0;
    clock_ += dt;
    for (Voice& v : voices_) {
        v.elapsed += dt;
        bool over = false;
        if (v.ownedBySource) {
            // Owned voices take their settings afresh from the source at each step; other voices
            // keep those of their request.
            AudioSource* source = v.owner.Get();
            if (source == nullptr || !source->IsActiveAndEnabled()) {
                over = true;  // its source is gone or switched off
            } else {
                v.position = source->transform().position();
                v.volume = source->volume * v.ownerScale;
                v.muted = source->mute;
                v.spatial = {source->spatialBlend, source->minDistance, source->maxDistance,
                             source->rolloffMode};
                v.group = source->outputAudioMixerGroup ? source->outputAudioMixerGroup
                                                        : &mixer_.Master();
            }
        }
        // A looping voice does not end by itself; it has to be stopped or lose its source.
        if (!v.loop) {
            if (v.channel >= 0 && deviceOpen_) {
                // With a channel the mixer knows when the sound has really finished; elapsed time
                // is used only for voices that are not on the device.
                over = over || Mix_Playing(v.channel) == 0;
            } else {
                over = over || v.elapsed >= static_cast<double>(v.clip->Length());
            }
        }
        if (over) {
            EndVoice(v);
            // Erasing inside the loop would upset the iteration. No running voice has id 0, so it
            // can serve as the mark.
            v.id = 0;  // marks it for removal below
            continue;
        }
        // The mix is refreshed even for unchanged voices, because the listener or a group volume
        // may have changed.
        ApplyMix(v);
    }
    std::erase_if(voices_, [](const Voice& v) { return v.id == 0; });
}

Subscription AudioSystem::AttachTo(Application& app) {
    // The callback holds plain pointers to the application and this system, so both must be alive
    // whenever it runs. Unscaled time keeps voice times in step with the sound when game time is
    // slowed or paused.
    Application* a = &app;
    return app.AddSystem(FramePhase::LateUpdate, 900, "audio",
                         [this, a] { Update(a->time.unscaledDeltaTime); });
}

// ---- tracking ----

std::vector<VoiceInfo> AudioSystem::Voices() const {
    // The result is a copy that stays as it is when voices change later; gain and pan are those of
    // the last ApplyMix.
    std::vector<VoiceInfo> out;
    out.reserve(voices_.size());
    for (const Voice& v : voices_) {
        VoiceInfo i;
        i.id = v.id;
        i.clipName = v.clip->Name();
        i.position = v.position;
        i.volume = v.volume;
        i.loop = v.loop;
        i.spatialBlend = v.spatial.spatialBlend;
        i.minDistance = v.spatial.minDistance;
        i.maxDistance = v.spatial.maxDistance;
        i.groupName = GroupName(v.group);
        i.elapsed = v.elapsed;
        i.gain = v.mix.gain;
        i.pan = v.mix.pan;
        // Voices without a living source keep the default instance id.
        if (const AudioSource* s = v.owner.Get())
            i.sourceInstanceId = s->GetInstanceID();
        out.push_back(std::move(i));
    }
    return out;
}

int AudioSystem::CountPlaying(std::string_view clipName) const {
    // Muted and inaudible voices count too, as do finished ones that Update has not yet removed.
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [&](const Voice& v) {
        return EqualsIgnoreCase(v.clip->Name(), clipName);
    }));
}

}  // namespace hf
