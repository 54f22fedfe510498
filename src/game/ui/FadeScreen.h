// Full-screen transitions on the persistent object: the fade to black and back, and the short
// tape-distortion effect. Each runs its callback once, at its midpoint, when the screen hides
// the change behind it. Both are timed in seconds of real time, whatever the frame rate.
#pragma once

#include <functional>

#include "engine/core/Component.h"

namespace hf::ui {

class FadeScreen : public Component {
public:
    // Seconds from clear through black back to clear.
    float duration = 1.0f;

    // The fade screen of Engine::main, or null.
    static FadeScreen* Current();
    // Runs `a` through a fade: darkens, runs `a` once at the darkest point, clears. Without a
    // fade screen the callback runs at once. A new fade replaces one in progress (its callback
    // runs now when it had not run yet).
    static void Show(std::function<void()> a);

    // Starts this screen's fade.
    void Play(std::function<void()> a);
    // True while the overlay is shown.
    bool Active() const { return active_; }
    // Fraction of the fade done, 0..1.
    float Progress() const { return t_; }
    // Overlay alpha at fraction t: 0 at both ends, 1 at the middle.
    static float Alpha(float t);

    void Update() override;
    void LateUpdate() override;

private:
    std::function<void()> action_;
    bool active_ = false;
    float t_ = 0.0f;
};

class VHSTransition : public Component {
public:
    // Seconds of the whole effect; the callback runs halfway.
    float duration = 0.5f;

    static VHSTransition* Current();
    // Plays the effect and runs `a` at its midpoint (at once without a transition object).
    static void Show(std::function<void()> a);

    void Play(std::function<void()> a);
    // Runs the stored callback once and clears it (the effect's midpoint).
    void DoEvent();
    bool Active() const { return active_; }

    void Update() override;
    void LateUpdate() override;

private:
    std::function<void()> action_;
    bool active_ = false;
    float t_ = 0.0f;
};

}  // namespace hf::ui
