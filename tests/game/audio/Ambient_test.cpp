// Ambience: the crossfader's stepped fades on a hand-driven clock, and which ambience plays by
// scene, floor and zone.
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Strings.h"

#include "game/audio/AudioSourceCrossfade.h"
#include "game/audio/AudioTestSupport.h"

namespace hf::audio::test {
namespace {

// Checks ambience in two layers. The first fixture drives a bare crossfader that owns two looping
// sources: each new clip goes to the source that is not active and fades in while the other fades
// out, and Run moves the clock so that volumes can be read between steps. The second fixture
// checks the layer above, which picks a clip from the scene, the floor's base ambience and a list
// of entered zones, then hands it to a crossfader of its own. That choice lives partly in static
// state, so those tests call static functions and read the result back through the active clip.
class CrossfadeTest : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        fader = &GameObject::Create("Fader").AddComponent<AudioSourceCrossfade>();
        a = system->FindClip("house_ground");
        b = system->FindClip("storage_hum");
        // A null clip is a valid request to Play, meaning fade to silence, so a failed lookup has
        // to stop the test here instead of passing as silence.
        ASSERT_TRUE(a && b);
    }
    AudioSourceCrossfade* fader = nullptr;
    std::shared_ptr<AudioClip> a, b;
};

TEST_F(CrossfadeTest, SourcesStartSilentLoopingInTheAmbientGroup) {
    for (int i = 0; i < 2; ++i) {
        AudioSource& s = fader->Source(i);
        EXPECT_TRUE(s.loop);
        EXPECT_FLOAT_EQ(s.volume, 0.0f);
        EXPECT_FALSE(s.isPlaying());
        EXPECT_EQ(s.outputAudioMixerGroup, manager->ambientAudioMixer);
    }
}

// Play takes the first step itself, so the volume is already 1/15 before any time passes. The
// other changes come 1/15 s apart: 13 more steps reach 14/15, and the next change lands on 1.0 at
// 14/15 s, about 0.933 s.
TEST_F(CrossfadeTest, AOneSecondFadeMovesInFourteenEqualStepsAndLandsAfterFourteenFifteenths) {
    fader->Play(a);
    AudioSource& in = fader->Source(fader->ActivePlayer);
    EXPECT_EQ(fader->ActivePlayer, 1);
    EXPECT_TRUE(in.isPlaying());
    std::vector<float> levels{in.volume};
    float landedAt = -1.0f;
    // 90 frames are 1.5 s, well past the landing, so a volume that kept changing afterwards would
    // add extra levels and fail the count.
    for (int frame = 1; frame <= 90; ++frame) {
        Run(1.0f / 60.0f);
        // The volume holds still between steps, so exact comparison keeps one entry per step
        // however many frames it lasts.
        if (in.volume != levels.back())
            levels.push_back(in.volume);
        if (landedAt < 0 && in.volume == 1.0f)
            landedAt = static_cast<float>(frame) / 60.0f;
    }
    // 14 steps of 1/15 reach 14/15, then the volume is set to the target
    ASSERT_EQ(levels.size(), 15u);
    for (std::size_t i = 0; i < 14; ++i)
        EXPECT_NEAR(levels[i], static_cast<float>(i + 1) / 15.0f, 1e-5f) << i;
    EXPECT_EQ(levels.back(), 1.0f);
    // The landing is only seen at a frame's end, hence the tolerance of one frame.
    EXPECT_NEAR(landedAt, 14.0f / 15.0f, 1.0f / 60.0f + 1e-4f);
    EXPECT_FALSE(fader->IsFading(1));
}

TEST_F(CrossfadeTest, TheClipAlreadyPlayingNeitherRestartsNorFades) {
    fader->Play(a);
    // Longer than the one-second fade, so neither source is still fading when the same clip is
    // asked for again.
    Run(1.5f);
    const int active = fader->ActivePlayer;
    const float played = fader->Source(active).time();
    fader->Play(a);
    EXPECT_EQ(fader->ActivePlayer, active);
    EXPECT_FALSE(fader->IsFading(0));
    EXPECT_FALSE(fader->IsFading(1));
    Run(0.5f);
    // The playing position moved on by just the time run; a restart would have put it near 0.5 s.
    EXPECT_NEAR(fader->Source(active).time(), played + 0.5f, 0.05f);
    EXPECT_FLOAT_EQ(fader->Source(active).volume, 1.0f);
}

TEST_F(CrossfadeTest, AnInterruptedFadeResumesFromTheVolumeReached) {
    fader->Play(a);
    // Half a second gives the immediate step and seven more, about 8/15. The bounds below only
    // make sure the fade is caught midway.
    Run(0.5f);
    AudioSource& first = fader->Source(1);
    const float reached = first.volume;
    ASSERT_GT(reached, 0.3f);
    ASSERT_LT(reached, 0.7f);
    // The step size comes from the distance left: from 8/15 down to 0 it is 8/225, so the first
    // source drops at once from about 0.533 to 0.498.
    fader->Play(b);
    EXPECT_EQ(fader->ActivePlayer, 0);
    EXPECT_EQ(fader->Source(0).clip, b);
    // the fade out starts from the reached level, one step down, not from full volume
    EXPECT_NEAR(first.volume, reached - reached / 15.0f, 1e-5f);
    Run(0.5f);
    const float outHalf = first.volume;
    EXPECT_LT(outHalf, reached);
    EXPECT_GT(outHalf, 0.0f);
    // interrupted again: back to a, which fades in from where its source got to
    fader->Play(a);
    EXPECT_EQ(fader->ActivePlayer, 1);
    EXPECT_NEAR(first.volume, outHalf + (1.0f - outHalf) / 15.0f, 1e-5f);
    Run(1.0f);
    EXPECT_FLOAT_EQ(first.volume, 1.0f);
    EXPECT_FLOAT_EQ(fader->Source(0).volume, 0.0f);
}

// The step count is the duration times 15, and below one step there is nothing to spread out, so
// Play sets the target volume before it returns, for fading in and out alike.
TEST_F(CrossfadeTest, AFadeShorterThanOneStepLandsAtOnce) {
    fader->fadeDuration = 0.05f;  // 0.75 steps
    fader->Play(a);
    EXPECT_FLOAT_EQ(fader->Source(1).volume, 1.0f);
    EXPECT_FALSE(fader->IsFading(1));
    fader->Play(nullptr);
    EXPECT_FLOAT_EQ(fader->Source(1).volume, 0.0f);
    EXPECT_EQ(fader->ActiveClip(), nullptr);
}

TEST_F(CrossfadeTest, MuteActsOnBothSources) {
    fader->SetMute(true);
    EXPECT_TRUE(fader->mute());
    EXPECT_TRUE(fader->Source(0).mute && fader->Source(1).mute);
    fader->SetMute(false);
    EXPECT_FALSE(fader->mute());
}

// ---- which ambience ----

class AmbientTest : public AudioFixture {
protected:
    // The scenes are empty, as only their names matter here. Both the ambience object and the
    // manager's object must outlive LoadScene, or the tests would be left with dangling pointers
    // after the first scene change. The single frame lets Start run before a test looks at what
    // plays.
    void SetUp() override {
        AudioFixture::SetUp();
        app->scenes().RegisterScene("MenuScene", [](Scene&) {});
        app->scenes().RegisterScene("GameScene", [](Scene&) {});
        app->scenes().RegisterScene("MapEditorScene", [](Scene&) {});
        GameObject& go = GameObject::Create("Ambient");
        DontDestroyOnLoad(go);
        DontDestroyOnLoad(*managerObject);
        ambient = &go.AddComponent<AmbientAudio>();
        Run(1.0f / 60.0f);  // Start
    }
    // The entry the active source's clip belongs to.
    std::string Playing() const {
        auto clip = ambient->audioCrossfade->ActiveClip();
        if (!clip)
            return "";
        const AudioEntry* e = AmbientAudio::FindAudioEntryByClip(clip->Name());
        return e ? e->clipName : "?";
    }
    // AddZone accepts any component as the zone's identity; the crossfader added here just serves
    // as one and is never played.
    Component& Zone(const char* name) {
        return GameObject::Create(name).AddComponent<AudioSourceCrossfade>();
    }
    AmbientAudio* ambient = nullptr;
};

TEST_F(AmbientTest, StartsWithTheMenuAndTheGameSceneIsSilentUntilAFloor) {
    EXPECT_EQ(AmbientAudio::main, ambient);
    EXPECT_EQ(Playing(), "ambient-mainmenu");
    app->scenes().LoadScene("GameScene");
    EXPECT_EQ(Playing(), "");
    EXPECT_FALSE(AmbientAudio::baseAmbient.has_value());
    AmbientAudio::Play(std::string("house_ground"), true);
    EXPECT_EQ(Playing(), "house_ground");
    EXPECT_EQ(AmbientAudio::baseAmbient, "house_ground");
    app->scenes().LoadScene("MenuScene");
    EXPECT_EQ(Playing(), "ambient-mainmenu");
    app->scenes().LoadScene("MapEditorScene");
    EXPECT_EQ(Playing(), "");
}

// Zones act as a stack over the base: with storage_hum and then house_basement entered, removing
// the latter uncovers storage_hum, and removing that uncovers the floor. The mixed-case floor name
// also shows that lookup ignores case while the base keeps the text it was given.
TEST_F(AmbientTest, AZoneOverridesTheFloorTheLastEnteredWinsAndLeavingRestores) {
    AmbientAudio::Play(std::string("House_Ground"), true);
    Component& a = Zone("A");
    Component& b = Zone("B");
    AmbientAudio::AddZone(a, "storage_hum");
    EXPECT_EQ(Playing(), "storage_hum");
    EXPECT_EQ(AmbientAudio::baseAmbient, "House_Ground");  // a zone is not the base
    AmbientAudio::AddZone(b, "house_basement");
    EXPECT_EQ(Playing(), "house_basement");
    AmbientAudio::RemoveZone("house_basement");
    EXPECT_EQ(Playing(), "storage_hum");
    AmbientAudio::RemoveZone("storage_hum");
    EXPECT_EQ(Playing(), "house_ground");
    // a floor change while in a zone keeps the zone's sound once refreshed
    AmbientAudio::AddZone(a, "storage_hum");
    AmbientAudio::Play(std::string("house_upstairs"), true);
    AmbientAudio::RefreshSources();
    EXPECT_EQ(Playing(), "storage_hum");
    AmbientAudio::RemoveZone("storage_hum");
    // The floor chosen during the zone was remembered, so leaving gives the new floor and not
    // house_ground.
    EXPECT_EQ(Playing(), "house_upstairs");
}

// RemoveZone goes by sound name and takes out one entry per call, so two zones sharing a sound
// need two removals.
TEST_F(AmbientTest, OverlappingZonesWithOneSoundKeepItWhileEitherIsListed) {
    AmbientAudio::Play(std::string("house_ground"), true);
    Component& a = Zone("A");
    Component& b = Zone("B");
    AmbientAudio::AddZone(a, "storage_hum");
    AmbientAudio::AddZone(b, "storage_hum");
    AmbientAudio::RemoveZone("storage_hum");
    EXPECT_EQ(Playing(), "storage_hum");
    ASSERT_EQ(ambient->ambientZones.size(), 1u);
    EXPECT_EQ(ambient->ambientZones[0].zone.Get(), &a);  // the later-entered one went
    AmbientAudio::RemoveZone("storage_hum");
    EXPECT_EQ(Playing(), "house_ground");
}

TEST_F(AmbientTest, ADestroyedZoneDropsOutAndUnknownNamesPlaySilence) {
    AmbientAudio::Play(std::string("house_ground"), true);
    Component& a = Zone("A");
    AmbientAudio::AddZone(a, "storage_hum");
    Destroy(a.gameObject());
    // Destroy only queues the object; the flush carries it out, and the refresh then drops the
    // entry whose zone is gone, without any RemoveZone.
    app->FlushDestroyed();
    AmbientAudio::RefreshSources();
    EXPECT_TRUE(ambient->ambientZones.empty());
    EXPECT_EQ(Playing(), "house_ground");
    // An unknown name replaces the floor's sound with silence; the previous ambience does not
    // linger.
    AmbientAudio::Play(std::string("no-such-ambience"), true);
    EXPECT_EQ(Playing(), "");
    // a scene load forgets the zones
    AmbientAudio::AddZone(Zone("B"), "storage_hum");
    app->scenes().LoadScene("GameScene");
    EXPECT_TRUE(ambient->ambientZones.empty());
}

// Lookups work in both directions, entry to clip and clip to entry, and ignore case. An empty name
// or a sound outside the catalogue gives null.
TEST_F(AmbientTest, CatalogueLookupsForTheEditorsZonePicker) {
    auto clip = AmbientAudio::FindAudioClipByEntry("STORAGE_HUM");
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(EqualsIgnoreCase(clip->Name(), "storage_hum"));
    EXPECT_EQ(AmbientAudio::FindAudioClipByEntry(""), nullptr);
    EXPECT_EQ(AmbientAudio::FindAudioClipByEntry("door-bash"), nullptr);  // not an ambience
    EXPECT_EQ(AmbientAudio::FindAudioEntryByClip("HOUSE_GROUND")->clipName, "house_ground");
    EXPECT_EQ(AmbientAudio::FindAudioClip("house_upstairs")->Name(),
              system->FindClip("house_upstairs")->Name());
    EXPECT_EQ(AmbientAudio::GetAudioList().size(), AmbientAudio::ambientSounds().size());
}

}  // namespace
}  // namespace hf::audio::test
