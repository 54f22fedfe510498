#pragma once
// Touch-gesture recognisers (tap, pan, pinch, rotation) fed every frame with the fingers of
// Input, and on desktop with the left mouse button as one finger.
//
// Locations and movements are screen pixels (origin top-left, y down, as in Input). Distances
// set in centimetres are turned into pixels with the display DPI that Input reports, so a
// gesture needs the same finger travel on a phone and on a monitor.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/input/Input.h"

namespace hf {

enum class GestureState {
    // Waiting for, or watching, touches that may become this gesture.
    Possible,
    // A continuous gesture (pan, pinch, rotation) was just recognised.
    Began,
    // A continuous gesture moved on.
    Changed,
    // A continuous gesture finished (its fingers lifted).
    Ended,
    // A discrete gesture (tap) happened.
    Recognized,
    // The touches turned out not to be this gesture; waits until every finger lifts.
    Failed,
};

// The fingers a recogniser sees in one frame, and what it needs to judge them.
struct GestureFrame {
    const std::vector<Touch>* touches = nullptr;
    // Seconds (unscaled application time) of this frame.
    double time = 0.0;
    // Display dots per inch.
    float dpi = Input::DEFAULT_DPI;
    // The interface holds the pointer this frame (see Input::IsPointerOverInterface).
    bool pointerOverInterface = false;

    float CentimetersToPixels(float cm) const { return cm / 2.54f * dpi; }
};

// Base of every recogniser: tracks its fingers and its state.
class GestureRecognizer {
public:
    virtual ~GestureRecognizer() = default;

    GestureState State() const { return state_; }
    // Centre of the fingers the gesture follows, now (screen pixels).
    Vec2 TouchLocation() const { return location_; }
    // Centre of those fingers when the gesture's first finger went down.
    Vec2 StartLocation() const { return startLocation_; }
    // True when the interface held the pointer as the gesture's first finger went down.
    bool StartedOverInterface() const { return startedOverInterface_; }
    // Number of fingers the gesture follows now.
    int TrackedTouchCount() const { return static_cast<int>(fingers_.size()); }

    // A disabled recogniser ignores touches and raises nothing; disabling ends a running
    // gesture without its end event.
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    // Feeds one frame of touches (called by GestureManager; tests may call it directly).
    void Process(const GestureFrame& frame);

protected:
    // One frame with the tracked fingers already updated. `began` / `ended` list the
    // fingers that went down / up this frame.
    virtual void OnFrame(const GestureFrame& frame, const std::vector<std::int64_t>& began,
                         const std::vector<std::int64_t>& ended) = 0;
    // Clears gesture-specific progress when the recogniser goes back to Possible.
    virtual void OnReset() {}

    void SetState(GestureState s) { state_ = s; }
    // Position of a tracked finger, or (0, 0) when it is not tracked.
    Vec2 FingerPosition(std::int64_t id) const;
    // Movement of a tracked finger this frame ((0, 0) in the frame it went down).
    Vec2 FingerDelta(std::int64_t id) const;
    // The tracked fingers in the order they went down.
    const std::vector<std::int64_t>& Fingers() const { return fingerIds_; }
    Vec2 Centroid() const;
    // Back to Possible with nothing tracked.
    void Reset();
    // Back to Possible, keeping the fingers that are still down.
    void Rearm();

private:
    struct Finger {
        std::int64_t id;
        Vec2 position;
        Vec2 previous;  // position at the end of the previous frame
    };
    const Finger* FindFinger(std::int64_t id) const;
    std::vector<Finger> fingers_;
    std::vector<std::int64_t> fingerIds_;
    GestureState state_ = GestureState::Possible;
    Vec2 location_;
    Vec2 startLocation_;
    bool startedOverInterface_ = false;
    bool enabled_ = true;
};

// A single short touch that barely moves: one finger down and up again within
// maximumDurationSeconds, travelling at most maximumMovementCm. The default movement matches
// the pan's default minimum, so with both defaults a touch is a tap or a pan, never both.
class TapGesture final : public GestureRecognizer {
public:
    float maximumDurationSeconds = 0.5f;
    float maximumMovementCm = 0.3f;

    // Raised once per tap; StartLocation() is where the finger went down.
    Event<const TapGesture&> onTapped;

protected:
    void OnFrame(const GestureFrame& frame, const std::vector<std::int64_t>& began,
                 const std::vector<std::int64_t>& ended) override;
    void OnReset() override { startTime_ = 0.0; }

private:
    double startTime_ = 0.0;
};

// One finger (by default) dragged across the screen. It is recognised only once the finger has
// travelled minimumDistanceCm from where it went down; a shorter drag raises nothing at all.
// A finger added beyond maximumTouches ends the pan.
class PanGesture final : public GestureRecognizer {
public:
    float minimumDistanceCm = 0.3f;
    int maximumTouches = 1;

    // Movement of the fingers' centre since the previous event (screen pixels). The first event
    // carries the movement from the start, so the deltas of a pan add up to its whole travel.
    Vec2 DeltaTranslation() const { return delta_; }

    // Raised when the pan begins and on every frame it moves (State() is Began or Changed).
    Event<const PanGesture&> onPan;
    // Raised once when a recognised pan ends (fingers lifted, cancelled or too many fingers).
    Event<const PanGesture&> onPanEnded;

protected:
    void OnFrame(const GestureFrame& frame, const std::vector<std::int64_t>& began,
                 const std::vector<std::int64_t>& ended) override;
    void OnReset() override {
        delta_ = {};
        travel_ = {};
    }

private:
    Vec2 delta_;
    // Net movement of the fingers' centre since the start (Possible) or the last event.
    Vec2 travel_;
};

// Two fingers moving apart or together. Scale() is the fingers' distance now over their
// distance when the second finger went down; recognised once the distance changed by
// minimumDistanceChangeCm.
class PinchGesture final : public GestureRecognizer {
public:
    float minimumDistanceChangeCm = 0.2f;

    // Current distance over the starting distance (1 = unchanged).
    float Scale() const { return scale_; }
    // Change of Scale() since the previous event (the first event: since the start).
    float DeltaScale() const { return deltaScale_; }

    // Raised when the pinch begins and whenever its scale changes.
    Event<const PinchGesture&> onPinch;
    // Raised once when a recognised pinch ends.
    Event<const PinchGesture&> onPinchEnded;

protected:
    void OnFrame(const GestureFrame& frame, const std::vector<std::int64_t>& began,
                 const std::vector<std::int64_t>& ended) override;
    void OnReset() override;

private:
    // The two fingers measured; valid while hasPair_.
    bool hasPair_ = false;
    std::int64_t pairA_ = 0;
    std::int64_t pairB_ = 0;
    float startDistance_ = 0.0f;
    float scale_ = 1.0f;
    float deltaScale_ = 0.0f;
    float lastEventScale_ = 1.0f;
};

// Two fingers turning about each other. Rotation() is the turn of the line between them since
// the second finger went down, in degrees, positive counter-clockwise as seen on the screen;
// recognised once it reaches minimumRotationDegrees.
class RotateGesture final : public GestureRecognizer {
public:
    float minimumRotationDegrees = 2.0f;

    // Total turn since the start (degrees, counter-clockwise positive, not wrapped).
    float Rotation() const { return rotation_; }
    // Turn since the previous event (the first event: since the start).
    float DeltaRotation() const { return deltaRotation_; }

    Event<const RotateGesture&> onRotate;
    Event<const RotateGesture&> onRotateEnded;

protected:
    void OnFrame(const GestureFrame& frame, const std::vector<std::int64_t>& began,
                 const std::vector<std::int64_t>& ended) override;
    void OnReset() override;

private:
    bool hasPair_ = false;
    std::int64_t pairA_ = 0;
    std::int64_t pairB_ = 0;
    float lastAngle_ = 0.0f;
    float rotation_ = 0.0f;
    float deltaRotation_ = 0.0f;
    float lastEventRotation_ = 0.0f;
};

// Holds the registered recognisers and feeds them once per frame from Input.
class GestureManager {
public:
    // When true (the default on desktop), the left mouse button held down acts as one finger
    // (Input::MOUSE_FINGER_ID) while no real finger is down.
    bool mouseAsTouch = true;

    // Registers a recogniser; the manager shares ownership. Adding one twice has no effect.
    void Add(std::shared_ptr<GestureRecognizer> recognizer);
    // Unregisters a recogniser (ends its gesture silently).
    void Remove(const GestureRecognizer& recognizer);
    // Every registered recogniser.
    const std::vector<std::shared_ptr<GestureRecognizer>>& Recognizers() const { return list_; }

    // Feeds this frame's fingers of `input` (plus the emulated mouse finger) to every
    // recogniser. `time` is the frame's unscaled time in seconds.
    void Update(const Input& input, double time);

private:
    // Builds the emulated finger of the left mouse button for this frame.
    void AddMouseFinger(const Input& input, std::vector<Touch>& touches);

    std::vector<std::shared_ptr<GestureRecognizer>> list_;
    // The emulated finger is down (a left press seen, its release not yet).
    bool mouseFingerDown_ = false;
    Vec2 mouseFingerStart_;
    Vec2 mouseFingerLast_;
};

}  // namespace hf
