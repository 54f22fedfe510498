/*
 * Checks the arithmetic that turns decibels, distance and direction into gains and pan, and then
 * the mixer that uses the same decibel scale for a tree of groups. The maths tests are tables of
 * inputs with expected results, run in a loop or as a parameterised suite. The mixer tests set
 * levels on groups or through exposed parameter names and read back the effective gain, which is
 * the product of the gains from the group up to the master. Each test builds its own values, so
 * they can run in any order.
 */
#include "engine/audio/AudioMath.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/audio/AudioMixer.h"

namespace hf {
namespace {

TEST(AudioMath, DecibelsAndGains) {
    struct Case {
        float db;
        float gain;
    };
    for (const Case& c : {Case{0, 1}, Case{-6.0206f, 0.5f}, Case{-20, 0.1f}, Case{-40, 0.01f},
                          Case{20, 10}, Case{40, 10} /* clamped to +20 dB */,
                          Case{-80, 0} /* the floor is silence */, Case{-200, 0}}) {
        EXPECT_NEAR(DecibelsToLinear(c.db), c.gain, 1e-4) << c.db << " dB";
    }
    // NaN gives exact silence, so a bad level cannot spread through the later multiplications.
    EXPECT_EQ(DecibelsToLinear(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_NEAR(LinearToDecibels(0.5f), -6.0206f, 1e-3);
    // Zero and negative gains have no finite logarithm, so they map to the floor.
    EXPECT_EQ(LinearToDecibels(0.0f), MIN_DECIBELS);
    EXPECT_EQ(LinearToDecibels(-1.0f), MIN_DECIBELS);
    // The round trip holds for levels between the floor and the +20 dB ceiling; beyond them
    // clamping loses the input.
    for (float db : {-60.0f, -12.5f, 0.0f, 6.0f}) {
        EXPECT_NEAR(LinearToDecibels(DecibelsToLinear(db)), db, 1e-3);
    }
}

struct AttenuationCase {
    float distance;
    float minDistance;
    float maxDistance;
    RolloffMode mode;
    float expected;
};

class AttenuationTest : public ::testing::TestWithParam<AttenuationCase> {};

TEST_P(AttenuationTest, FallsFromFullAtMinimumToSilenceAtMaximum) {
    const AttenuationCase& c = GetParam();
    EXPECT_NEAR(DistanceAttenuation(c.distance, c.minDistance, c.maxDistance, c.mode), c.expected,
                1e-4)
        << "distance " << c.distance;
}

constexpr RolloffMode LIN = RolloffMode::Linear;
constexpr RolloffMode LOG = RolloffMode::Logarithmic;

// Linear rows follow (max - d) / (max - min): from 3 to 19, distance 11 gives 8 / 16 = 0.5 and 15
// gives 4 / 16 = 0.25. With the reversed range 5 to 2 the minimum decides: 4 is full, 6 is silent.
INSTANTIATE_TEST_SUITE_P(
    AudioMath, AttenuationTest,
    ::testing::Values(
        AttenuationCase{0, 3, 19, LIN, 1}, AttenuationCase{3, 3, 19, LIN, 1},
        AttenuationCase{11, 3, 19, LIN, 0.5f}, AttenuationCase{15, 3, 19, LIN, 0.25f},
        // A monster hears a radius-10 sound up to 3 + 1.6 × 10 units, a survivor up to 13.
        AttenuationCase{18.9f, 3, 19, LIN, 0.1f / 16}, AttenuationCase{19, 3, 19, LIN, 0},
        AttenuationCase{13.5f, 3, 13, LIN, 0}, AttenuationCase{100, 3, 19, LIN, 0},
        // Logarithmic: (min/d - min/max) / (1 - min/max).
        AttenuationCase{1, 1, 11, LOG, 1},
        AttenuationCase{2, 1, 11, LOG, (0.5f - 1.f / 11) / (1 - 1.f / 11)},
        AttenuationCase{11, 1, 11, LOG, 0},
        AttenuationCase{5, 0, 10, LOG, 0.5f},  // no minimum: linear
        // Degenerate ranges give a hard edge instead of dividing by zero.
        AttenuationCase{2, 3, 3, LIN, 1}, AttenuationCase{4, 3, 3, LIN, 0},
        AttenuationCase{4, 5, 2, LOG, 1}, AttenuationCase{6, 5, 2, LOG, 0}));

TEST(AudioMath, PanFollowsTheSideOfTheListener) {
    struct Case {
        Vec2 source;
        float pan;
    };
    for (const Case& c : {Case{{10, 0}, 1}, Case{{-10, 0}, -1}, Case{{0, 10}, 0},
                          Case{{10, 10}, 0.70711f}, Case{{0, 0}, 0},
                          // Within the minimum distance (2) the pan shrinks to the centre.
                          Case{{1, 0}, 0.5f}, Case{{-0.5f, 0}, -0.25f}}) {
        // Expected values equal x / max(distance, 2): {10, 10} gives 10 / 14.142 = 0.70711, and
        // {1, 0} gives 1 / 2. A source on top of the listener is centred, with no division by
        // zero.
        EXPECT_NEAR(StereoPan({0, 0}, c.source, 2.0f), c.pan, 1e-4)
            << c.source.x << "," << c.source.y;
    }
    StereoGains centre = PanToGains(0);
    EXPECT_EQ(centre.left, 1);
    EXPECT_EQ(centre.right, 1);
    StereoGains right = PanToGains(1);
    EXPECT_EQ(right.left, 0);
    EXPECT_EQ(right.right, 1);
    // Panning lowers the far side and leaves the near side at full, so the centre plays both at 1.
    StereoGains halfLeft = PanToGains(-0.5f);
    EXPECT_EQ(halfLeft.left, 1);
    EXPECT_EQ(halfLeft.right, 0.5f);
    EXPECT_EQ(PanToGains(-7).right, 0);  // clamped
}

TEST(AudioMath, VoiceMixBlendsTwoAndThreeDimensions) {
    VoiceSpatial flat;  // 2D
    // With no spatial blend the position is ignored: the gain is 0.8 × 0.5 although the source is
    // 100 units away.
    VoiceMix m = ComputeVoiceMix(0.8f, 0.5f, flat, {0, 0, -10}, {100, 0, 0});
    EXPECT_FLOAT_EQ(m.gain, 0.4f);
    EXPECT_EQ(m.pan, 0);

    VoiceSpatial world{1.0f, 3.0f, 19.0f, RolloffMode::Linear};
    // Counting z would make the distance about 14.9 and the gain about 0.26 instead of 0.5.
    m = ComputeVoiceMix(1.0f, 1.0f, world, {0, 0, -10}, {11, 0, 0});
    EXPECT_FLOAT_EQ(m.gain, 0.5f);  // the listener's z (the camera's height) does not count
    EXPECT_FLOAT_EQ(m.pan, 1.0f);

    VoiceSpatial half{0.5f, 3.0f, 19.0f, RolloffMode::Linear};
    // At the maximum distance the 3D part is silent, so half the 2D gain remains: 0.5 × 1 + 0.5 ×
    // 0. The pan is scaled by the blend too.
    m = ComputeVoiceMix(1.0f, 1.0f, half, {}, {-19, 0, 0});
    EXPECT_FLOAT_EQ(m.gain, 0.5f);
    EXPECT_FLOAT_EQ(m.pan, -0.5f);
}

// The game's volume settings: percent -> -80 + 0.8 × n dB on an exposed parameter.
TEST(AudioMixer, ExposedParametersInDecibels) {
    AudioMixer mixer;
    AudioMixerGroup& sfx = mixer.AddGroup("SFX");
    AudioMixerGroup& amb = mixer.AddGroup("Ambient");
    mixer.ExposeVolume("volSFX", sfx);
    mixer.ExposeVolume("volAmbient", amb);
    struct Case {
        int percent;
        float gain;
    };
    // 50 % becomes -80 + 40 = -40 dB, a gain of 0.01; 75 % becomes -20 dB, a gain of 0.1; 0 %
    // lands on the floor and is silent.
    for (const Case& c : {Case{100, 1.0f}, Case{50, 0.01f}, Case{75, 0.1f}, Case{0, 0.0f}}) {
        float db = -80.0f + 0.8f * static_cast<float>(c.percent);
        ASSERT_TRUE(mixer.SetFloat("volSFX", db));
        float back = 1;
        // Parameter names ignore case, and reading returns the decibels, not the gain.
        ASSERT_TRUE(mixer.GetFloat("VOLSFX", back));
        EXPECT_FLOAT_EQ(back, db);
        EXPECT_NEAR(sfx.EffectiveGain(), c.gain, 1e-5) << c.percent << "%";
        EXPECT_FLOAT_EQ(amb.EffectiveGain(), 1.0f);  // other groups untouched
    }
    float untouched = 123;
    EXPECT_FALSE(mixer.SetFloat("volMusic", 0));
    EXPECT_FALSE(mixer.GetFloat("volMusic", untouched));
    // A failed read leaves the output argument as it was.
    EXPECT_EQ(untouched, 123);
    EXPECT_TRUE(mixer.SetFloat("volAmbient", 500));
    EXPECT_FLOAT_EQ(amb.VolumeDecibels(), MAX_DECIBELS);
    EXPECT_TRUE(mixer.ClearFloat("volAmbient"));
    EXPECT_FLOAT_EQ(amb.VolumeDecibels(), 0);
    // The names keep the spelling and order in which they were exposed.
    EXPECT_EQ(mixer.ExposedParameters(), (std::vector<std::string>{"volSFX", "volAmbient"}));
}

TEST(AudioMixer, GroupsMultiplyDownTheTree) {
    AudioMixer mixer;
    AudioMixerGroup& music = mixer.AddGroup("Music");
    AudioMixerGroup& stingers = mixer.AddGroup("Stingers", &music);
    EXPECT_EQ(&mixer.AddGroup("music"), &music);  // names are unique ignoring case
    EXPECT_EQ(mixer.FindGroup("STINGERS"), &stingers);
    EXPECT_EQ(stingers.Parent(), &music);
    EXPECT_EQ(music.Parent(), &mixer.Master());
    mixer.Master().SetVolumeDecibels(-6.0206f);
    music.SetVolumeDecibels(-20.0f);
    // -6.0206 dB on the master is 0.5 and -20 dB on the parent is 0.1, so the child at 0 dB plays
    // at 0.05.
    EXPECT_NEAR(stingers.EffectiveGain(), 0.05f, 1e-5);
    music.SetMuted(true);
    EXPECT_EQ(stingers.EffectiveGain(), 0.0f);
    music.SetMuted(false);
    music.SetVolumeDecibels(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(music.VolumeDecibels(), MIN_DECIBELS);
    // Re-exposing a name moves it to the new group.
    mixer.ExposeVolume("vol", music);
    mixer.ExposeVolume("VOL", stingers);
    mixer.SetFloat("vol", -10);
    EXPECT_EQ(stingers.VolumeDecibels(), -10);
    EXPECT_EQ(mixer.ExposedParameters().size(), 1u);
}

}  // namespace
}  // namespace hf
