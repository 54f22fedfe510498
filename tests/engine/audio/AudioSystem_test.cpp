/*
 * Runs the audio system mostly without a sound device, where Update moves the voices' clocks on by
 * the time it is given, so clip ends, gains and pans can be checked exactly. Clips are registered
 * as generated samples or found as files in a temporary folder. Playing one returns a voice id,
 * and Voices lists what is running with the gain and pan that result from source, distance and
 * mixer group. The scene tests attach the system to an application, whose frames carry object
 * positions and source settings into the voices. Constructing a system makes it the current one.
 */
#include "engine/audio/AudioSystem.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

namespace hf {
namespace {

// A sine tone synthesised in code, the way the game makes its sounds.
std::vector<float> Tone(float seconds, int rate = 22050, float hz = 440.0f) {
    // One mono sample per tick of the rate: 0.5 s at 22050 Hz gives 11025 samples. Fractions of a
    // sample are cut off.
    std::vector<float> s(static_cast<std::size_t>(seconds * static_cast<float>(rate)));
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = 0.5f * std::sin(2.0f * PI * hz * static_cast<float>(i) / static_cast<float>(rate));
    }
    return s;
}

// The default folder is not expected to exist, so lookups find registered clips unless a test
// passes a folder of its own.
AudioOptions Headless(std::filesystem::path folder = "/nonexistent") {
    AudioOptions o;
    o.headless = true;
    o.clipFolder = std::move(folder);
    return o;
}

TEST(AudioSystem, HeadlessTracksVoicesUntilTheirClipEnds) {
    AudioSystem audio(Headless());
    EXPECT_EQ(AudioSystem::Current(), &audio);
    EXPECT_FALSE(audio.HasDevice());
    auto clip = audio.RegisterClip("door-unlock", Tone(0.5f), 22050);
    EXPECT_NEAR(clip->Length(), 0.5f, 1e-4);
    EXPECT_EQ(audio.FindClip("DOOR-UNLOCK"), clip);

    // No listener exists here, so the distance is measured from the origin: 11 units lies halfway
    // between the minimum 3 and the maximum 19. The null group means the master group.
    VoiceId id = audio.PlayClipAtPoint(clip, {11, 0, 0}, 1.0f, nullptr, 3.0f, 19.0f);
    ASSERT_NE(id, 0u);
    auto voices = audio.Voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].clipName, "door-unlock");
    EXPECT_EQ(voices[0].spatialBlend, 1.0f);
    EXPECT_FLOAT_EQ(voices[0].gain, 0.5f);  // halfway between 3 and 19
    EXPECT_FLOAT_EQ(voices[0].pan, 1.0f);   // to the listener's right
    EXPECT_EQ(voices[0].groupName, "Master");

    audio.Update(0.3f);
    EXPECT_TRUE(audio.IsPlaying(id));
    EXPECT_NEAR(audio.VoiceTime(id), 0.3, 1e-6);
    // The total is now 0.55 s, past the 0.5 s clip, so the voice ends during this update.
    audio.Update(0.25f);
    EXPECT_FALSE(audio.IsPlaying(id));
    EXPECT_TRUE(audio.Voices().empty());
    // History still has the sound after its voice has left the list.
    ASSERT_EQ(audio.History().size(), 1u);
    EXPECT_EQ(audio.History()[0].clipName, "door-unlock");
    EXPECT_EQ(audio.History()[0].position, Vec3(11, 0, 0));
}

TEST(AudioSystem, LoopsPlayOnAndVoicesCanBeStopped) {
    AudioSystem audio(Headless());
    auto clip = audio.RegisterClip("hum", Tone(0.1f), 22050);
    PlayRequest r;
    r.clip = clip;
    r.loop = true;
    VoiceId loop = audio.Play(r);
    // Only the clip is given, so the other request fields keep their defaults and the voice does
    // not loop.
    VoiceId once = audio.Play({clip});
    EXPECT_EQ(audio.CountPlaying("HUM"), 2);
    // Ten steps add up to 0.5 s, five lengths of the 0.1 s clip: the loop goes on while the single
    // play has ended.
    for (int i = 0; i < 10; ++i)
        audio.Update(0.05f);
    EXPECT_TRUE(audio.IsPlaying(loop));
    EXPECT_FALSE(audio.IsPlaying(once));
    audio.Stop(loop);
    audio.Stop(loop);  // twice is harmless
    // Id 0 stands for no voice, as a refused Play returns it, so stopping it does nothing.
    audio.Stop(0);
    EXPECT_FALSE(audio.IsPlaying(loop));
    // A voice that is gone reports -1, which cannot be mistaken for a playback time of zero.
    EXPECT_EQ(audio.VoiceTime(loop), -1.0);
    EXPECT_EQ(audio.Play({nullptr}), 0u);
}

TEST(AudioSystem, MixerParametersReachPlayingVoices) {
    AudioSystem audio(Headless());
    AudioMixerGroup& sfx = audio.Mixer().AddGroup("SFX");
    audio.Mixer().ExposeVolume("volSFX", sfx);
    auto clip = audio.RegisterClip("step", Tone(1.0f), 22050);
    PlayRequest r;
    r.clip = clip;
    r.volume = 0.5f;
    r.group = &sfx;
    VoiceId id = audio.Play(r);
    // The gain is already worked out when Play returns, before the first update.
    EXPECT_FLOAT_EQ(audio.Voices()[0].gain, 0.5f);
    // -40 dB is a gain of 0.01, so after the update the voice plays at 0.5 × 0.01 = 0.005.
    audio.Mixer().SetFloat("volSFX", -40.0f);  // 50 % in the settings
    audio.Update(0.01f);
    EXPECT_NEAR(audio.Voices()[0].gain, 0.005f, 1e-6);
    EXPECT_EQ(audio.Voices()[0].groupName, "SFX");
    audio.Mixer().SetFloat("volSFX", -80.0f);
    audio.Update(0.01f);
    EXPECT_EQ(audio.Voices()[0].gain, 0.0f);
    EXPECT_TRUE(audio.IsPlaying(id));  // silent, not stopped
}

TEST(AudioSystem, VoicesBeyondTheLimitAreDropped) {
    AudioOptions o = Headless();
    // The two limits differ so that each can be told apart: three voices may sound at once while
    // the history keeps two records.
    o.maxVoices = 3;
    o.historyLimit = 2;
    AudioSystem audio(o);
    auto clip = audio.RegisterClip("click", Tone(1.0f), 22050);
    // The capture must exist before the plays below, or the message about busy voices would be
    // missed.
    LogCapture log;
    std::vector<VoiceId> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(audio.Play({clip}));
    EXPECT_NE(ids[2], 0u);
    EXPECT_EQ(ids[3], 0u);
    EXPECT_EQ(ids[4], 0u);
    EXPECT_TRUE(log.ContainsSubstring("every voice is busy"));
    EXPECT_EQ(audio.Voices().size(), 3u);
    EXPECT_EQ(audio.History().size(), 2u);  // the oldest records make room
    // Stopping a voice frees its place at once; no update is needed before the next Play.
    audio.Stop(ids[0]);
    EXPECT_NE(audio.Play({clip}), 0u);
}

TEST(AudioSystem, RejectsClipsThatCannotBeRight) {
    AudioSystem audio(Headless());
    std::vector<float> three(3);
    // Three samples cannot be split into whole stereo frames. The next calls use a rate that is
    // too low, no channels and an empty name, each refused with the same exception type.
    EXPECT_THROW(audio.RegisterClip("odd", three, 22050, 2), std::invalid_argument);
    EXPECT_THROW(audio.RegisterClip("slow", three, 10, 1), std::invalid_argument);
    EXPECT_THROW(audio.RegisterClip("wide", three, 22050, 0), std::invalid_argument);
    EXPECT_THROW(audio.RegisterClip("", three, 22050, 1), std::invalid_argument);
    // Stereo samples are interleaved, so 88200 values are 44100 frames, which is one second and
    // not two.
    auto stereo = audio.RegisterClip("stereo", std::vector<float>(44100 * 2), 44100, 2);
    EXPECT_NEAR(stereo->Length(), 1.0f, 1e-6);
    EXPECT_EQ(audio.FindClip("nothing"), nullptr);
    audio.UnregisterClip("STEREO");
    EXPECT_EQ(audio.FindClip("stereo"), nullptr);
}

// Writes a 16-bit PCM file of silence. The integers are copied straight from memory, so the header
// is correct on little-endian machines, as the format stores the low byte first.
void WriteWav(const std::filesystem::path& path, int rate, int channels, int frames) {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames * channels));
    auto u32 = [](std::ofstream& o, std::uint32_t v) { o.write(reinterpret_cast<char*>(&v), 4); };
    auto u16 = [](std::ofstream& o, std::uint16_t v) { o.write(reinterpret_cast<char*>(&v), 2); };
    std::ofstream o(path, std::ios::binary);
    auto dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
    o.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus the
    // samples. For 11025 mono frames that is 36 + 22050.
    u32(o, 36 + dataBytes);
    o.write("WAVEfmt ", 8);
    u32(o, 16);
    u16(o, 1);
    u16(o, static_cast<std::uint16_t>(channels));
    u32(o, static_cast<std::uint32_t>(rate));
    u32(o, static_cast<std::uint32_t>(rate * channels * 2));
    u16(o, static_cast<std::uint16_t>(channels * 2));
    u16(o, 16);
    o.write("data", 4);
    u32(o, dataBytes);
    o.write(reinterpret_cast<const char*>(pcm.data()), dataBytes);
}

// The headers of an Ogg Vorbis stream: an identification page and a last page whose granule
// position is the stream's length in frames (enough for a headless system to time it).
void WriteOgg(const std::filesystem::path& path, int rate, int channels, std::uint64_t frames) {
    auto page = [](std::vector<unsigned char>& out, std::uint64_t granule,
                   const std::vector<unsigned char>& packet) {
        // The granule goes at offset 6 and the segment count in the last header byte; the other
        // fields stay zero. A single length byte follows, so a packet must be shorter than 255
        // bytes; the two used here have 30 and 40.
        unsigned char h[27] = {'O', 'g', 'g', 'S', 0, 0};
        std::memcpy(h + 6, &granule, 8);
        h[26] = 1;
        out.insert(out.end(), h, h + 27);
        out.push_back(static_cast<unsigned char>(packet.size()));
        out.insert(out.end(), packet.begin(), packet.end());
    };
    std::vector<unsigned char> id = {1,   'v', 'o', 'r', 'b', 'i',
                                     's', 0,   0,   0,   0,   static_cast<unsigned char>(channels)};
    auto r = static_cast<std::uint32_t>(rate);
    // The rate is stored low byte first: 44100 is 0xAC44, written as 44 AC 00 00.
    for (int i = 0; i < 4; ++i)
        id.push_back(static_cast<unsigned char>(r >> (8 * i)));
    // Zeros fill the identification packet from the 16 bytes set so far up to its full 30.
    id.resize(30, 0);
    std::vector<unsigned char> data;
    page(data, 0, id);
    // The packet is filler and not playable sound; the granule is what carries the length.
    page(data, frames, std::vector<unsigned char>(40, 0x55));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
}

TEST(AudioSystem, FindsClipFilesByNameIgnoringCase) {
    // The process id keeps test runs at the same time out of each other's folder, and the removal
    // clears what an earlier run may have left.
    auto dir = std::filesystem::temp_directory_path() / ("hf_audio_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "ambient");
    WriteWav(dir / "Door-Bash.wav", 22050, 1, 11025);
    WriteOgg(dir / "ambient" / "ambient-mainmenu.ogg", 44100, 2, 441000);
    // The name and extension fit, so the lookup gets as far as reading the file and fails there.
    std::ofstream(dir / "broken.wav") << "not a wave file";

    AudioSystem audio(Headless(dir));
    // A clip's name is the file name without its folder and extension, so the file in the ambient
    // subfolder is found by its bare name too.
    auto bash = audio.FindClip("door-bash");
    ASSERT_NE(bash, nullptr);
    EXPECT_NEAR(bash->Length(), 0.5f, 1e-4);
    EXPECT_EQ(audio.FindClip("DOOR-BASH"), bash);  // loaded once
    auto menu = audio.FindClip("Ambient-MainMenu");
    ASSERT_NE(menu, nullptr);
    // The length comes from the last granule: 441000 frames / 44100 Hz = 10 s.
    EXPECT_NEAR(menu->Length(), 10.0f, 1e-4);
    EXPECT_EQ(menu->Channels(), 2);

    // Names come from templates and network messages: they never reach outside the folder.
    WriteWav(dir.parent_path() / ("hf_outside_" + std::to_string(getpid()) + ".wav"), 22050, 1,
             100);
    // The file really exists, so the null result comes from the name being refused and not from a
    // missing file. Both a relative and an absolute path are tried.
    EXPECT_EQ(audio.FindClip("../hf_outside_" + std::to_string(getpid())), nullptr);
    EXPECT_EQ(
        audio.FindClip(dir.parent_path().string() + "/hf_outside_" + std::to_string(getpid())),
        nullptr);
    std::filesystem::remove(dir.parent_path() /
                            ("hf_outside_" + std::to_string(getpid()) + ".wav"));

    LogCapture log;
    EXPECT_EQ(audio.FindClip("broken"), nullptr);
    EXPECT_EQ(audio.FindClip("broken"), nullptr);
    EXPECT_EQ(log.At(LogLevel::Error).size(), 1u);  // a bad file is reported once
    std::filesystem::remove_all(dir);
}

// Sources and listeners as components, driven by the application's frames.
class AudioSceneTest : public ::testing::Test {
protected:
    // The types are registered here for the test that finds AudioSource by name, and attaching
    // makes RunFrame update this system.
    AudioSceneTest() : audio(Headless()) {
        RegisterAudioTypes();
        attached = audio.AttachTo(app);
        clip = audio.RegisterClip("footstep", Tone(1.0f), 22050);
    }
    Application app;
    AudioSystem audio;
    // Keeps the system attached to the application. Members are destroyed in reverse order, so the
    // attachment ends before the system and the application it connects go away.
    Subscription attached;
    std::shared_ptr<AudioClip> clip;
};

TEST_F(AudioSceneTest, SourceFollowsItsObjectAndTheListener) {
    GameObject& ears = GameObject::Create("Camera");
    ears.AddComponent<AudioListener>();
    GameObject& go = GameObject::Create("Enemy");
    auto& src = go.AddComponent<AudioSource>();
    src.clip = clip;
    src.spatialBlend = 1.0f;
    src.minDistance = 3.0f;
    src.maxDistance = 19.0f;
    src.loop = true;
    go.transform().SetPosition({-11, 0, 0});
    src.Play();
    app.RunFrame(0.02f);
    ASSERT_EQ(audio.Voices().size(), 1u);
    EXPECT_FLOAT_EQ(audio.Voices()[0].gain, 0.5f);
    EXPECT_FLOAT_EQ(audio.Voices()[0].pan, -1.0f);
    // The instance id links a voice back to the component that started it.
    EXPECT_EQ(audio.Voices()[0].sourceInstanceId, src.GetInstanceID());

    // The listener walks up to the source: full volume, centred.
    ears.transform().SetPosition({-11, 0, 0});
    app.RunFrame(0.02f);
    EXPECT_FLOAT_EQ(audio.Voices()[0].gain, 1.0f);
    EXPECT_FLOAT_EQ(audio.Voices()[0].pan, 0.0f);

    // Too far away: silent but still playing.
    go.transform().SetPosition({100, 0, 0});
    app.RunFrame(0.02f);
    EXPECT_EQ(audio.Voices()[0].gain, 0.0f);
    EXPECT_TRUE(src.isPlaying());
    // The source also moves back to the listener, where its gain would be 1, so the zero below can
    // only come from mute.
    src.mute = true;
    go.transform().SetPosition({-11, 0, 0});
    app.RunFrame(0.02f);
    EXPECT_EQ(audio.Voices()[0].gain, 0.0f);
}

TEST_F(AudioSceneTest, DisablingOrDestroyingTheSourceStopsIt) {
    GameObject& go = GameObject::Create("Radio");
    auto& src = go.AddComponent<AudioSource>();
    src.clip = clip;
    src.loop = true;
    src.Play();
    src.PlayOneShot(clip, 0.5f);
    EXPECT_EQ(audio.CountPlaying("footstep"), 2);
    // Deactivating the object stops both the looping clip and the one-shot at once, without a
    // frame in between.
    go.SetActive(false);
    EXPECT_EQ(audio.CountPlaying("footstep"), 0);
    go.SetActive(true);
    src.Play();
    app.RunFrame(0.02f);
    EXPECT_TRUE(src.isPlaying());
    // Destroy is carried out by a later frame, so the frames below must run before the voices are
    // checked.
    Destroy(go);
    app.RunFrame(0.02f);
    app.RunFrame(0.02f);
    EXPECT_TRUE(audio.Voices().empty());
}

TEST_F(AudioSceneTest, PlayOnAwakeOneShotsAndTime) {
    GameObject& go = GameObject::Create("Generator");
    auto& src = go.AddComponent<AudioSource>();
    EXPECT_FALSE(src.isPlaying());
    src.volume = 0.8f;
    src.PlayOneShot(clip, 0.5f);
    src.PlayOneShot(nullptr);
    ASSERT_EQ(audio.Voices().size(), 1u);
    // The one-shot's scale multiplies the source's volume: 0.8 × 0.5. The null clip before it
    // added no voice.
    EXPECT_FLOAT_EQ(audio.Voices()[0].gain, 0.4f);
    EXPECT_FALSE(src.isPlaying());  // a one-shot is not the source's clip

    // Play() without a clip plays nothing and does not fail.
    src.Play();
    EXPECT_FALSE(src.isPlaying());

    GameObject& other = GameObject::Create("Alarm");
    // The object is inactive before the component is added, so the clip and flags are in place
    // when activation wakes the source and starts it.
    other.SetActive(false);
    auto& alarm = other.AddComponent<AudioSource>();
    alarm.clip = clip;
    alarm.playOnAwake = true;
    alarm.loop = true;
    EXPECT_FALSE(alarm.isPlaying());
    other.SetActive(true);
    EXPECT_TRUE(alarm.isPlaying());
    for (int i = 0; i < 8; ++i)
        app.RunFrame(0.2f);
    EXPECT_NEAR(alarm.time(), 0.6f, 1e-4);  // 1.6 s into a looping 1 s clip
}

TEST_F(AudioSceneTest, ReflectedFieldsNameClipsAndGroups) {
    audio.Mixer().AddGroup("SFX");
    const ComponentType* type = TypeRegistry::Instance().Find("audiosource");
    ASSERT_NE(type, nullptr);
    GameObject& go = GameObject::Create("Speaker");
    auto& src = go.AddComponent<AudioSource>();
    // The field takes a clip's name, ignoring case, and stores the clip it belongs to.
    type->FindField("clip")->set(src, std::string("FOOTSTEP"));
    EXPECT_EQ(src.clip, clip);
    type->FindField("output")->set(src, std::string("sfx"));
    ASSERT_NE(src.outputAudioMixerGroup, nullptr);
    EXPECT_EQ(src.outputAudioMixerGroup->Name(), "SFX");
    // Reading gives the group's own spelling and not the text that was set.
    EXPECT_EQ(std::get<std::string>(type->FindField("output")->get(src)), "SFX");
    type->FindField("rolloffMode")->set(src, 1);
    EXPECT_EQ(src.rolloffMode, RolloffMode::Logarithmic);
    // An unknown name clears the field, while a value of the wrong type throws.
    type->FindField("clip")->set(src, std::string("no such clip"));
    EXPECT_EQ(src.clip, nullptr);
    EXPECT_THROW(type->FindField("clip")->set(src, 5), std::invalid_argument);
}

// The real SDL_mixer path, on SDL's dummy driver (no sound card needed).
TEST(AudioSystem, DeviceModePlaysThroughTheMixer) {
    // SDL reads the hint when it opens audio, so it must be set before the system is created.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    AudioOptions o = Headless();
    o.headless = false;
    AudioSystem audio(o);
    if (!audio.HasDevice())
        GTEST_SKIP() << "no audio driver here";
    auto clip = audio.RegisterClip("beep", Tone(2.0f), 22050);
    EXPECT_TRUE(clip->IsOnDevice());
    // Resampling can change the number of frames slightly, hence the wider tolerance.
    EXPECT_NEAR(clip->Length(), 2.0f, 0.01f);  // resampled to the device rate
    VoiceId id = audio.PlayClipAtPoint(clip, {5, 0, 0});
    ASSERT_NE(id, 0u);
    audio.Update(0.01f);
    EXPECT_TRUE(audio.IsPlaying(id));
    // A second system cannot take the device: it still tracks.
    {
        AudioSystem second(o);
        EXPECT_FALSE(second.HasDevice());
        // The newest system is current even without a device; when it is destroyed at the end of
        // the block, the first one takes over again.
        EXPECT_EQ(AudioSystem::Current(), &second);
    }
    EXPECT_EQ(AudioSystem::Current(), &audio);
    audio.Stop(id);
    EXPECT_FALSE(audio.IsPlaying(id));
}

}  // namespace
}  // namespace hf
