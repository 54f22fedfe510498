/*
 * Feeds scripted touches and mouse events through Input into a GestureManager and checks which
 * pan, tap, pinch and rotate events come out. Each simulated frame begins the input frame, applies
 * its events, updates the gestures and then advances the clock, so distances and durations are
 * exact and no test waits in real time. The tests subscribe with counting callbacks before sending
 * any touch. Two themes recur: movement made before a gesture is recognised is included in its
 * first delta, and a gesture whose fingers change is not simply carried on.
 */
#include "engine/input/Gestures.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace hf {
namespace {

// Drives Input and a GestureManager frame by frame at 60 frames per second. At the default
// 254 DPI one centimetre is exactly 100 pixels.
class GestureFixture : public ::testing::Test {
protected:
    // Pixel thresholds are centimetres * DPI / 2.54, so 0.3 cm is 30 px here. A test that needs
    // another density calls SetDpi again before its first touch.
    GestureFixture() { input.SetDpi(254.0f); }

    // The order is fixed: events must arrive after BeginFrame and before Update for the
    // recognisers to see them in this frame. Calling it without events simulates a frame in which
    // nothing changes, and the check is needed because calling an empty std::function throws.
    void Frame(const std::function<void(Input&)>& events = {}) {
        input.BeginFrame();
        if (events)
            events(input);
        gestures.Update(input, time);
        time += 1.0 / 60.0;
    }
    // Moves finger `id` from `from` to `to` over `steps` frames.
    void Drag(std::int64_t id, Vec2 from, Vec2 to, int steps) {
        for (int i = 1; i <= steps; ++i) {
            Vec2 p = Lerp(from, to, static_cast<float>(i) / static_cast<float>(steps));
            Frame([&](Input& in) { in.TouchMove(id, p); });
        }
    }
    // Moves two fingers at once, each along its own line, over `steps` frames.
    void DragTwo(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1, int steps) {
        // Both moves go into the same frame. Sent in separate frames, they would make the gap,
        // angle and midpoint pass through positions that the test does not intend.
        for (int i = 1; i <= steps; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(steps);
            Frame([&](Input& in) {
                in.TouchMove(1, Lerp(a0, a1, t));
                in.TouchMove(2, Lerp(b0, b1, t));
            });
        }
    }
    template <typename G>
    std::shared_ptr<G> Make() {
        // The manager and the test share the recogniser, so a test can still change its thresholds
        // after adding it and read its state after the events.
        auto g = std::make_shared<G>();
        gestures.Add(g);
        return g;
    }

    Input input;
    GestureManager gestures;
    // Seconds since the first frame, which runs at 0. Tap durations are measured on this clock.
    double time = 0.0;
};

// ---- pan -------------------------------------------------------------------------------------

struct PanCase {
    float dpi;
    // Assigned to the recogniser, then turned into pixels through dpi: 0.2 cm at 254 DPI is 20 px,
    // so a 25 px drag is a pan.
    float minimumCm;
    float dragPixels;
    bool isPan;
};

// GestureFixture is already a Test, so only the parameter interface is added. TestWithParam would
// bring in a second Test base.
class PanDistanceTest : public GestureFixture, public ::testing::WithParamInterface<PanCase> {};

TEST_P(PanDistanceTest, RecognisedOnlyFromTheMinimumDistance) {
    const PanCase& c = GetParam();
    input.SetDpi(c.dpi);
    auto pan = Make<PanGesture>();
    pan->minimumDistanceCm = c.minimumCm;
    int moves = 0;
    int ends = 0;
    Vec2 sum;
    Subscription s1 = pan->onPan.Subscribe([&](const PanGesture& g) {
        ++moves;
        sum += g.DeltaTranslation();
    });
    Subscription s2 = pan->onPanEnded.Subscribe([&](const PanGesture&) { ++ends; });

    Frame([](Input& in) { in.TouchDown(1, {100, 100}); });
    // Ten steps let the threshold fall in the middle of a drag. With 300 px and a 50 px minimum,
    // the second step reaches 60 px and begins the pan with a delta of 60, and eight more steps of
    // 30 make up the 300. With 51 px, only the last step passes the minimum, so a single event
    // carries everything.
    Drag(1, {100, 100}, {100 + c.dragPixels, 100}, 10);
    Frame([&](Input& in) { in.TouchUp(1, {100 + c.dragPixels, 100}); });

    if (c.isPan) {
        EXPECT_GT(moves, 0);
        EXPECT_EQ(ends, 1);
        // The deltas add up to the whole drag, including the part before recognition.
        EXPECT_NEAR(sum.x, c.dragPixels, 1e-3);
        EXPECT_NEAR(sum.y, 0.0f, 1e-3);
    } else {
        EXPECT_EQ(moves, 0);
        EXPECT_EQ(ends, 0);
    }
    // A drag that stays too short leaves the recogniser in Possible even after the lift; it never
    // enters Ended, so no end event is due.
    EXPECT_EQ(pan->State(), c.isPan ? GestureState::Ended : GestureState::Possible);
}

// 0.5 cm is 50 px at 254 DPI, 18.9 px at 96 DPI and 78.7 px at 400 DPI.
INSTANTIATE_TEST_SUITE_P(
    Gestures, PanDistanceTest,
    ::testing::Values(PanCase{254, 0.5f, 40, false}, PanCase{254, 0.5f, 49, false},
                      PanCase{254, 0.5f, 51, true}, PanCase{254, 0.5f, 300, true},
                      PanCase{96, 0.5f, 25, true}, PanCase{400, 0.5f, 70, false},
                      PanCase{400, 0.5f, 85, true}, PanCase{254, 0.2f, 25, true}));

TEST_F(GestureFixture, PanReportsMovementSinceTheLastEventAndItsLocation) {
    auto pan = Make<PanGesture>();
    pan->minimumDistanceCm = 0.5f;
    std::vector<Vec2> deltas;
    std::vector<GestureState> states;
    Subscription s = pan->onPan.Subscribe([&](const PanGesture& g) {
        deltas.push_back(g.DeltaTranslation());
        states.push_back(g.State());
    });
    Frame([](Input& in) { in.TouchDown(1, {0, 0}); });
    Frame([](Input& in) { in.TouchMove(1, {30, 0}); });   // 30 px: not yet
    Frame([](Input& in) { in.TouchMove(1, {60, 0}); });   // 60 px: begins
    Frame();                                              // still: no event
    Frame([](Input& in) { in.TouchMove(1, {60, 25}); });  // moves on
    // The move to 30 px and the still frame add no entry. Checking the size first also protects
    // the indexing below.
    ASSERT_EQ(deltas.size(), 2u);
    // Covers the full 60 px from the touch-down, not just the 30 px since the previous frame.
    EXPECT_EQ(deltas[0], Vec2(60, 0));
    EXPECT_EQ(deltas[1], Vec2(0, 25));
    EXPECT_EQ(states[0], GestureState::Began);
    EXPECT_EQ(states[1], GestureState::Changed);
    EXPECT_EQ(pan->TouchLocation(), Vec2(60, 25));
    EXPECT_EQ(pan->StartLocation(), Vec2(0, 0));
}

TEST_F(GestureFixture, SecondFingerEndsAOneFingerPanUntilAllLift) {
    auto pan = Make<PanGesture>();
    int ends = 0;
    int moves = 0;
    Subscription s1 = pan->onPan.Subscribe([&](const PanGesture&) { ++moves; });
    Subscription s2 = pan->onPanEnded.Subscribe([&](const PanGesture&) { ++ends; });
    Frame([](Input& in) { in.TouchDown(1, {0, 0}); });
    // Steps of 25 px: the pan is recognised during this drag, well before the second finger
    // arrives.
    Drag(1, {0, 0}, {100, 0}, 4);
    EXPECT_EQ(ends, 0);
    int movesBefore = moves;
    Frame([](Input& in) { in.TouchDown(2, {300, 300}); });
    // The end comes in the very frame the second finger lands, without waiting for a lift.
    EXPECT_EQ(ends, 1);
    Drag(1, {100, 0}, {300, 0}, 4);  // the remaining finger does not restart it
    EXPECT_EQ(moves, movesBefore);
    Frame([](Input& in) {
        in.TouchUp(1, {300, 0});
        in.TouchUp(2, {300, 300});
    });
    // The lifts must not report the same pan as ended a second time.
    EXPECT_EQ(ends, 1);
    // After every finger lifted a new pan can start.
    Frame([](Input& in) { in.TouchDown(3, {0, 0}); });
    Drag(3, {0, 0}, {100, 0}, 4);
    EXPECT_GT(moves, movesBefore);
}

TEST_F(GestureFixture, MousePansAndTapsOnDesktop) {
    auto pan = Make<PanGesture>();
    auto tap = Make<TapGesture>();
    int pans = 0, ends = 0, taps = 0;
    Vec2 tapAt;
    Subscription s1 = pan->onPan.Subscribe([&](const PanGesture&) { ++pans; });
    Subscription s2 = pan->onPanEnded.Subscribe([&](const PanGesture&) { ++ends; });
    Subscription s3 = tap->onTapped.Subscribe([&](const TapGesture& g) {
        ++taps;
        tapAt = g.StartLocation();
    });
    // Hovering without a button is nothing.
    Frame([](Input& in) { in.MoveMouse({10, 10}); });
    Frame([](Input& in) { in.MoveMouse({200, 10}); });
    EXPECT_EQ(pans + taps, 0);

    Frame([](Input& in) { in.PressMouseButton(MouseButton::Left); });
    // The button went down at x = 200, so these ten moves take the held mouse 200 px, far past the
    // pan distance. The steps are whole numbers that a float holds exactly, so the loop does reach
    // 400.
    for (float x = 220; x <= 400; x += 20) {
        Frame([&](Input& in) { in.MoveMouse({x, 10}); });
    }
    Frame([](Input& in) { in.ReleaseMouseButton(MouseButton::Left); });
    EXPECT_GT(pans, 0);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(taps, 0);

    // A click pressed and released inside one frame is a tap where it happened.
    Frame([](Input& in) {
        // The move precedes the press in the same frame, so the press counts at (50, 60) and not
        // where the previous drag ended.
        in.MoveMouse({50, 60});
        in.PressMouseButton(MouseButton::Left);
        in.ReleaseMouseButton(MouseButton::Left);
    });
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(tapAt, Vec2(50, 60));

    // The right button is no finger.
    Frame([](Input& in) { in.PressMouseButton(MouseButton::Right); });
    Frame([](Input& in) { in.ReleaseMouseButton(MouseButton::Right); });
    EXPECT_EQ(taps, 1);

    // With this off, the left button no longer acts as a finger, and the same click that tapped
    // above leaves the count at 1.
    gestures.mouseAsTouch = false;
    Frame([](Input& in) { in.PressMouseButton(MouseButton::Left); });
    Frame([](Input& in) { in.ReleaseMouseButton(MouseButton::Left); });
    EXPECT_EQ(taps, 1);
}

// ---- tap -------------------------------------------------------------------------------------

struct TapCase {
    const char* name;
    int heldFrames;     // frames between down and up
    float movePixels;   // finger travel before lifting
    bool secondFinger;  // another finger joins while the first is down
    bool isTap;
};

class TapTest : public GestureFixture, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapTest, ShortStillTouchesAreTaps) {
    const TapCase& c = GetParam();
    auto tap = Make<TapGesture>();
    int taps = 0;
    Vec2 at;
    Subscription s = tap->onTapped.Subscribe([&](const TapGesture& g) {
        ++taps;
        // The start location, so the 20 px wobble case still reports (200, 200) and not the lift
        // point (220, 200).
        at = g.StartLocation();
    });
    Frame([](Input& in) { in.TouchDown(1, {200, 200}); });
    if (c.secondFinger)
        Frame([](Input& in) { in.TouchDown(2, {300, 200}); });
    for (int i = 0; i < c.heldFrames; ++i) {
        // The whole distance is covered in the first held frame; the remaining frames only pass
        // time. "held too long" lifts 41 frames after the press, about 0.68 s, which is over the
        // 0.5 s limit.
        Frame([&](Input& in) { in.TouchMove(1, {200 + c.movePixels, 200}); });
    }
    // Both fingers lift in one frame, so the second finger's presence alone must rule out the tap.
    Frame([&](Input& in) {
        in.TouchUp(1, {200 + c.movePixels, 200});
        if (c.secondFinger)
            in.TouchUp(2, {300, 200});
    });
    EXPECT_EQ(taps, c.isTap ? 1 : 0) << c.name;
    if (c.isTap) {
        EXPECT_EQ(at, Vec2(200, 200)) << c.name;
    }
}

// The default tap: at most 0.5 s (30 frames) and under 0.3 cm (30 px at 254 DPI).
INSTANTIATE_TEST_SUITE_P(Gestures, TapTest,
                         ::testing::Values(TapCase{"quick", 2, 0, false, true},
                                           TapCase{"small wobble", 5, 20, false, true},
                                           TapCase{"held too long", 40, 0, false, false},
                                           TapCase{"moved too far", 3, 80, false, false},
                                           TapCase{"moved a pan's distance", 3, 30, false, false},
                                           TapCase{"two fingers", 2, 0, true, false}));

TEST_F(GestureFixture, WithDefaultsATouchIsATapOrAPanNeverBoth) {
    auto tap = Make<TapGesture>();
    auto pan = Make<PanGesture>();
    int taps = 0, pans = 0;
    Subscription s1 = tap->onTapped.Subscribe([&](const TapGesture&) { ++taps; });
    Subscription s2 = pan->onPanEnded.Subscribe([&](const PanGesture&) { ++pans; });
    std::int64_t finger = 1;
    // The values crowd around 30 px, where the two defaults meet: a tap needs less than that, a
    // pan needs at least that. A gap between the limits would give a sum of 0 and an overlap a sum
    // of 2. Each drag takes only a few frames, so the tap's time limit plays no part.
    for (float px : {0.0f, 10.0f, 29.0f, 29.9f, 30.0f, 31.0f, 60.0f, 200.0f}) {
        taps = pans = 0;
        Frame([&](Input& in) { in.TouchDown(finger, {300, 300}); });
        Drag(finger, {300, 300}, {300 + px, 300}, 3);
        Frame([&](Input& in) { in.TouchUp(finger, {300 + px, 300}); });
        EXPECT_EQ(taps + pans, 1) << px << " px";
        EXPECT_EQ(pans, px >= 30.0f ? 1 : 0) << px << " px";
        // Each round uses a new id, so it starts as a new finger and not as the return of an old
        // one.
        ++finger;
    }
}

TEST_F(GestureFixture, TapWithinOneFrameAndRememberedInterfaceState) {
    auto tap = Make<TapGesture>();
    std::vector<bool> overInterface;
    Subscription s = tap->onTapped.Subscribe(
        [&](const TapGesture& g) { overInterface.push_back(g.StartedOverInterface()); });
    Frame([](Input& in) {
        in.TouchDown(1, {5, 5});
        in.TouchUp(1, {5, 5});
    });
    // Set before the finger lands, because the recogniser records this at the start of the touch.
    // The second entry is therefore true although the capture is gone by the time the tap fires.
    input.SetInterfaceCapture(true, false);
    Frame([](Input& in) { in.TouchDown(2, {5, 5}); });
    input.SetInterfaceCapture(false, false);  // the interface let go before the lift
    Frame([](Input& in) { in.TouchUp(2, {5, 5}); });
    EXPECT_EQ(overInterface, (std::vector<bool>{false, true}));
}

TEST_F(GestureFixture, DisabledRecognisersStaySilent) {
    auto tap = Make<TapGesture>();
    int taps = 0;
    Subscription s = tap->onTapped.Subscribe([&](const TapGesture&) { ++taps; });
    tap->SetEnabled(false);
    Frame([](Input& in) { in.TouchDown(1, {5, 5}); });
    Frame([](Input& in) { in.TouchUp(1, {5, 5}); });
    EXPECT_EQ(taps, 0);
    // A finger already down when the recogniser is enabled is not followed halfway.
    Frame([](Input& in) { in.TouchDown(3, {5, 5}); });
    // Enabled between press and lift: the lift alone must not complete a tap whose start went
    // unseen.
    tap->SetEnabled(true);
    Frame([](Input& in) { in.TouchUp(3, {5, 5}); });
    EXPECT_EQ(taps, 0);
    // A removed recogniser hears nothing more.
    Frame([](Input& in) { in.TouchDown(2, {5, 5}); });
    // Removed while finger 2 is down, so a touch in progress is dropped too. The test's own shared
    // pointer keeps the recogniser alive after the manager lets go of it.
    gestures.Remove(*tap);
    Frame([](Input& in) { in.TouchUp(2, {5, 5}); });
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(gestures.Recognizers().empty());
}

// ---- pinch -----------------------------------------------------------------------------------

struct PinchCase {
    // Gaps are in pixels, and the expected scale is endGap / startGap: 390 / 300 gives 1.3.
    float startGap;
    float endGap;
    float expectedScale;
};

class PinchTest : public GestureFixture, public ::testing::WithParamInterface<PinchCase> {};

TEST_P(PinchTest, ScaleIsTheRatioOfFingerDistances) {
    const PinchCase& c = GetParam();
    auto pinch = Make<PinchGesture>();
    float sumDelta = 0;
    int ends = 0;
    // Deltas are differences of the scale, not ratios, so they add up to the final scale minus 1.
    // From 300 to 390 px in eight steps, the gap first passes the 20 px threshold at 322.5 px,
    // giving a first delta of 0.075, and the sum ends at 0.3.
    Subscription s1 =
        pinch->onPinch.Subscribe([&](const PinchGesture& g) { sumDelta += g.DeltaScale(); });
    Subscription s2 = pinch->onPinchEnded.Subscribe([&](const PinchGesture&) { ++ends; });
    Vec2 centre{400, 300};
    // The fingers sit symmetrically about the centre at both ends of the drag, so their midpoint
    // stays put and can be compared with the touch location.
    Vec2 a0 = centre - Vec2(c.startGap / 2, 0), b0 = centre + Vec2(c.startGap / 2, 0);
    Vec2 a1 = centre - Vec2(c.endGap / 2, 0), b1 = centre + Vec2(c.endGap / 2, 0);
    Frame([&](Input& in) {
        in.TouchDown(1, a0);
        in.TouchDown(2, b0);
    });
    DragTwo(a0, a1, b0, b1, 8);
    EXPECT_NEAR(pinch->Scale(), c.expectedScale, 1e-4);
    EXPECT_NEAR(sumDelta, c.expectedScale - 1.0f, 1e-4);
    EXPECT_EQ(pinch->TouchLocation(), centre);
    // Lifting one finger of the pair is enough to end the pinch.
    Frame([&](Input& in) { in.TouchUp(2, b1); });
    EXPECT_EQ(ends, 1);
}

INSTANTIATE_TEST_SUITE_P(Gestures, PinchTest,
                         ::testing::Values(PinchCase{100, 200, 2.0f}, PinchCase{200, 100, 0.5f},
                                           PinchCase{300, 390, 1.3f}));

TEST_F(GestureFixture, PinchBelowItsThresholdAndWithOneFingerIsNothing) {
    auto pinch = Make<PinchGesture>();  // 0.2 cm = 20 px
    int events = 0;
    Subscription s1 = pinch->onPinch.Subscribe([&](const PinchGesture&) { ++events; });
    Subscription s2 = pinch->onPinchEnded.Subscribe([&](const PinchGesture&) { ++events; });
    Frame([](Input& in) { in.TouchDown(1, {100, 100}); });
    // One finger travels 200 px here, ten times the threshold, yet without a partner there is no
    // gap to measure.
    Drag(1, {100, 100}, {300, 100}, 5);
    Frame([](Input& in) { in.TouchDown(2, {400, 100}); });
    // The gap is measured from where finger 1 now rests, at x = 300. It grows by 15 px, less than
    // the 20 px needed.
    Drag(2, {400, 100}, {415, 100}, 3);  // gap 100 -> 115 px
    Frame([](Input& in) {
        in.TouchUp(1, {300, 100});
        in.TouchUp(2, {415, 100});
    });
    EXPECT_EQ(events, 0);
}

TEST_F(GestureFixture, PinchOfFingersThatLandOnOneSpotDoesNotDivideByZero) {
    auto pinch = Make<PinchGesture>();
    std::vector<float> scales;
    Subscription s =
        pinch->onPinch.Subscribe([&](const PinchGesture& g) { scales.push_back(g.Scale()); });
    Frame([](Input& in) {
        in.TouchDown(1, {100, 100});
        in.TouchDown(2, {100, 100});
    });
    // The starting gap is 0, which cannot serve as a divisor, so this frame only supplies the
    // reference of 50 px and raises no event. The next frame then gives 100 / 50 = 2.
    Frame([](Input& in) { in.TouchMove(2, {150, 100}); });  // first usable gap: 50 px
    Frame([](Input& in) { in.TouchMove(2, {200, 100}); });  // 100 px: scale 2
    ASSERT_EQ(scales.size(), 1u);
    EXPECT_FLOAT_EQ(scales[0], 2.0f);
    for (float v : scales)
        EXPECT_TRUE(std::isfinite(v));
}

// ---- rotation --------------------------------------------------------------------------------

struct RotateCase {
    float degrees;  // counter-clockwise on screen
    // Every case turns by at most 30 degrees per frame. Keeping each step under half a turn leaves
    // its direction unambiguous, which is what lets the total count past 180.
    int steps;
};

class RotateTest : public GestureFixture, public ::testing::WithParamInterface<RotateCase> {};

TEST_P(RotateTest, AngleIsTheTurnOfTheLineBetweenTheFingers) {
    const RotateCase& c = GetParam();
    auto rotate = Make<RotateGesture>();
    float sumDelta = 0;
    Subscription s =
        rotate->onRotate.Subscribe([&](const RotateGesture& g) { sumDelta += g.DeltaRotation(); });
    Vec2 centre{400, 300};
    float r = 100;
    // On a y-down screen a counter-clockwise turn by t puts the finger at (cos t, -sin t).
    auto at = [&](float deg, float sign) {
        float rad = deg * DEG2RAD;
        return centre + Vec2(std::cos(rad), -std::sin(rad)) * (r * sign);
    };
    Frame([&](Input& in) {
        in.TouchDown(1, at(0, -1));
        in.TouchDown(2, at(0, 1));
    });
    for (int i = 1; i <= c.steps; ++i) {
        float deg = c.degrees * static_cast<float>(i) / static_cast<float>(c.steps);
        Frame([&](Input& in) {
            in.TouchMove(1, at(deg, -1));
            in.TouchMove(2, at(deg, 1));
        });
    }
    // Expects the accumulated turn, so the 270 degree case must read 270 and not the equivalent
    // -90.
    EXPECT_NEAR(rotate->Rotation(), c.degrees, 1e-2);
    EXPECT_NEAR(sumDelta, c.degrees, 1e-2);
}

INSTANTIATE_TEST_SUITE_P(Gestures, RotateTest,
                         ::testing::Values(RotateCase{90, 9}, RotateCase{-45, 5},
                                           // Beyond half a turn the angle keeps counting.
                                           RotateCase{270, 27}, RotateCase{-200, 20},
                                           RotateCase{30, 1}));

TEST_F(GestureFixture, SmallTurnsAreNotRotations) {
    auto rotate = Make<RotateGesture>();  // 2 degrees
    int events = 0;
    Subscription s = rotate->onRotate.Subscribe([&](const RotateGesture&) { ++events; });
    Frame([](Input& in) {
        in.TouchDown(1, {300, 300});
        in.TouchDown(2, {500, 300});
    });
    // 1.5 degrees: the finger at 100 px from the first moves up by 100 * tan(1.5°).
    Frame([](Input& in) { in.TouchMove(2, {500, 300 - 200 * std::tan(1.5f * DEG2RAD)}); });
    EXPECT_EQ(events, 0);
    Frame([](Input& in) { in.TouchMove(2, {500, 300 - 200 * std::tan(3.0f * DEG2RAD)}); });
    EXPECT_EQ(events, 1);
    // The first event reports all 3 degrees since the touch-down, including the 1.5 that raised no
    // event of their own.
    EXPECT_NEAR(rotate->DeltaRotation(), 3.0f, 1e-3);
}

TEST_F(GestureFixture, PinchAndRotationRunTogetherAndRestartWithANewPair) {
    auto pinch = Make<PinchGesture>();
    auto rotate = Make<RotateGesture>();
    int pinchEnds = 0;
    Subscription s = pinch->onPinchEnded.Subscribe([&](const PinchGesture&) { ++pinchEnds; });
    Frame([](Input& in) {
        in.TouchDown(1, {100, 300});
        in.TouchDown(2, {300, 300});
    });
    // Spread to twice the gap while turning by 90 degrees counter-clockwise.
    Frame([](Input& in) {
        in.TouchMove(1, {200, 500});
        in.TouchMove(2, {200, 100});
    });
    EXPECT_NEAR(pinch->Scale(), 2.0f, 1e-4);
    EXPECT_NEAR(rotate->Rotation(), 90.0f, 1e-3);
    // A third finger changes nothing; lifting one of the pair ends the gesture, and the two
    // fingers left form a new pair measured from scratch.
    Frame([](Input& in) { in.TouchDown(3, {600, 500}); });
    EXPECT_NEAR(pinch->Scale(), 2.0f, 1e-4);
    Frame([](Input& in) { in.TouchUp(1, {200, 500}); });
    EXPECT_EQ(pinchEnds, 1);
    // A frame without movement, so that fingers 2 and 3 can be taken up as the new pair at their
    // resting places before finger 3 moves.
    Frame();
    Frame([](Input& in) { in.TouchMove(3, {1000, 500}); });  // gap 400 -> 800
    // Finger 2 rests at (200, 100), so finger 3 moves from an offset of (400, 400) to (800, 400).
    // The scale is the ratio of those lengths, about 894.4 / 565.7 = 1.58, with nothing left of
    // the earlier 2.0.
    EXPECT_NEAR(pinch->Scale(), std::hypot(800.0f, 400.0f) / std::hypot(400.0f, 400.0f), 1e-4);
}

}  // namespace
}  // namespace hf
