// One-shot sounds: volume mapping, Play by name, 3D distances, the hearing trigger and the
// registry the monster queries, and footstep sets by tile.
#include <gtest/gtest.h>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/SpriteRenderer.h"

#include "game/audio/AudioObject.h"
#include "game/audio/AudioTestSupport.h"
#include "game/audio/TileFootstep.h"

namespace hf::audio::test {
namespace {

// Entries chosen around the hearing limit of 0.5: "loud" lies well above it and "edge" exactly on
// it. "ui" gives no radius and is not 3D, and "ghost" has a radius but no clip file.
const char* RADIUS_BANK = R"({"audioEntryList": [{"listName": "fx", "entries": [
  {"clipName": "loud", "clipAudioRadius": 10, "volume": 0.7, "audioClips": ["impact-1"]},
  {"clipName": "edge", "clipAudioRadius": 0.5, "audioClips": ["impact-2"]},
  {"clipName": "ui", "is3D": false, "mixerGroup": "UI", "audioClips": ["button-click"]},
  {"clipName": "ghost", "clipAudioRadius": 8, "audioClips": ["no-such-clip"]}]}]})";

using AudioManagerTest = AudioFixture;

TEST(AudioManagerVolume, RemapsSettingsToDecibels) {
    struct Case {
        int setting;
        float db;
    };
    // The range 0 to 100 maps linearly onto -80 to 0 dB, 0.8 dB per step: 25 gives 20 - 80 = -60.
    // Settings outside the range are clamped, so 150 gives 0 and -5 gives -80.
    for (Case c : {Case{100, 0.0f}, Case{50, -40.0f}, Case{0, -80.0f}, Case{25, -60.0f},
                   Case{150, 0.0f}, Case{-5, -80.0f}})
        EXPECT_FLOAT_EQ(AudioManager::RemapVolume(c.setting), c.db) << c.setting;
}

TEST_F(AudioManagerTest, SettingsDriveTheExposedMixerParametersAtOnce) {
    // Starts at a value other than the expected 0, so a GetFloat that succeeds without writing
    // would be noticed.
    float db = 1.0f;
    ASSERT_TRUE(system->Mixer().GetFloat("volSFX", db));
    EXPECT_FLOAT_EQ(db, 0.0f);
    core::GameSettings::currentSettings.sfxVolume = 50;
    core::GameSettings::currentSettings.ambVolume = 0;
    // Changing the fields tells nobody; this event makes the manager push them to the mixer. No
    // frame runs before the checks, so the change has to arrive within the call.
    core::GameSettings::onSettingsChanged.Invoke();
    ASSERT_TRUE(system->Mixer().GetFloat("volSFX", db));
    EXPECT_FLOAT_EQ(db, -40.0f);
    ASSERT_TRUE(system->Mixer().GetFloat("volAmbient", db));
    EXPECT_FLOAT_EQ(db, -80.0f);
    EXPECT_FLOAT_EQ(manager->ambientAudioMixer->VolumeDecibels(), -80.0f);
    EXPECT_FLOAT_EQ(manager->sfxAudioMixer->Gain(), DecibelsToLinear(-40.0f));
}

TEST_F(AudioManagerTest, PlaysByNameIgnoringCaseAndNothingForUnknownNames) {
    AudioObject* o = AudioManager::Play("DOOR-Bash", {2, 3}, true, false);
    ASSERT_NE(o, nullptr);
    // The object carries the catalogue's lower-case name, not the spelling passed to Play.
    EXPECT_EQ(o->soundName, "door-bash");
    EXPECT_EQ(o->Position(), Vec2(2, 3));
    ASSERT_EQ(system->Voices().size(), 1u);
    EXPECT_EQ(system->Voices()[0].groupName, "SFX");
    EXPECT_FLOAT_EQ(system->Voices()[0].spatialBlend, 1.0f);

    EXPECT_EQ(AudioManager::Play("no-such-sound", {0, 0}, true, true), nullptr);
    // Still the one voice of the first call: an unknown name must not start a voice either.
    EXPECT_EQ(system->Voices().size(), 1u);
}

TEST_F(AudioManagerTest, WithoutAManagerNothingPlays) {
    Destroy(*managerObject);
    // Carries out the pending destruction without running a frame. main has to be null afterwards,
    // because the static Play can still be called when no manager is left.
    app->FlushDestroyed();
    EXPECT_EQ(AudioManager::main, nullptr);
    EXPECT_EQ(AudioManager::Play("door-bash", {0, 0}, true, true), nullptr);
    EXPECT_TRUE(system->Voices().empty());
}

TEST_F(AudioManagerTest, ASecondManagerTakesOver) {
    GameObject& other = GameObject::Create("Audio 2");
    AudioManager& second = other.AddComponent<AudioManager>();
    EXPECT_EQ(AudioManager::main, &second);
    // The new manager is already main before this flush, which then removes the old object. From
    // here on the fixture's manager and managerObject must not be used.
    app->FlushDestroyed();
    EXPECT_EQ(app->Find("Audio"), nullptr);
}

TEST_F(AudioManagerTest, ThreeDimensionalDistancesGrowForAListenerInTheMonstersForm) {
    manager->SetBank(std::make_shared<AudioBank>(AudioBank::Parse(RADIUS_BANK)));
    AudioObject* o = AudioManager::Play("loud", {0, 0}, true, true);
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->audioSource->minDistance, 3.0f);
    // With radius 10 the sound reaches 13 units, and 19 once listenerIsEnemy is set. The test
    // plays the sound again after setting the flag and checks the new object.
    EXPECT_FLOAT_EQ(o->audioSource->maxDistance, 13.0f);
    EXPECT_FLOAT_EQ(o->audioSource->volume, 0.7f);
    manager->listenerIsEnemy = true;
    o = AudioManager::Play("loud", {0, 0}, true, true);
    EXPECT_FLOAT_EQ(o->audioSource->maxDistance, 19.0f);
    o = AudioManager::Play("ui", {0, 0});
    EXPECT_FLOAT_EQ(o->audioSource->spatialBlend, 0.0f);
    // The newest voice is last in the list; its group comes from the entry's mixerGroup.
    EXPECT_EQ(system->Voices().back().groupName, "UI");
}

TEST_F(AudioManagerTest, OnlyARadiusAboveHalfAUnitPlayedWithRadiusAlerts) {
    manager->SetBank(std::make_shared<AudioBank>(AudioBank::Parse(RADIUS_BANK)));
    struct Case {
        const char* name;
        bool playRadius;
        bool audible;
    };
    // "edge" shows that the comparison is strict: a radius of exactly 0.5 does not alert. "ghost"
    // is audible although nothing can be heard, since hearing depends on the radius and not on the
    // clip.
    for (Case c : {Case{"loud", true, true}, Case{"loud", false, false}, Case{"edge", true, false},
                   Case{"ghost", true, true}}) {
        AudioObject* o = AudioManager::Play(c.name, {0, 0}, true, c.playRadius);
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_EQ(o->audible, c.audible) << c.name << " playRadius " << c.playRadius;
    }
}

TEST_F(AudioManagerTest, SoundObjectsLiveAsLongAsTheirClip) {
    manager->SetBank(std::make_shared<AudioBank>(AudioBank::Parse(RADIUS_BANK)));
    AudioObject* o = AudioManager::Play("loud", {0, 0}, true, true);
    // Copied now because the object is gone after the second Run, when o must not be used.
    const float length = o->lifetime;
    EXPECT_FLOAT_EQ(length, system->FindClip("impact-1")->Length());
    // a missing clip still makes a short audible sound object
    AudioObject* ghost = AudioManager::Play("ghost", {0, 0}, true, true);
    EXPECT_FLOAT_EQ(ghost->lifetime, AudioObject::NO_CLIP_LIFETIME);
    EXPECT_EQ(AudioObject::All().size(), 2u);
    // Stops 0.1 s before the clip ends: the ghost has expired and "loud" is still there. The next
    // 0.2 s carry it past the end.
    Run(length - 0.1f);
    EXPECT_EQ(AudioObject::All().size(), 1u);
    EXPECT_EQ(system->CountPlaying("impact-1"), 1);
    Run(0.2f);
    EXPECT_TRUE(AudioObject::All().empty());
    EXPECT_EQ(system->CountPlaying("impact-1"), 0);
}

TEST_F(AudioManagerTest, AudibleSoundsAreFoundByRadiusAndFloorNearestFirst) {
    manager->SetBank(std::make_shared<AudioBank>(AudioBank::Parse(RADIUS_BANK)));
    AudioObject* near0 = AudioManager::Play("loud", {1, 0}, true, true);
    near0->floorIndex = 0;
    AudioObject* far0 = AudioManager::Play("loud", {9, 0}, true, true);
    far0->floorIndex = 0;
    AudioObject* floor1 = AudioManager::Play("loud", {0, 0}, true, true);
    floor1->floorIndex = 1;
    // Its floorIndex is left as Play set it, unlike the three above; such a sound counts as heard
    // on every floor.
    AudioObject* unknown = AudioManager::Play("loud", {-5, 0}, true, true);
    (void)AudioManager::Play("loud", {0, 0}, true, false);  // not audible
    (void)AudioManager::Play("edge", {0, 0}, true, true);   // radius too small

    using V = std::vector<AudioObject*>;
    // Distances are 1, 5 and 9, all within the radius of 10. floor1 is nearest at 0 but lies on
    // another floor.
    EXPECT_EQ(AudioObject::Audible({0, 0}, 0), (V{near0, unknown, far0}));
    EXPECT_EQ(AudioObject::Audible({0, 0}, 1), (V{floor1, unknown}));
    // far0 is 11 units from here, just beyond its radius of 10.
    EXPECT_EQ(AudioObject::Audible({20, 0}, 0), V{});
    // The factor stretches each radius to 15, which takes in far0 at 11 but not near0 at 19 or
    // unknown at 25.
    EXPECT_EQ(AudioObject::Audible({20, 0}, 0, 1.5f), (V{far0}));
    // Floor -1 turns the floor filter off: the four audible sounds are found, the two inaudible
    // ones are still left out.
    EXPECT_EQ(AudioObject::Audible({0, 0}, -1).size(), 4u);
}

TEST_F(AudioManagerTest, TheWorldCanSetTheFloorOfEachNewSound) {
    int seen = 0;
    // The handler runs inside Play, so the floor is already set when the caller gets the object.
    Subscription s = AudioObject::onCreate.Subscribe([&](AudioObject& o) {
        ++seen;
        o.floorIndex = 2;
    });
    AudioObject* o = AudioManager::Play("footstep-wood", {0, 0}, true, true);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(o->floorIndex, 2);
    EXPECT_EQ(AudioObject::Audible({0, 0}, 2), std::vector<AudioObject*>{o});
    EXPECT_TRUE(AudioObject::Audible({0, 0}, 1).empty());
}

// Does not use the fixture, which would create an audio system. The settings are static and
// therefore reset by hand.
TEST(AudioManagerHeadless, WithoutAnyAudioSystemSoundsAndAmbienceStillRunSilently) {
    core::GameSettings::currentSettings = core::GameSettings{};
    Application app;
    ASSERT_EQ(AudioSystem::Current(), nullptr);
    GameObject& go = GameObject::Create("Audio");
    AudioManager& m = go.AddComponent<AudioManager>();
    EXPECT_EQ(m.ambientAudioMixer, nullptr);
    ASSERT_NE(m.FindSound("footstep-wood"), nullptr);
    AudioObject* o = AudioManager::Play("footstep-wood", {1, 1}, true, true);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->audible);
    // With no system there is no clip to take a length from, so the fixed lifetime applies.
    EXPECT_FLOAT_EQ(o->lifetime, AudioObject::NO_CLIP_LIFETIME);
    EXPECT_EQ(AudioObject::Audible({0, 0}, 0).size(), 1u);
    AmbientAudio& ambient = go.AddComponent<AmbientAudio>();
    app.RunFrame(0.5f);
    EXPECT_EQ(ambient.CurrentAmbient(), "ambient-mainmenu");
    AmbientAudio::Play(std::string("house_ground"), true);
    // The name changes within the call, before another frame runs.
    EXPECT_EQ(ambient.CurrentAmbient(), "house_ground");
    app.RunFrame(0.5f);
    // The footstep has now lived through three frames of 0.5 s, and its lifetime has run out
    // without any audio system.
    app.RunFrame(0.5f);
    EXPECT_TRUE(AudioObject::All().empty());
}

// ---- footsteps ----

TEST_F(AudioManagerTest, FootstepsFollowTheLastTileTouched) {
    GameObject& character = GameObject::Create("Character");
    TileFootstep& steps = character.AddComponent<TileFootstep>();
    EXPECT_EQ(steps.currentTileAudioSet.audioSetName, "footstep-wood");
    // The return type is spelled out because a plain lambda would return the GameObject by value
    // instead of a reference to the created one.
    auto tile = [](const char* sprite) -> GameObject& {
        GameObject& t = GameObject::Create(sprite);
        t.AddComponent<SpriteRenderer>().SetSpriteName(sprite);
        return t;
    };
    GameObject& carpet = tile("carpet_red");
    // The folder in front of the sprite name must not prevent the match.
    GameObject& checker = tile("tiles/tiles_checker");
    GameObject& unknown = tile("painted_floor");
    steps.AddTile(carpet);
    EXPECT_EQ(steps.currentTileAudioSet.audioSetName, "footstep-carpet");
    steps.AddTile(checker);
    EXPECT_EQ(steps.currentTileAudioSet.audioSetName, "footstep-tile");
    steps.AddTile(unknown);
    // A sprite missing from the table gives the default set, not that of the tile touched before
    // it.
    EXPECT_EQ(steps.currentTileAudioSet.audioSetName, "footstep-wood");
    steps.RemoveTile(unknown);
    steps.RemoveTile(checker);
    // With the two later tiles gone, the carpet is the last one touched again, without being
    // re-entered.
    EXPECT_EQ(steps.currentTileAudioSet.audioSetName, "footstep-carpet");
    // the tile's sprite is read when the set is chosen
    carpet.GetComponent<SpriteRenderer>()->SetSpriteName("concrete");
    steps.Refresh();
    EXPECT_EQ(steps.currentTileAudioSet.audioSetName, "footstep-concrete");
    steps.RemoveTile(carpet);
    EXPECT_EQ(steps.currentTileAudioSet.audioSetName, "footstep-wood");
    // leaving a tile never entered changes nothing
    steps.RemoveTile(checker);
    // The checker tile was removed twice; the second call must neither fail nor leave anything in
    // the list.
    EXPECT_TRUE(steps.floorTiles.empty());
    for (const TileAudio& t : steps.tileFootstepData->tileAudios)
        EXPECT_NE(manager->FindSound(t.audioSetName), nullptr) << t.audioSetName;
}

}  // namespace
}  // namespace hf::audio::test
