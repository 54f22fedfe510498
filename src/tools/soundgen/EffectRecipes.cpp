// Recipes of the one-shot effects: footsteps, doors, props, items, bodies and the interface.
#include <cmath>

#include "tools/soundgen/Recipes.h"

namespace hf::soundgen::recipes {

namespace {

// A heel and a toe a few tens of milliseconds apart.
float ToeDelay(Rng& rng) {
    // The delay is drawn once per step and stored by the caller, so all layers of the toe land at
    // the same moment.
    return rng.Range(0.045f, 0.08f);
}

// A small room around a sound.
Signal Room(const Signal& s, Rng& rng, float size, float mix, float tail) {
    // The result is longer than the input by the tail. Reverb takes six draws from rng for its
    // comb lengths, so the same dry sound gets a slightly different room each time.
    return Reverb(s, size, 0.45f, mix, tail, rng);
}

}  // namespace

// ---- footsteps ----

Signal FootstepWood(Rng& rng, int /*v*/) {
    // The silence sets the length of the dry step. The latest layer, a creak of 0.25 s starting at
    // up to 0.08 s, ends by 0.33 s, so MixInto doesn't need to extend it.
    Signal s = Silence(0.45f);
    float toe = ToeDelay(rng);
    MixInto(s, Thump(rng.Range(85.0f, 110.0f), 0.09f, 0.2f), 0, 0.8f);
    MixInto(s, Knock(rng, rng.Range(170.0f, 230.0f), 0.07f, 0.2f), 0, 0.5f);
    MixInto(s, Knock(rng, rng.Range(200.0f, 260.0f), 0.05f, 0.15f), toe, 0.3f);
    // now and then a board gives a short creak under the weight
    if (rng.Uniform() < 0.6f) {
        Signal env = EnvLine(0.25f, {{0, 0}, {0.05f, 0.5f}, {0.25f, 0}});
        // The creak runs at base slips per second and gains 80 per second of time, so a base of 80
        // reaches 100 at its end. It starts with the toe, when the weight rolls forward.
        float base = rng.Range(60.0f, 110.0f);
        MixInto(s,
                Creak(
                    rng, 0.25f, [base](float t) { return base + 80.0f * t; }, env, 0.8f),
                toe, 0.35f);
    }
    // The low-pass comes before the room, so the reflections are built from the dulled sound as
    // well.
    return Room(Filter(s, FilterType::LowPass, 5000.0f), rng, 0.25f, 0.12f, 0.25f);
}

Signal FootstepTile(Rng& rng, int /*v*/) {
    Signal s = Silence(0.35f);
    // A shorter gap than on wood, 36 to 64 ms, gives a brisker step.
    float toe = ToeDelay(rng) * 0.8f;
    MixInto(s, NoiseBurst(rng, 0.03f, FilterType::HighPass, 2800.0f, 0.7f, 0.0003f, 0.012f), 0,
            0.7f);
    std::vector<Mode> hard = {{rng.Range(1700.0f, 1900.0f), 0.4f, 0.03f},
                              {rng.Range(2900.0f, 3300.0f), 0.3f, 0.025f},
                              {rng.Range(4400.0f, 4900.0f), 0.2f, 0.02f}};
    // The same three modes serve the heel and the toe, so both strikes ring at the same pitches as
    // one tile would; drawing them again would sound like two different tiles.
    MixInto(s, Modes(0.08f, hard), 0, 0.5f);
    MixInto(s, Thump(rng.Range(120.0f, 150.0f), 0.04f, 0.1f), 0, 0.5f);
    MixInto(s, NoiseBurst(rng, 0.025f, FilterType::HighPass, 3500.0f, 0.7f, 0.0003f, 0.01f), toe,
            0.45f);
    MixInto(s, Modes(0.06f, hard), toe, 0.3f);
    // a tiled room rings
    return Room(s, rng, 0.45f, 0.25f, 0.35f);
}

Signal FootstepCarpet(Rng& rng, int /*v*/) {
    Signal s = Silence(0.35f);
    // A longer gap than on wood, 54 to 96 ms, for a softer roll of the foot.
    float toe = ToeDelay(rng) * 1.2f;
    MixInto(
        s,
        NoiseBurst(rng, 0.12f, FilterType::LowPass, rng.Range(500.0f, 700.0f), 0.8f, 0.008f, 0.08f),
        0, 0.9f);
    // The noise above rises over 8 ms instead of a fraction of one, which removes the hard edge of
    // the contact. This low thump then carries the weight of the step.
    MixInto(s, Thump(rng.Range(70.0f, 90.0f), 0.07f, 0.15f), 0, 0.6f);
    MixInto(s, NoiseBurst(rng, 0.1f, FilterType::BandPass, 900.0f, 0.6f, 0.01f, 0.06f), toe, 0.35f);
    // Returned without Room: the step stays dry, and the low-pass at 2200 Hz takes off what
    // brightness is left.
    return Filter(s, FilterType::LowPass, 2200.0f);
}

Signal FootstepConcrete(Rng& rng, int /*v*/) {
    Signal s = Silence(0.4f);
    float toe = ToeDelay(rng);
    MixInto(s, Thump(rng.Range(75.0f, 95.0f), 0.05f, 0.15f), 0, 0.7f);
    MixInto(s,
            NoiseBurst(rng, 0.05f, FilterType::BandPass, rng.Range(1400.0f, 2000.0f), 0.9f, 0.0005f,
                       0.03f),
            0, 0.8f);
    // grit under the sole
    Signal grit = Mul(Filter(Dust(0.12f, 900.0f, rng), FilterType::HighPass, 1800.0f, 0.7f),
                      EnvAD(0.12f, 0.005f, 0.1f));
    // Grit falls halfway between heel and toe, 22 to 40 ms in. At 900 clicks per second over 0.12
    // s it holds about 108 grains, enough to crackle without merging into plain noise.
    MixInto(s, grit, toe * 0.5f, 1.2f);
    MixInto(s, NoiseBurst(rng, 0.06f, FilterType::BandPass, 2400.0f, 1.0f, 0.003f, 0.04f), toe,
            0.4f);
    return Room(s, rng, 0.55f, 0.2f, 0.4f);
}

Signal FootstepDirt(Rng& rng, int /*v*/) {
    Signal s = Silence(0.35f);
    float toe = ToeDelay(rng);
    MixInto(s, Thump(rng.Range(65.0f, 80.0f), 0.06f, 0.15f), 0, 0.6f);
    Signal crunch = Mul(Filter(Dust(0.18f, 1600.0f, rng), FilterType::BandPass, 1300.0f, 0.7f),
                        EnvAD(0.18f, 0.01f, 0.15f));
    // The band-pass keeps a small part of each one-sample click, so the crunch is raised threefold
    // to stand beside the other layers. Around 288 clicks over 0.18 s make it denser than the
    // concrete grit.
    MixInto(s, Scale(crunch, 3.0f), 0.005f);
    MixInto(s, NoiseBurst(rng, 0.1f, FilterType::LowPass, 900.0f, 0.7f, 0.01f, 0.08f), toe, 0.5f);
    return Filter(s, FilterType::LowPass, 4500.0f);
}

Signal FootstepMetal(Rng& rng, int /*v*/) {
    // Longer than the other steps because the heel clank alone lasts 0.6 s.
    Signal s = Silence(0.8f);
    float toe = ToeDelay(rng);
    MixInto(s, Thump(rng.Range(90.0f, 110.0f), 0.06f, 0.15f), 0, 0.6f);
    MixInto(s, Clank(rng, rng.Range(260.0f, 330.0f), 0.35f, 0.6f, 0.8f), 0, 0.35f);
    // The toe clank is quieter, shorter and duller: brightness 0.6 weights the partial i = 3 at
    // about 0.19, against about 0.29 at the heel's 0.8.
    MixInto(s, Clank(rng, rng.Range(300.0f, 360.0f), 0.25f, 0.4f, 0.6f), toe, 0.2f);
    return Room(Filter(s, FilterType::LowPass, 6000.0f), rng, 0.5f, 0.2f, 0.3f);
}

Signal EnemyFootstep(Rng& rng, int /*v*/) {
    // something heavy and wet: a deep thud, a squelch and the house answering
    Signal s = Silence(0.7f);
    MixInto(s, Thump(rng.Range(42.0f, 52.0f), 0.22f, 0.5f), 0, 1.0f);
    MixInto(s, NoiseBurst(rng, 0.2f, FilterType::LowPass, 350.0f, 0.9f, 0.003f, 0.15f), 0, 0.8f);
    // The band slides from 1400 Hz down to 500 Hz over the 0.18 s, which gives the wet, closing
    // sound. A longer noise with the same slope would drive the frequency towards zero.
    Signal squelch = SweepFilter(
        WhiteNoise(0.18f, rng), FilterType::BandPass, [](float t) { return 1400.0f - 5000.0f * t; },
        4.0f);
    MixInto(s, Mul(squelch, EnvAD(0.18f, 0.01f, 0.15f)), 0.02f, 0.5f);
    MixInto(s, Knock(rng, rng.Range(110.0f, 140.0f), 0.12f, 0.3f), 0.01f, 0.3f);
    return Room(Filter(s, FilterType::LowPass, 3000.0f), rng, 0.7f, 0.3f, 0.6f);
}

// ---- doors ----

Signal DoorOpen(Rng& rng, int /*v*/) {
    // The swing length is drawn first because the buffer, the envelope and the creak rate all
    // depend on it.
    float len = rng.Range(1.1f, 1.5f);
    Signal s = Silence(len + 0.3f);
    // the latch
    MixInto(s, Clank(rng, 1400.0f, 0.05f, 0.1f), 0, 0.3f);
    MixInto(s, Knock(rng, 260.0f, 0.04f, 0.1f), 0.05f, 0.3f);
    // the hinge: slow stick-slip speeding up as the door swings, then easing off
    float base = rng.Range(35.0f, 55.0f);
    // The third point lies at 0.66 s or later, since len is at least 1.1, so the points stay in
    // time order as EnvLine needs.
    Signal env = EnvLine(len, {{0, 0}, {0.15f, 0.8f}, {len * 0.6f, 1.0f}, {len, 0}});
    // The slip rate follows half a sine over the swing: with base 45 it climbs from 45 to 185 per
    // second at the middle and returns to 45.
    MixInto(s,
            Creak(
                rng, len, [base, len](float t) { return base + 140.0f * std::sin(PI * t / len); },
                env, rng.Range(0.9f, 1.2f)),
            0.12f, 0.9f);
    return Room(Filter(s, FilterType::LowPass, 3500.0f), rng, 0.5f, 0.22f, 0.5f);
}

Signal DoorClose(Rng& rng, int /*v*/) {
    Signal s = Silence(0.8f);
    float base = rng.Range(60.0f, 80.0f);
    // The creak fades to zero at 0.3 s, exactly when the thump and knock of the slam begin. The
    // latch clicks 10 ms after them.
    Signal env = EnvLine(0.3f, {{0, 0}, {0.1f, 0.6f}, {0.3f, 0}});
    MixInto(s,
            Creak(
                rng, 0.3f, [base](float t) { return base + 100.0f * t; }, env),
            0, 0.5f);
    MixInto(s, Thump(rng.Range(70.0f, 85.0f), 0.18f, 0.4f), 0.3f, 1.0f);
    MixInto(s, Knock(rng, rng.Range(140.0f, 170.0f), 0.14f, 0.4f), 0.3f, 0.7f);
    MixInto(s, Clank(rng, 1600.0f, 0.06f, 0.12f), 0.31f, 0.25f);
    return Room(s, rng, 0.6f, 0.3f, 0.7f);
}

Signal DoorLockedKey(Rng& rng, int /*v*/) {
    // the handle is tried: rattles against the bolt three times
    Signal s = Silence(0.9f);
    for (int i = 0; i < 3; ++i) {
        // The tries fall near 0.05, 0.22 and 0.39 s, each shifted by up to 20 ms. The earliest
        // start is 0.03 s, so no time goes negative, and the order of the tries can't change.
        float at = 0.05f + 0.17f * static_cast<float>(i) + rng.Range(-0.02f, 0.02f);
        MixInto(s, Clank(rng, rng.Range(900.0f, 1100.0f), 0.06f, 0.12f, 1.2f), at, 0.45f);
        // The wood answers 10 ms after the metal, so each try is heard as a handle moving and then
        // a door being pulled.
        MixInto(s, Knock(rng, rng.Range(180.0f, 220.0f), 0.06f, 0.15f), at + 0.01f, 0.7f);
    }
    return Room(s, rng, 0.45f, 0.2f, 0.4f);
}

Signal DoorLock(Rng& rng, int /*v*/) {
    Signal s = Silence(0.6f);
    // the key slides in, turns and the bolt shoots home
    Signal scrape = Mul(Filter(Dust(0.15f, 2500.0f, rng), FilterType::BandPass, 3000.0f, 1.5f),
                        EnvLine(0.15f, {{0, 0}, {0.05f, 1}, {0.15f, 0}}));
    // The scrape ends at 0.15 s, just before the first click at 0.17 s. The bolt at 0.27 s is a
    // clank and a knock struck together, metal against the wood around it.
    MixInto(s, scrape, 0, 0.6f);
    MixInto(s, Clank(rng, 1200.0f, 0.05f, 0.1f), 0.17f, 0.3f);
    MixInto(s, Clank(rng, 700.0f, 0.12f, 0.2f, 0.8f), 0.27f, 0.5f);
    MixInto(s, Knock(rng, 240.0f, 0.08f, 0.2f), 0.27f, 0.6f);
    return Room(s, rng, 0.4f, 0.18f, 0.3f);
}

Signal DoorUnlock(Rng& rng, int /*v*/) {
    Signal s = Silence(0.6f);
    Signal scrape = Mul(Filter(Dust(0.12f, 2500.0f, rng), FilterType::BandPass, 3200.0f, 1.5f),
                        EnvLine(0.12f, {{0, 0}, {0.04f, 1}, {0.12f, 0}}));
    MixInto(s, scrape, 0, 0.6f);
    // The order is turned round compared with DoorLock: the heavy bolt moves first, and the light,
    // high click comes last.
    MixInto(s, Clank(rng, 650.0f, 0.1f, 0.2f, 0.8f), 0.15f, 0.5f);
    MixInto(s, Knock(rng, 210.0f, 0.07f, 0.2f), 0.15f, 0.5f);
    MixInto(s, Clank(rng, 1300.0f, 0.04f, 0.08f), 0.26f, 0.25f);
    return Room(s, rng, 0.4f, 0.18f, 0.3f);
}

Signal DoorBash(Rng& rng, int /*v*/) {
    Signal s = Silence(1.0f);
    MixInto(s, Thump(rng.Range(55.0f, 70.0f), 0.3f, 0.6f), 0, 1.0f);
    MixInto(s, Knock(rng, rng.Range(120.0f, 150.0f), 0.2f, 0.5f), 0, 0.8f);
    // the wood cracks a little and the frame rattles
    MixInto(s, NoiseBurst(rng, 0.08f, FilterType::BandPass, 2200.0f, 0.8f, 0.0005f, 0.05f), 0.005f,
            0.6f);
    // At 60 per second this gives about 18 clicks in 0.3 s, few enough to be heard one by one as a
    // rattle. The narrow band takes most of their level away, which the scaling by 4 below makes
    // up for.
    Signal rattle = Mul(Filter(Dust(0.3f, 60.0f, rng), FilterType::BandPass, 900.0f, 3.0f),
                        EnvAD(0.3f, 0.001f, 0.3f));
    MixInto(s, Scale(rattle, 4.0f), 0.03f);
    // Saturation comes before the room, so the hit is thickened while the reverb tail stays
    // undistorted.
    return Room(Drive(s, 1.4f), rng, 0.65f, 0.3f, 0.8f);
}

Signal DoorDestroy(Rng& rng, int /*v*/) {
    Signal s = Silence(2.0f);
    MixInto(s, Thump(50.0f, 0.5f, 1.0f), 0, 1.0f);
    MixInto(s, Knock(rng, 110.0f, 0.3f, 0.6f), 0, 0.8f);
    // splinters: many short bright cracks spread over the fall
    for (int i = 0; i < 26; ++i) {
        // Multiplying two random numbers crowds the cracks towards the start: the average time is
        // about 0.23 s although they can fall as late as 0.9 s. The break is dense at first and
        // thins out.
        float at = rng.Range(0.0f, 0.9f) * rng.Uniform();
        MixInto(s,
                NoiseBurst(rng, 0.04f, FilterType::BandPass, rng.Range(1200.0f, 4000.0f), 1.2f,
                           0.0003f, rng.Range(0.01f, 0.03f)),
                at, rng.Range(0.2f, 0.5f));
    }
    // boards landing
    for (int i = 0; i < 3; ++i) {
        // Boards land near 0.35, 0.57 and 0.79 s, up to 0.1 s late. The spacing of 0.22 s exceeds
        // that spread, so landings stay at least 0.12 s apart.
        float at = 0.35f + 0.22f * static_cast<float>(i) + rng.Range(0.0f, 0.1f);
        MixInto(s, Knock(rng, rng.Range(150.0f, 260.0f), 0.12f, 0.3f), at, 0.5f);
        MixInto(s, Thump(rng.Range(70.0f, 90.0f), 0.1f, 0.3f), at, 0.4f);
    }
    return Room(Drive(s, 1.6f), rng, 0.75f, 0.35f, 1.2f);
}

Signal ExitOpen(Rng& rng, int /*v*/) {
    Signal s = Silence(3.6f);
    // heavy bolts thrown back, one after another
    MixInto(s, Clank(rng, 180.0f, 0.6f, 0.8f, 0.9f), 0, 0.5f);
    MixInto(s, Thump(70.0f, 0.2f, 0.4f), 0, 0.7f);
    MixInto(s, Clank(rng, 210.0f, 0.5f, 0.8f, 0.9f), 0.35f, 0.45f);
    // Each bolt is a clank and a thump at one time. The second pair, 0.35 s later, is tuned
    // differently and mixed lower so that it doesn't sound like a copy.
    MixInto(s, Thump(65.0f, 0.2f, 0.4f), 0.35f, 0.6f);
    // a big door swinging on old hinges
    Signal env = EnvLine(2.4f, {{0, 0}, {0.3f, 0.9f}, {1.8f, 1.0f}, {2.4f, 0}});
    // Over 2.4 s the sine argument reaches 3.12, just under pi, so the rate makes a single arch:
    // 25 slips per second, a peak of 65 near 1.2 s, then back to about 26. A longer creak would
    // enter the negative half and slow below 25.
    MixInto(s,
            Creak(
                rng, 2.4f, [](float t) { return 25.0f + 40.0f * std::sin(t * 1.3f); }, env, 0.6f),
            0.8f, 1.0f);
    // and the night air rushing in
    Signal air = Mul(Filter(BrownNoise(2.8f, rng), FilterType::LowPass, 500.0f),
                     EnvLine(2.8f, {{0, 0}, {1.2f, 0.5f}, {2.8f, 0}}));
    // The air starts with the creak at 0.8 s and lasts 2.8 s, which ends it exactly at the 3.6 s
    // of the buffer.
    MixInto(s, air, 0.8f, 0.6f);
    return Room(s, rng, 0.85f, 0.35f, 1.5f);
}

// ---- props and items ----

Signal GeneratorRepair(Rng& rng, int /*v*/) {
    // rendered longer than the loop; the table crossfades it to 4 s
    const float len = 5.0f;
    // a struggling motor coughing under the wrench
    Signal motor = Saw(len, [](float t) { return 31.0f + 3.0f * std::sin(t * 2.0f * PI * 1.5f); });
    // The low-pass at 180 Hz keeps roughly the first five or six harmonics of the 31 Hz saw, a
    // dull hum instead of a buzz.
    Signal hum = Filter(motor, FilterType::LowPass, 180.0f, 1.5f);
    // The throb swings the hum's gain between 0.2 and 1.0 three times a second. In a 4 s loop that
    // is 12 whole cycles, and the motor's 1.5 Hz wobble makes 6, so both meet the seam in phase.
    // Other rates should also give whole cycles.
    Signal throb = Sine(len, [](float) { return 3.0f; });
    for (std::size_t i = 0; i < hum.size(); ++i)
        hum[i] *= 0.6f + 0.4f * throb[i];
    Signal s = Scale(hum, 0.6f);
    // a ratchet: clicks at a steady rate (2 per 0.25 s) so the loop keeps its rhythm
    for (float at = 0.0f; at < len; at += 0.125f) {
        MixInto(s, Clank(rng, rng.Range(1800.0f, 2100.0f), 0.03f, 0.06f, 1.4f), at,
                rng.Range(0.1f, 0.18f));
    }
    // loose metal tinks and a wrench on the housing
    for (int i = 0; i < 7; ++i) {
        // Stopping 0.5 s before the end leaves space for the 0.4 s clank, so MixInto doesn't
        // lengthen the render.
        float at = rng.Range(0.0f, len - 0.5f);
        MixInto(s, Clank(rng, rng.Range(500.0f, 800.0f), 0.25f, 0.4f, 1.1f), at, 0.22f);
    }
    Signal grind = Mul(Filter(WhiteNoise(len, rng), FilterType::BandPass, 1200.0f, 2.0f),
                       EnvLine(len, {{0, 0.3f}, {len, 0.3f}}));
    MixInto(s, grind, 0, 0.25f);
    // A loop needs no added tail. Samples turns the 0 into its minimum, so the result is still one
    // sample longer than the input.
    return Room(s, rng, 0.5f, 0.2f, 0.0f);
}

Signal GeneratorComplete(Rng& rng, int /*v*/) {
    const float len = 3.5f;
    Signal s = Silence(len);
    MixInto(s, Clank(rng, 160.0f, 0.4f, 0.6f), 0, 0.5f);
    MixInto(s, Thump(60.0f, 0.2f, 0.4f), 0, 0.8f);
    // the engine catches and spins up to speed
    Signal spin =
        Saw(len - 0.2f, [](float t) { return 8.0f + 42.0f * (1.0f - std::exp(-t * 2.2f)); });
    // The saw climbs from 8 Hz towards 50 Hz with a time constant of about 0.45 s, when it has
    // reached roughly 35 Hz. The low-pass leaves the body of the engine and removes the bright
    // edge.
    Signal motor = Filter(spin, FilterType::LowPass, 260.0f, 1.2f);
    // The envelope is 3.3 s long and is mixed in at 0.2 s, so the motor fades out right at the end
    // of the buffer.
    Signal env = EnvLine(len - 0.2f, {{0, 0}, {0.3f, 0.8f}, {2.0f, 1.0f}, {len - 0.2f, 0}});
    MixInto(s, Mul(motor, env), 0.2f, 0.9f);
    // and the lights' mains buzz comes on
    Signal buzz =
        Filter(Saw(len - 1.0f, [](float) { return 100.0f; }), FilterType::BandPass, 1200.0f, 1.5f);
    // The band-pass around 1200 Hz leaves mostly the harmonics near the twelfth of the 100 Hz saw,
    // so it is heard as a thin buzz and not as a low note. It starts at 1 s and ends with the
    // motor.
    MixInto(s, Mul(buzz, EnvLine(len - 1.0f, {{0, 0}, {0.3f, 0.4f}, {len - 1.0f, 0}})), 1.0f, 0.3f);
    return Room(s, rng, 0.6f, 0.25f, 0.8f);
}

Signal KeyPickup(Rng& rng, int /*v*/) {
    Signal s = Silence(0.7f);
    MixInto(s, NoiseBurst(rng, 0.12f, FilterType::BandPass, 1500.0f, 0.8f, 0.01f, 0.08f), 0, 0.4f);
    // keys on a ring jingling against each other
    for (int i = 0; i < 6; ++i) {
        // Strikes fall between 0.05 and 0.3 s in no set order, so they overlap freely. The last
        // one still ends inside the 0.7 s buffer.
        float at = 0.05f + rng.Range(0.0f, 0.25f);
        // At these high bases Modes drops the upper partials, and three or four of the eight
        // remain, which keeps the keys small and thin.
        MixInto(s, Clank(rng, rng.Range(2100.0f, 3400.0f), 0.12f, 0.2f, 1.5f), at,
                rng.Range(0.12f, 0.25f));
    }
    return Room(s, rng, 0.35f, 0.15f, 0.3f);
}

Signal ItemPickup(Rng& rng, int /*v*/) {
    Signal s = Silence(0.5f);
    // cloth and a hand closing round something
    MixInto(s, NoiseBurst(rng, 0.2f, FilterType::BandPass, 1800.0f, 0.7f, 0.03f, 0.12f), 0, 0.6f);
    // The knock comes at 0.12 s, while the first rustle is still fading, and marks the moment of
    // the grip. The noise around it rises over 20 to 30 ms, so it reads as cloth and not as a
    // strike.
    MixInto(s, Knock(rng, rng.Range(300.0f, 400.0f), 0.05f, 0.15f), 0.12f, 0.5f);
    MixInto(s, NoiseBurst(rng, 0.15f, FilterType::BandPass, 3000.0f, 0.7f, 0.02f, 0.08f), 0.15f,
            0.3f);
    return Room(s, rng, 0.3f, 0.12f, 0.25f);
}

Signal MedkitUse(Rng& rng, int /*v*/) {
    Signal s = Silence(1.6f);
    // a zip pulled open: a fast train of little clicks
    float t = 0.0f;
    // Steps of 9 to 14 ms give about 32 to 50 clicks in 0.45 s. Each burst lasts 8 ms, less than
    // the shortest step, so the teeth of the zip stay separate.
    while (t < 0.45f) {
        MixInto(s, NoiseBurst(rng, 0.008f, FilterType::BandPass, 2600.0f, 2.0f, 0.0002f, 0.004f), t,
                0.5f);
        t += rng.Range(0.009f, 0.014f);
    }
    // a wrapper torn, a bandage pulled tight
    MixInto(s, NoiseBurst(rng, 0.3f, FilterType::BandPass, 3800.0f, 0.8f, 0.01f, 0.2f), 0.6f, 0.5f);
    Signal pull = SweepFilter(
        WhiteNoise(0.4f, rng), FilterType::BandPass, [](float u) { return 900.0f + 1800.0f * u; },
        3.0f);
    // The pull rises in pitch from 900 to 1620 Hz over its 0.4 s, like cloth growing tighter. It
    // follows the wrapper at 0.6 s, whose noise ends at 0.9 s.
    MixInto(s, Mul(pull, EnvLine(0.4f, {{0, 0}, {0.1f, 1}, {0.4f, 0}})), 1.0f, 0.4f);
    return Room(s, rng, 0.3f, 0.12f, 0.2f);
}

Signal FlashlightToggle(Rng& rng, int /*v*/) {
    Signal s = Silence(0.22f);
    // a stiff plastic switch: press and spring back
    std::vector<Mode> click = {{rng.Range(2300.0f, 2600.0f), 0.6f, 0.015f},
                               {rng.Range(3900.0f, 4300.0f), 0.4f, 0.01f},
                               {rng.Range(900.0f, 1100.0f), 0.3f, 0.02f}};
    MixInto(s, Modes(0.05f, click), 0, 0.7f);
    MixInto(s, NoiseBurst(rng, 0.01f, FilterType::HighPass, 3000.0f, 0.7f, 0.0002f, 0.004f), 0,
            0.5f);
    // The spring-back reuses the same modes at half the level 60 ms later, so press and release
    // clearly belong to one switch.
    MixInto(s, Modes(0.04f, click), 0.06f, 0.35f);
    // No room is added: the click is held close to the ear and stays dry and short.
    return s;
}

Signal Vent(Rng& rng, int /*v*/) {
    Signal s = Silence(1.6f);
    // the grate, then a body dragging through a hollow metal duct
    MixInto(s, Clank(rng, 420.0f, 0.3f, 0.5f), 0, 0.45f);
    Signal drag = Mul(Filter(BrownNoise(1.0f, rng), FilterType::BandPass, 500.0f, 0.8f),
                      EnvLine(1.0f, {{0, 0}, {0.2f, 1}, {0.8f, 0.8f}, {1.0f, 0}}));
    // The drag covers 0.15 to 1.15 s, and the four bumps in the loop below fall within it, so they
    // sound like knees and elbows on the same crawl.
    MixInto(s, drag, 0.15f, 0.8f);
    for (int i = 0; i < 4; ++i) {
        // Bumps come every 0.22 s with up to 60 ms of delay, which keeps their order but avoids a
        // mechanical beat.
        float at = 0.2f + 0.22f * static_cast<float>(i) + rng.Range(0.0f, 0.06f);
        MixInto(s, Thump(rng.Range(110.0f, 140.0f), 0.08f, 0.2f), at, 0.6f);
        MixInto(s, Clank(rng, rng.Range(300.0f, 380.0f), 0.2f, 0.3f, 0.6f), at, 0.2f);
    }
    // the duct's own ring: a short comb of repeats
    return Echo(Room(s, rng, 0.4f, 0.2f, 0.2f), 0.009f, 0.6f, 0.5f, 2500.0f);
}

Signal Vault(Rng& rng, int /*v*/) {
    Signal s = Silence(0.9f);
    Signal whoosh = SweepFilter(
        WhiteNoise(0.35f, rng), FilterType::BandPass, [](float t) { return 500.0f + 2500.0f * t; },
        1.2f);
    // The whoosh is strongest at 0.2 s and gone at 0.35 s, which leaves 50 ms of near quiet before
    // the landing at 0.4 s and makes the landing feel heavier.
    MixInto(s, Mul(whoosh, EnvLine(0.35f, {{0, 0}, {0.2f, 1}, {0.35f, 0}})), 0, 0.5f);
    MixInto(s, Knock(rng, rng.Range(160.0f, 200.0f), 0.06f, 0.15f), 0.05f, 0.35f);
    // the landing
    MixInto(s, Thump(rng.Range(70.0f, 85.0f), 0.12f, 0.3f), 0.4f, 1.0f);
    MixInto(s, NoiseBurst(rng, 0.15f, FilterType::LowPass, 800.0f, 0.7f, 0.003f, 0.1f), 0.4f, 0.6f);
    return Room(s, rng, 0.45f, 0.2f, 0.35f);
}

Signal HideIn(Rng& rng, int /*v*/) {
    Signal s = Silence(1.2f);
    Signal env = EnvLine(0.45f, {{0, 0}, {0.1f, 0.8f}, {0.45f, 0}});
    // The creak speeds up from 55 to 127 slips per second as the door is pulled. Cloth noise
    // starts at 0.3 s under its end, and the door shuts at 0.7 s with the catch 10 ms after.
    MixInto(s,
            Creak(
                rng, 0.45f, [](float t) { return 55.0f + 160.0f * t; }, env, 1.3f),
            0, 0.6f);
    MixInto(s, NoiseBurst(rng, 0.3f, FilterType::BandPass, 1400.0f, 0.7f, 0.05f, 0.2f), 0.3f, 0.4f);
    MixInto(s, Knock(rng, 190.0f, 0.1f, 0.3f), 0.7f, 0.7f);
    MixInto(s, Clank(rng, 1500.0f, 0.05f, 0.1f), 0.71f, 0.15f);
    // muffled: the door is between us and the room now
    return Room(Filter(s, FilterType::LowPass, 3500.0f), rng, 0.25f, 0.2f, 0.3f);
}

Signal HideOut(Rng& rng, int /*v*/) {
    Signal s = Silence(1.0f);
    MixInto(s, Clank(rng, 1400.0f, 0.04f, 0.1f), 0, 0.15f);
    Signal env = EnvLine(0.5f, {{0, 0}, {0.2f, 0.9f}, {0.5f, 0}});
    // The rate falls from 200 to 75 slips per second, the opposite of HideIn, so the door seems to
    // ease open. Over a longer time this slope would reach the floor of 5 in Creak.
    MixInto(s,
            Creak(
                rng, 0.5f, [](float t) { return 200.0f - 250.0f * t; }, env, 1.2f),
            0.05f, 0.6f);
    MixInto(s, NoiseBurst(rng, 0.25f, FilterType::BandPass, 1500.0f, 0.7f, 0.04f, 0.15f), 0.4f,
            0.35f);
    return Room(s, rng, 0.4f, 0.2f, 0.3f);
}

Signal NoteRead(Rng& rng, int /*v*/) {
    Signal s = Silence(0.6f);
    for (int i = 0; i < 3; ++i) {
        // Starts lie 60 ms apart plus up to 40 ms, while each crackle lasts 0.25 s, so all three
        // overlap into one irregular rustle. Each peaks 50 ms after its own start.
        float at = 0.06f * static_cast<float>(i) + rng.Range(0.0f, 0.04f);
        Signal crackle = Mul(Filter(Dust(0.25f, 3000.0f, rng), FilterType::HighPass, 2000.0f, 0.7f),
                             EnvLine(0.25f, {{0, 0}, {0.05f, 1}, {0.25f, 0}}));
        MixInto(s, crackle, at, 0.7f);
    }
    MixInto(s, NoiseBurst(rng, 0.3f, FilterType::BandPass, 2500.0f, 0.6f, 0.04f, 0.2f), 0, 0.3f);
    return s;
}

Signal SwitchToggle(Rng& rng, int /*v*/) {
    Signal s = Silence(0.8f);
    MixInto(s, Clank(rng, 520.0f, 0.2f, 0.35f, 0.9f), 0, 0.5f);
    MixInto(s, Thump(95.0f, 0.1f, 0.25f), 0, 0.6f);
    // The lighter clank 90 ms later is the lever settling; struck together with the first it would
    // be lost.
    MixInto(s, Clank(rng, 880.0f, 0.1f, 0.2f), 0.09f, 0.3f);
    return Room(s, rng, 0.55f, 0.25f, 0.5f);
}

// ---- bodies ----

Signal Impact(Rng& rng, int /*v*/) {
    Signal s = Silence(0.7f);
    MixInto(s, Thump(rng.Range(60.0f, 75.0f), 0.12f, 0.3f), 0, 1.0f);
    MixInto(s, NoiseBurst(rng, 0.12f, FilterType::LowPass, 1200.0f, 0.7f, 0.0005f, 0.07f), 0, 0.9f);
    // Three layers start at once and split the range: the thump holds the low end, the noise up to
    // 1200 Hz the body, and this 30 ms burst around 2600 Hz the slap that lets the hit cut
    // through.
    MixInto(s, NoiseBurst(rng, 0.03f, FilterType::BandPass, 2600.0f, 1.0f, 0.0002f, 0.015f), 0,
            0.6f);
    // a wet tear
    Signal tear = SweepFilter(
        WhiteNoise(0.15f, rng), FilterType::BandPass, [](float t) { return 2200.0f - 9000.0f * t; },
        3.0f);
    // The tear sweeps from 2200 down to 850 Hz and enters 20 ms late, so the first contact stays
    // sharp.
    MixInto(s, Mul(tear, EnvAD(0.15f, 0.005f, 0.12f)), 0.02f, 0.4f);
    return Room(Drive(s, 2.0f), rng, 0.4f, 0.18f, 0.3f);
}

Signal Death(Rng& rng, int /*v*/) {
    const float len = 4.0f;
    Signal s = Silence(len);
    MixInto(s, Thump(45.0f, 0.7f, 1.2f), 0, 1.0f);
    MixInto(s, NoiseBurst(rng, 0.3f, FilterType::LowPass, 600.0f, 0.7f, 0.002f, 0.2f), 0, 0.8f);
    // a falling cluster of low voices: a sting that drops away into the dark
    for (float ratio : {1.0f, 1.06f, 1.5f, 1.59f}) {
        // Every voice falls by the same factor, to about a third after 4 s, so the intervals
        // between them hold. The lowest goes from 110 to about 36 Hz. Ratios 1 and 1.06 lie about
        // a semitone apart and beat roughly 7 times a second at first, which gives the uneasy
        // roughness.
        Signal tone = Saw(len, [ratio](float t) { return 110.0f * ratio * std::exp(-t * 0.28f); });
        Signal shaped = Filter(tone, FilterType::LowPass, 900.0f, 1.0f);
        MixInto(s, Mul(shaped, EnvLine(len, {{0, 0}, {0.1f, 0.35f}, {len, 0}})), 0, 0.25f);
    }
    // a last heartbeat
    MixInto(s, Thump(48.0f, 0.12f, 0.3f), 0.9f, 0.5f);
    // The second half of the beat is lower and weaker than the first, the same strong-weak pattern
    // Heartbeat uses.
    MixInto(s, Thump(44.0f, 0.12f, 0.3f), 1.15f, 0.35f);
    return Room(s, rng, 0.9f, 0.35f, 2.0f);
}

Signal EnemySpawn(Rng& rng, int /*v*/) {
    const float len = 3.5f;
    Signal s = Silence(len);
    // a rising dissonant swell and a snarl at its top
    for (float ratio : {1.0f, 1.0595f, 1.414f, 2.0f, 2.12f}) {
        // Each voice rises to 1.5 times its starting pitch by the end, for the lowest from 55 to
        // 82.5 Hz. Scaling them by one common factor keeps the clash between them intact.
        Signal tone =
            Saw(len, [ratio](float t) { return 55.0f * ratio * (1.0f + 0.5f * t / 3.5f); });
        Signal shaped = SweepFilter(
            tone, FilterType::LowPass, [](float t) { return 200.0f + 1200.0f * t / 3.5f; }, 2.0f);
        // The filter opens from 200 to 1400 Hz while the level climbs until 2.5 s, so the swell
        // grows brighter as well as louder. Five voices are summed, hence the low gain of 0.22.
        MixInto(s, Mul(shaped, EnvLine(len, {{0, 0}, {2.2f, 0.3f}, {2.5f, 0.35f}, {len, 0}})), 0,
                0.22f);
    }
    Signal growl = Growl(
        rng, 1.0f, [](float t) { return 90.0f + 40.0f * t; }, 1.0f);
    // The growl and the thump below both start at 2.2 s, where the swell is near its peak, and end
    // by 3.2 s.
    MixInto(s, Mul(growl, EnvLine(1.0f, {{0, 0}, {0.1f, 0.8f}, {1.0f, 0}})), 2.2f, 0.6f);
    MixInto(s, Thump(40.0f, 0.6f, 1.0f), 2.2f, 0.8f);
    return Room(s, rng, 0.9f, 0.35f, 1.5f);
}

Signal EnemyBreath(Rng& rng, int /*v*/) {
    const float len = 2.8f;
    Signal s = Silence(len);
    // The inhale length is drawn before anything else because the exhale takes what is left: with
    // 1.0 s in, outLen is 1.6 s. The two gaps of 0.1 s are what the subtraction of 0.2 pays for.
    float inLen = rng.Range(0.9f, 1.2f);
    // a wet rasping inhale
    Signal in = SweepFilter(
        WhiteNoise(inLen, rng), FilterType::BandPass,
        [inLen](float t) { return 700.0f + 900.0f * t / inLen; }, 2.5f);
    MixInto(s, Mul(in, EnvLine(inLen, {{0, 0}, {inLen * 0.7f, 0.7f}, {inLen, 0}})), 0, 0.6f);
    // and a long growling exhale
    float outLen = len - inLen - 0.2f;
    Signal growl = Growl(
        rng, outLen, [](float t) { return 58.0f - 6.0f * t; }, 0.8f);
    Signal env = EnvLine(outLen, {{0, 0}, {0.15f, 1.0f}, {outLen, 0}});
    // Voice and air share one envelope and one start time, so they fuse into a single breath. The
    // low-pass takes off the edge that Growl's saturation adds.
    MixInto(s, Mul(Filter(growl, FilterType::LowPass, 1500.0f), env), inLen + 0.1f, 0.7f);
    Signal air = Filter(WhiteNoise(outLen, rng), FilterType::BandPass, 900.0f, 0.9f);
    MixInto(s, Mul(air, env), inLen + 0.1f, 0.4f);
    return Room(s, rng, 0.6f, 0.25f, 0.5f);
}

Signal EnemyScream(Rng& rng, int /*v*/) {
    const float len = 2.2f;
    Signal s = Silence(len);
    float top = rng.Range(420.0f, 520.0f);
    Signal cry = Growl(
        rng, len - 0.2f,
        [top](float t) {
            float rise = std::min(1.0f, t / 0.35f);
            float vibrato = 1.0f + 0.03f * std::sin(t * 2.0f * PI * 7.0f);
            return (140.0f + (top - 140.0f) * rise - 120.0f * std::max(0.0f, t - 1.0f)) * vibrato;
        },
        1.2f);
    // Attack and fade sit on top of the pitch curve: the pitch climbs from 140 Hz to top in 0.35
    // s, holds until 1 s, then falls by 120 Hz per second. With top 470 it ends near 350 Hz, apart
    // from the 3 % vibrato.
    Signal env = EnvLine(len - 0.2f, {{0, 0}, {0.1f, 1.0f}, {1.2f, 0.8f}, {len - 0.2f, 0}});
    MixInto(s, Mul(Filter(cry, FilterType::HighPass, 120.0f), env), 0, 0.8f);
    Signal hiss = Filter(WhiteNoise(len - 0.2f, rng), FilterType::HighPass, 3000.0f);
    // The gain of 0.04 looks tiny, but Drive below lifts quiet parts, the hiss included.
    MixInto(s, Mul(hiss, env), 0, 0.04f);
    // Saturation creates new harmonics, so the low-pass must come after it to tame them, and the
    // room last so that it reflects the finished voice.
    return Room(Filter(Drive(s, 2.0f), FilterType::LowPass, 5000.0f), rng, 0.85f, 0.3f, 1.2f);
}

Signal EnemyAttack(Rng& rng, int /*v*/) {
    Signal s = Silence(1.0f);
    // a short snarl and a heavy swipe through the air
    Signal snarl = Growl(
        rng, 0.45f, [](float t) { return 120.0f + 180.0f * t; }, 1.3f);
    MixInto(s, Mul(snarl, EnvLine(0.45f, {{0, 0}, {0.05f, 1}, {0.45f, 0}})), 0, 0.7f);
    Signal swipe = SweepFilter(
        WhiteNoise(0.3f, rng), FilterType::BandPass, [](float t) { return 3000.0f - 7000.0f * t; },
        1.5f);
    // The swipe begins at 0.12 s and is loudest at 0.24 s, after the snarl's early peak. Its band
    // drops from 3000 to 900 Hz, which suggests something passing by.
    MixInto(s, Mul(swipe, EnvLine(0.3f, {{0, 0}, {0.12f, 1}, {0.3f, 0}})), 0.12f, 0.7f);
    return Room(s, rng, 0.5f, 0.2f, 0.4f);
}

// No randomness is used, so each call gives the same samples and every beat is identical. That
// keeps the loop seam from being heard as a change between beats.
Signal Heartbeat(Rng& /*rng*/, int /*v*/) {
    // 70 beats a minute; the loop holds four beats, the render one more for the crossfade
    const float period = 60.0f / 70.0f;
    Signal s = Silence(period * 5.0f + 0.5f);
    // Beats are placed by multiplying the period, about 0.857 s, so rounding doesn't pile up. The
    // sixth starts at about 4.29 s and keeps the end of the render filled, past the 3.43 s that
    // four beats take.
    for (int beat = 0; beat < 6; ++beat) {
        float at = period * static_cast<float>(beat);
        // lub - dub: a deep thump with a little muffled knock on top, so small speakers carry it
        MixInto(s, Filter(Thump(52.0f, 0.11f, 0.3f), FilterType::LowPass, 600.0f), at, 1.0f);
        MixInto(s, Filter(Thump(46.0f, 0.09f, 0.3f), FilterType::LowPass, 600.0f), at + 0.24f,
                0.7f);
        Signal knock = Filter(Silence(0.06f), FilterType::LowPass, 400.0f);
        // One full-scale sample is an impulse, so Resonate returns the bare ringing of its two
        // bands at 180 and 320 Hz. Both halves of the beat reuse it.
        knock[0] = 1.0f;
        Signal body = Resonate(knock, {{180.0f, 4.0f}, {320.0f, 5.0f}});
        MixInto(s, body, at, 0.5f);
        MixInto(s, body, at + 0.24f, 0.35f);
    }
    return s;
}

// ---- interface ----

Signal ButtonClick(Rng& rng, int /*v*/) {
    // a dull wooden tick with a breath of room, not a beep
    Signal s = Silence(0.35f);
    MixInto(s, Knock(rng, 330.0f, 0.05f, 0.12f), 0, 0.7f);
    MixInto(s, NoiseBurst(rng, 0.01f, FilterType::BandPass, 2000.0f, 1.0f, 0.0003f, 0.005f), 0,
            0.4f);
    MixInto(s, Thump(120.0f, 0.05f, 0.1f), 0, 0.4f);
    // The short tail of 0.15 s and the small mix leave just a hint of space, so quick repeated
    // clicks don't smear together.
    return Room(Filter(s, FilterType::LowPass, 4000.0f), rng, 0.3f, 0.12f, 0.15f);
}

Signal ButtonHover(Rng& rng, int /*v*/) {
    Signal s = Silence(0.2f);
    MixInto(s, NoiseBurst(rng, 0.06f, FilterType::BandPass, 1100.0f, 1.5f, 0.005f, 0.04f), 0, 0.6f);
    // The knock is brief and mixed far below the one in ButtonClick, so moving over buttons stays
    // less prominent than pressing one. No room follows, for the same reason.
    MixInto(s, Knock(rng, 480.0f, 0.025f, 0.06f), 0, 0.25f);
    return Filter(s, FilterType::LowPass, 3000.0f);
}

}  // namespace hf::soundgen::recipes
