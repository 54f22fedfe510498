// Captions of the sounds that matter (the monster's steps and breath, a door battered, a
// generator repaired), for players who cannot hear them: while the "soundCues" setting is on,
// each such sound the viewed character can hear shows a short caption with its mark at the
// screen's edge, towards where the sound came from, and fades out. The captions follow the
// audio layer's cue event; repeats of a sound from about the same way refresh one caption.
#pragma once

#include <functional>
#include <vector>

#include <imgui.h>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

#include "game/audio/SoundCue.h"

namespace hf::ui::hud {

class SoundCueView : public Component {
public:
    // Seconds a caption stays; it fades out over the last FADE_TIME of them.
    static constexpr float LIFETIME = 2.5f;
    static constexpr float FADE_TIME = 1.0f;
    // At most this many captions at once (the oldest goes first).
    static constexpr std::size_t MAX_CAPTIONS = 5;
    // Sounds nearer than this have no direction: their caption sits under the screen's centre.
    static constexpr float HERE_DISTANCE = 0.3f;

    struct Caption {
        audio::SoundCueKind kind = audio::SoundCueKind::MonsterStep;
        // From the listener to the sound on the world's plane (x right, y up); zero: here.
        Vec2 direction;
        float age = 0.0f;
        // Opacity 1 until the fade, then down to 0 at LIFETIME.
        float Alpha() const;
    };

    // Where the listener is: the watched character while spectating, else the local one.
    // Returns false when there is none. A test sets its own.
    std::function<bool(Vec2& position, int& floor)> listener;
    std::vector<Caption> captions;

    // Takes a cue a listener at `at` on `floor` (-1: unknown) receives: shown when the setting
    // is on, the listener hears it and it was made on the listener's floor. True when shown.
    bool Accept(const audio::SoundCue& cue, Vec2 at, int floor);
    // The centre of a caption towards `direction` (world plane, y up) on a screen of `size`
    // pixels: where the ray from the screen's centre meets the edge inset by `inset` (x, y).
    static ImVec2 EdgePoint(Vec2 direction, ImVec2 size, ImVec2 inset);
    // The localised text of a caption.
    static std::string Text(audio::SoundCueKind kind);

    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    // Draws the captions while an interface frame is open.
    void LateUpdate() override;

private:
    bool ListenerAt(Vec2& position, int& floor) const;
    Subscription sub_;
};

}  // namespace hf::ui::hud
