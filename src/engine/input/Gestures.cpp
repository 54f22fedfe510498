/*
 * Turns per-frame touch lists into tap, pan, pinch and rotate events. GestureManager::Update
 * builds one frame, adding the mouse as a finger where allowed, and passes it to each recogniser's
 * Process. Process tracks the fingers, calls the subclass's OnFrame while lifted fingers are still
 * listed, and only then removes them. A gesture moves from Possible through Began and Changed to
 * Ended, or straight to Recognized for a tap, while Failed lasts until the fingers have lifted or
 * the recogniser is reset. State and deltas are set before an event is raised, because handlers
 * read them from the recogniser.
 */
#include "engine/input/Gestures.h"

#include <algorithm>
#include <cmath>

namespace hf {

namespace {

bool Contains(const std::vector<std::int64_t>& ids, std::int64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Angle of the line from a to b in degrees, counter-clockwise on a y-down screen.
float ScreenAngle(Vec2 a, Vec2 b) {
    // The y difference is negated because screen y grows downwards: from (0,0) to (0,-10),
    // straight up on screen, gives +90.
    return std::atan2(-(b.y - a.y), b.x - a.x) * RAD2DEG;
}

// Wraps an angle difference into (-180, 180].
float WrapDegrees(float d) {
    // Keeps a small turn across the atan2 seam small: from 179 to -179 the raw difference is -358,
    // which becomes 2.
    while (d > 180.0f)
        d -= 360.0f;
    while (d <= -180.0f)
        d += 360.0f;
    return d;
}

// True between the first event and the end event, which is when an interruption has to be
// announced to listeners.
bool IsRunning(GestureState s) {
    return s == GestureState::Began || s == GestureState::Changed;
}

// Below this finger distance (pixels) the angle and the scale between two fingers mean nothing.
constexpr float MIN_PAIR_DISTANCE = 1.0f;

}  // namespace

// ---- GestureRecognizer ---------------------------------------------------------------------

void GestureRecognizer::SetEnabled(bool enabled) {
    // Setting the same value again must not reset a gesture in progress.
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    if (!enabled)
        Reset();
}

const GestureRecognizer::Finger* GestureRecognizer::FindFinger(std::int64_t id) const {
    for (const Finger& f : fingers_) {
        if (f.id == id)
            return &f;
    }
    return nullptr;
}

Vec2 GestureRecognizer::FingerPosition(std::int64_t id) const {
    const Finger* f = FindFinger(id);
    return f ? f->position : Vec2{};
}

Vec2 GestureRecognizer::FingerDelta(std::int64_t id) const {
    const Finger* f = FindFinger(id);
    return f ? f->position - f->previous : Vec2{};
}

Vec2 GestureRecognizer::Centroid() const {
    // With no finger down the last known location is kept, so it remains readable after the lift.
    if (fingers_.empty())
        return location_;
    Vec2 sum;
    for (const Finger& f : fingers_)
        sum += f.position;
    return sum / static_cast<float>(fingers_.size());
}

void GestureRecognizer::Reset() {
    fingers_.clear();
    fingerIds_.clear();
    Rearm();
}

void GestureRecognizer::Rearm() {
    state_ = GestureState::Possible;
    OnReset();
}

void GestureRecognizer::Process(const GestureFrame& frame) {
    // While disabled nothing is tracked, and since only fingers seen going down are followed, one
    // held across re-enabling is ignored until it is pressed again.
    if (!enabled_)
        return;
    // A finished gesture waits for the next one (fingers still down stay followed; a gesture
    // that must wait for every finger to lift sets Failed itself).
    if (state_ == GestureState::Ended || state_ == GestureState::Recognized)
        Rearm();

    std::vector<std::int64_t> began;
    std::vector<std::int64_t> ended;
    // Done for every finger before the new positions arrive, so a finger that reports no movement
    // this frame has a delta of zero.
    for (Finger& f : fingers_)
        f.previous = f.position;
    static const std::vector<Touch> none;
    // A frame without a touch list counts as an empty one, which ends every finger still being
    // followed.
    const std::vector<Touch>& touches = frame.touches ? *frame.touches : none;
    for (const Touch& t : touches) {
        bool finished = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        auto it = std::find_if(fingers_.begin(), fingers_.end(),
                               [&](const Finger& f) { return f.id == t.fingerId; });
        if (it == fingers_.end()) {
            // Only fingers seen going down are followed: a recogniser added or enabled in the
            // middle of a drag does not pick it up halfway.
            if (!t.beganThisFrame)
                continue;
            // The start location and the interface flag belong to the first finger of a sequence;
            // fingers joining later do not change them.
            if (fingers_.empty()) {
                startLocation_ = t.position;
                startedOverInterface_ = frame.pointerOverInterface;
            }
            // Current and previous position start equal, so a new finger contributes no movement.
            // fingers_ and fingerIds_ must be kept in step, here and at removal.
            fingers_.push_back({t.fingerId, t.position, t.position});
            fingerIds_.push_back(t.fingerId);
            began.push_back(t.fingerId);
            // A finger that goes down and up within one frame is in both lists, which lets a very
            // quick tap be recognised.
            if (finished)
                ended.push_back(t.fingerId);
            continue;
        }
        it->position = t.position;
        if (finished)
            ended.push_back(t.fingerId);
    }
    // A followed finger that vanished from the input (focus lost) ends too.
    for (const Finger& f : fingers_) {
        bool present = std::any_of(touches.begin(), touches.end(),
                                   [&](const Touch& t) { return t.fingerId == f.id; });
        if (!present && !Contains(ended, f.id))
            ended.push_back(f.id);
    }

    // Computed while lifted fingers are still included, so handlers of an end event see where the
    // fingers left the screen.
    location_ = Centroid();
    OnFrame(frame, began, ended);

    if (!ended.empty()) {
        std::erase_if(fingers_, [&](const Finger& f) { return Contains(ended, f.id); });
        std::erase_if(fingerIds_, [&](std::int64_t id) { return Contains(ended, id); });
    }
    // Every finger lifted: whatever did not become a gesture is forgotten, so the next touch
    // starts from nothing (a short drag must not add to the next one).
    if (fingers_.empty() && (state_ == GestureState::Failed || state_ == GestureState::Possible))
        Rearm();
}

// ---- TapGesture ----------------------------------------------------------------------------

void TapGesture::OnFrame(const GestureFrame& frame, const std::vector<std::int64_t>& began,
                         const std::vector<std::int64_t>& ended) {
    if (State() != GestureState::Possible || Fingers().empty())
        return;
    // A second finger rules out a tap for the whole sequence: the state stays Failed until all
    // fingers are up, so lifting one of two does not count.
    if (Fingers().size() > 1) {
        SetState(GestureState::Failed);
        return;
    }
    std::int64_t finger = Fingers().front();
    if (Contains(began, finger))
        startTime_ = frame.time;
    // Measured as straight distance from the start, not path length. The limits are checked before
    // the lift, so a release that comes too far away or too late fails as well.
    float moved = Distance(FingerPosition(finger), StartLocation());
    if (moved >= frame.CentimetersToPixels(maximumMovementCm) ||
        frame.time - startTime_ > static_cast<double>(maximumDurationSeconds)) {
        SetState(GestureState::Failed);
        return;
    }
    if (Contains(ended, finger)) {
        SetState(GestureState::Recognized);
        onTapped.Invoke(*this);
    }
}

// ---- PanGesture ----------------------------------------------------------------------------

void PanGesture::OnFrame(const GestureFrame& frame, const std::vector<std::int64_t>& began,
                         const std::vector<std::int64_t>& ended) {
    GestureState s = State();
    if (s == GestureState::Failed || Fingers().empty())
        return;

    // The lower bound of 1 keeps a zero or negative setting from rejecting every pan. A running
    // pan first ends with a zero delta, then fails so the remaining fingers cannot start another.
    if (static_cast<int>(Fingers().size()) > std::max(1, maximumTouches)) {
        if (IsRunning(s)) {
            delta_ = {};
            SetState(GestureState::Ended);
            onPanEnded.Invoke(*this);
        }
        SetState(GestureState::Failed);
        return;
    }

    // Mean movement of the fingers that were already down: a finger joining or leaving does
    // not make the centre jump.
    Vec2 movement;
    int moving = 0;
    for (std::int64_t id : Fingers()) {
        if (Contains(began, id))
            continue;
        movement += FingerDelta(id);
        ++moving;
    }
    // Averaging makes the pan follow the group: one finger moving 10 pixels beside a still one
    // gives 5. The check avoids dividing by zero when all fingers are new.
    if (moving > 0)
        movement /= static_cast<float>(moving);
    // Sums up across frames until the threshold is met. As a vector sum, movement back and forth
    // cancels out.
    travel_ += movement;

    // Taken before any event is raised, since a handler could disable the recogniser and so empty
    // the finger list.
    bool allLifted = ended.size() >= Fingers().size();
    if (s == GestureState::Possible) {
        if (travel_.Length() >= frame.CentimetersToPixels(minimumDistanceCm)) {
            // The first event carries all the travel so far, so nothing is lost to the threshold:
            // with a limit of 12 pixels, steps of 5, 5 and 5 start the pan on the third with a
            // delta of 15.
            delta_ = travel_;
            travel_ = {};
            SetState(GestureState::Began);
            onPan.Invoke(*this);
        } else {
            return;  // below the minimum distance: not a pan (yet)
        }
    } else if (travel_ != Vec2{}) {
        delta_ = travel_;
        travel_ = {};
        SetState(GestureState::Changed);
        onPan.Invoke(*this);
    }
    // The state is read afresh because the pan may have begun just above; a fast flick can begin
    // and end in the same frame.
    if (allLifted && IsRunning(State())) {
        delta_ = {};
        SetState(GestureState::Ended);
        onPanEnded.Invoke(*this);
    }
}

// ---- PinchGesture --------------------------------------------------------------------------

void PinchGesture::OnReset() {
    hasPair_ = false;
    startDistance_ = 0.0f;
    scale_ = 1.0f;
    deltaScale_ = 0.0f;
    lastEventScale_ = 1.0f;
}

void PinchGesture::OnFrame(const GestureFrame& frame, const std::vector<std::int64_t>& /*began*/,
                           const std::vector<std::int64_t>& ended) {
    if (State() == GestureState::Failed)
        return;
    // Fingers are listed in the order they went down, and the first two form the pair; further
    // ones are ignored. If one of the pair lifts, the gesture ends, and two remaining fingers form
    // a new pair on the next frame.
    const auto& fingers = Fingers();
    bool pairIntact = hasPair_ && fingers.size() >= 2 && fingers[0] == pairA_ &&
                      fingers[1] == pairB_ && !Contains(ended, pairA_) && !Contains(ended, pairB_);
    if (!pairIntact) {
        if (IsRunning(State())) {
            deltaScale_ = 0.0f;
            SetState(GestureState::Ended);
            // Raised before the reset below, so the handler can still read the final scale.
            onPinchEnded.Invoke(*this);
        }
        OnReset();
        // Start measuring a new pair when two fingers stay down.
        if (fingers.size() >= 2 && !Contains(ended, fingers[0]) && !Contains(ended, fingers[1])) {
            hasPair_ = true;
            pairA_ = fingers[0];
            pairB_ = fingers[1];
            startDistance_ = Distance(FingerPosition(pairA_), FingerPosition(pairB_));
        }
        return;
    }

    float d = Distance(FingerPosition(pairA_), FingerPosition(pairB_));
    if (startDistance_ < MIN_PAIR_DISTANCE) {
        // Fingers went down on the same spot: measure from the first usable distance.
        startDistance_ = d;
        return;
    }
    // Always relative to the starting distance. From 200 to 260 pixels the scale is 1.3 and, once
    // past the threshold, the first delta is 0.3; going on to 280 gives 1.4 and a delta of 0.1.
    scale_ = d / startDistance_;
    if (State() == GestureState::Possible) {
        if (std::fabs(d - startDistance_) >= frame.CentimetersToPixels(minimumDistanceChangeCm)) {
            deltaScale_ = scale_ - 1.0f;
            lastEventScale_ = scale_;
            SetState(GestureState::Began);
            onPinch.Invoke(*this);
        }
        return;
    }
    // Exact comparison is enough: an unchanged distance divided by the same start gives the same
    // value, so still fingers raise no event.
    if (scale_ != lastEventScale_) {
        deltaScale_ = scale_ - lastEventScale_;
        lastEventScale_ = scale_;
        SetState(GestureState::Changed);
        onPinch.Invoke(*this);
    }
}

// ---- RotateGesture -------------------------------------------------------------------------

void RotateGesture::OnReset() {
    hasPair_ = false;
    lastAngle_ = 0.0f;
    rotation_ = 0.0f;
    deltaRotation_ = 0.0f;
    lastEventRotation_ = 0.0f;
}

void RotateGesture::OnFrame(const GestureFrame& /*frame*/,
                            const std::vector<std::int64_t>& /*began*/,
                            const std::vector<std::int64_t>& ended) {
    if (State() == GestureState::Failed)
        return;
    const auto& fingers = Fingers();
    bool pairIntact = hasPair_ && fingers.size() >= 2 && fingers[0] == pairA_ &&
                      fingers[1] == pairB_ && !Contains(ended, pairA_) && !Contains(ended, pairB_);
    if (!pairIntact) {
        if (IsRunning(State())) {
            deltaRotation_ = 0.0f;
            SetState(GestureState::Ended);
            onRotateEnded.Invoke(*this);
        }
        // Clears the old rotation so a new pair starts from zero; only its angle is recorded this
        // frame, and turning is measured from the next.
        OnReset();
        if (fingers.size() >= 2 && !Contains(ended, fingers[0]) && !Contains(ended, fingers[1])) {
            hasPair_ = true;
            pairA_ = fingers[0];
            pairB_ = fingers[1];
            lastAngle_ = ScreenAngle(FingerPosition(pairA_), FingerPosition(pairB_));
        }
        return;
    }

    Vec2 a = FingerPosition(pairA_);
    Vec2 b = FingerPosition(pairB_);
    // lastAngle_ is left as it was, so the next usable frame measures the turn across the gap.
    if (Distance(a, b) < MIN_PAIR_DISTANCE)
        return;  // no meaningful angle this frame
    float angle = ScreenAngle(a, b);
    // Adding up wrapped steps lets the total pass 180 degrees and count full turns, which
    // comparing with a starting angle could not do.
    rotation_ += WrapDegrees(angle - lastAngle_);
    lastAngle_ = angle;
    if (State() == GestureState::Possible) {
        // Either direction counts. The first event delivers the whole turn so far, and later ones
        // only the change since the previous event.
        if (std::fabs(rotation_) >= minimumRotationDegrees) {
            deltaRotation_ = rotation_;
            lastEventRotation_ = rotation_;
            SetState(GestureState::Began);
            onRotate.Invoke(*this);
        }
        return;
    }
    if (rotation_ != lastEventRotation_) {
        deltaRotation_ = rotation_ - lastEventRotation_;
        lastEventRotation_ = rotation_;
        SetState(GestureState::Changed);
        onRotate.Invoke(*this);
    }
}

// ---- GestureManager ------------------------------------------------------------------------

void GestureManager::Add(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer)
        return;
    // A recogniser listed twice would process every frame twice, so repeated adds are ignored.
    for (const auto& r : list_) {
        if (r == recognizer)
            return;
    }
    list_.push_back(std::move(recognizer));
}

void GestureManager::Remove(const GestureRecognizer& recognizer) {
    std::erase_if(list_, [&](const auto& r) { return r.get() == &recognizer; });
}

// Appends at most one touch per call and remembers the press between frames in mouseFingerDown_,
// so it has to run every frame while the button is held.
void GestureManager::AddMouseFinger(const Input& input, std::vector<Touch>& touches) {
    Vec2 p = input.MousePosition();
    Touch t;
    t.fingerId = Input::MOUSE_FINGER_ID;
    t.position = p;
    if (!mouseFingerDown_) {
        // Only a fresh press starts the finger; a button that is already held is not picked up.
        if (!input.GetMouseButtonDown(MouseButton::Left))
            return;
        mouseFingerDown_ = true;
        mouseFingerStart_ = p;
        mouseFingerLast_ = p;
        t.startPosition = p;
        t.beganThisFrame = true;
        // A click pressed and released within one frame is still a whole tap.
        t.phase = input.GetMouseButton(MouseButton::Left) ? TouchPhase::Began : TouchPhase::Ended;
        if (t.phase == TouchPhase::Ended)
            mouseFingerDown_ = false;
        touches.push_back(t);
        return;
    }
    t.startPosition = mouseFingerStart_;
    t.beganThisFrame = false;
    t.deltaPosition = p - mouseFingerLast_;
    mouseFingerLast_ = p;
    if (!input.GetMouseButton(MouseButton::Left)) {
        // The release is sent as one last touch at the final position, and after it the finger is
        // gone.
        t.phase = TouchPhase::Ended;
        mouseFingerDown_ = false;
    } else {
        t.phase = t.deltaPosition == Vec2{} ? TouchPhase::Stationary : TouchPhase::Moved;
    }
    touches.push_back(t);
}

void GestureManager::Update(const Input& input, double time) {
    std::vector<Touch> touches = input.Touches();
    bool realFingers = std::any_of(touches.begin(), touches.end(), [](const Touch& t) {
        return t.fingerId != Input::MOUSE_FINGER_ID;
    });
    // Real fingers keep a new mouse finger from starting, but one already down is followed to its
    // release.
    if (mouseAsTouch && (!realFingers || mouseFingerDown_)) {
        AddMouseFinger(input, touches);
    } else {
        // If mouseAsTouch is switched off in mid-drag, the mouse finger drops out of the list and
        // recognisers end it as a vanished finger.
        mouseFingerDown_ = false;
    }
    GestureFrame frame;
    frame.touches = &touches;
    frame.time = time;
    frame.dpi = input.Dpi();
    frame.pointerOverInterface = input.IsPointerOverInterface();
    // A handler may add or remove recognisers: work on a snapshot.
    auto snapshot = list_;
    for (const auto& r : snapshot)
        r->Process(frame);
}

}  // namespace hf
