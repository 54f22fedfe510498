/*
 * Turns sound cues into short captions placed around the screen. Awake subscribes to the cue
 * event, and each cue goes with the listener's position and floor to Accept, which either
 * refreshes a matching caption or appends a new one. Update then ages the captions and drops the
 * expired ones, and LateUpdate draws what is left. The captions vector is the state these steps
 * share, and its order decides which caption is evicted first.
 */
#include "game/ui/hud/SoundCues.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Time.h"
#include "engine/ui/Theme.h"
#include "engine/ui/UiSystem.h"

#include "game/core/GameSettings.h"
#include "game/player/PlayerCharacter.h"
#include "game/ui/MenuText.h"
#include "game/ui/SignalPalette.h"
#include "game/ui/hud/HUDViews.h"

namespace hf::ui::hud {

namespace {

using audio::SoundCueKind;

// Count and the completed generator leave the switch and share the final return. A kind added
// later gets the generator's mark too until it has a case of its own, here and in Text.
Signal MarkOf(SoundCueKind k) {
    switch (k) {
        case SoundCueKind::MonsterStep:
        case SoundCueKind::MonsterBreath:
            return Signal::Monster;
        case SoundCueKind::DoorBattered:
            return Signal::Door;
        case SoundCueKind::GeneratorCompleted:
        case SoundCueKind::Count:
            break;
    }
    return Signal::Generator;
}

// Repeats of a sound within this angle of a shown caption refresh it (cos 35 degrees).
constexpr float SAME_WAY_COS = 0.82f;

}  // namespace

float SoundCueView::Caption::Alpha() const {
    if (age >= LIFETIME)
        return 0.0f;
    return std::clamp((LIFETIME - age) / FADE_TIME, 0.0f, 1.0f);
}

std::string SoundCueView::Text(SoundCueKind kind) {
    switch (kind) {
        case SoundCueKind::MonsterStep:
            return Tr("UI.Hud.Cue.MonsterStep");
        case SoundCueKind::MonsterBreath:
            return Tr("UI.Hud.Cue.MonsterBreath");
        case SoundCueKind::DoorBattered:
            return Tr("UI.Hud.Cue.DoorBattered");
        case SoundCueKind::GeneratorCompleted:
        case SoundCueKind::Count:
            break;
    }
    return Tr("UI.Hud.Cue.GeneratorCompleted");
}

bool SoundCueView::Accept(const audio::SoundCue& cue, Vec2 at, int floor) {
    if (!core::GameSettings::currentSettings.soundCues || !cue.HeardAt(at))
        return false;
    // The floors are compared only when both are known; a negative one on either side lets the cue
    // through.
    if (floor >= 0 && cue.floorIndex >= 0 && floor != cue.floorIndex)
        return false;
    const Vec2 d = cue.position - at;
    const float length = d.Length();
    // The zero vector stands for "here" and also keeps a tiny length out of the division. Other
    // directions have length 1, which the cosine test and the arrow rely on.
    const Vec2 dir = length < HERE_DISTANCE ? Vec2::Zero() : d * (1.0f / length);
    for (Caption& c : captions) {
        if (c.kind != cue.kind)
            continue;
        // Two zero vectors have a dot product of 0, which fails the cosine test, so "here" needs
        // its own comparison. For the same reason a "here" caption never merges with a directed
        // one.
        const bool bothHere = c.direction == Vec2::Zero() && dir == Vec2::Zero();
        // The dot product of unit vectors is the cosine of the angle between them. Against (1, 0),
        // a sound at (0.9, 0.44) gives 0.9 and refreshes; one at (0.8, 0.6) gives 0.8 and gets its
        // own caption.
        const float cos = c.direction.x * dir.x + c.direction.y * dir.y;
        if (bothHere || cos >= SAME_WAY_COS) {
            // Taking the newest direction lets the caption follow a moving source. Its place in
            // the vector stays the same, so a refresh does not delay its eviction.
            c.direction = dir;
            c.age = 0.0f;
            return true;
        }
    }
    if (captions.size() >= MAX_CAPTIONS)
        captions.erase(captions.begin());
    captions.push_back({cue.kind, dir, 0.0f});
    return true;
}

// On 1920 x 1080 with an inset of (100, 80), hx is 860 and hy 460. Direction (0.6, 0.8) gives tx
// 1433 and ty 575, so the top edge is met first, at (1305, 80).
ImVec2 SoundCueView::EdgePoint(Vec2 direction, ImVec2 size, ImVec2 inset) {
    const ImVec2 c(size.x * 0.5f, size.y * 0.5f);
    if (direction == Vec2::Zero())
        return ImVec2(c.x, c.y + size.y * 0.18f);
    // Screen y grows downwards.
    const float dx = direction.x;
    const float dy = -direction.y;
    // At least one pixel is kept: with a caption larger than the screen a negative half extent
    // would put it on the opposite side.
    const float hx = std::max(c.x - inset.x, 1.0f);
    const float hy = std::max(c.y - inset.y, 1.0f);
    // A component near zero never meets its edge; the huge distance makes min choose the other
    // axis and avoids a division by zero.
    const float tx = std::abs(dx) > 1e-6f ? hx / std::abs(dx) : 1e9f;
    const float ty = std::abs(dy) > 1e-6f ? hy / std::abs(dy) : 1e9f;
    const float t = std::min(tx, ty);
    return ImVec2(c.x + dx * t, c.y + dy * t);
}

bool SoundCueView::ListenerAt(Vec2& position, int& floor) const {
    // A listener that has been set decides alone; its false does not fall back to the characters.
    if (listener)
        return listener(position, floor);
    const PlayerCharacter* p = PlayerCharacter::SpectateTarget();
    if (p == nullptr)
        p = LocalPlayer();
    if (p == nullptr)
        return false;
    position = p->transform().position().XY();
    floor = p->floorIndex;
    return true;
}

void SoundCueView::Awake() {
    // The callback captures this, so OnDestroy has to drop the subscription before the view goes
    // away.
    sub_ = audio::SoundCue::onPlayed.Subscribe([this](const audio::SoundCue& cue) {
        Vec2 at;
        // Starts as unknown, so a listener that leaves the floor unset does not have its cues
        // filtered by floor.
        int floor = -1;
        if (ListenerAt(at, floor))
            Accept(cue, at, floor);
    });
}

void SoundCueView::OnDestroy() {
    sub_.Reset();
}

void SoundCueView::Update() {
    const float dt = Time::Main().deltaTime;
    for (Caption& c : captions)
        c.age += dt;
    std::erase_if(captions, [](const Caption& c) { return c.age >= LIFETIME; });
    // Accept only refuses new cues, so captions already on screen are removed here when the
    // setting is turned off.
    if (!core::GameSettings::currentSettings.soundCues)
        captions.clear();
}

void SoundCueView::LateUpdate() {
    UiSystem* ui = UiSystem::Current();
    if (ui == nullptr || !ui->InFrame() || captions.empty())
        return;
    const float s = ui->Scale();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const float line = ImGui::GetTextLineHeight();
    const float pad = 6.0f * s;
    for (const Caption& c : captions) {
        const float a = c.Alpha();
        const std::string text = Text(c.kind);
        const ImVec2 ts = ImGui::CalcTextSize(text.c_str());
        // The box: the mark, the text, and an arrow on the side the sound came from.
        const float arrow = c.direction == Vec2::Zero() ? 0.0f : line;
        // Across: padding, mark, gap, text, arrow, padding. The drawing below advances x in the
        // same order, so a change here must be made there too.
        const ImVec2 box(line + pad + ts.x + pad * 2.0f + arrow, line + pad * 2.0f);
        // Clear of the screen's edge, and above and below the HUD's top and bottom rows.
        const ImVec2 inset(box.x * 0.5f + 12.0f * s, box.y * 0.5f + 64.0f * s);
        const ImVec2 e = EdgePoint(c.direction, vp->WorkSize, inset);
        // EdgePoint counts from the corner of the work area; WorkPos moves the result to where
        // that area lies.
        const ImVec2 centre(vp->WorkPos.x + e.x, vp->WorkPos.y + e.y);
        const ImVec2 lo(centre.x - box.x * 0.5f, centre.y - box.y * 0.5f);
        const ImVec2 hi(centre.x + box.x * 0.5f, centre.y + box.y * 0.5f);
        dl->AddRectFilled(lo, hi, ImGui::GetColorU32(ImVec4(0.03f, 0.03f, 0.035f, 0.78f * a)));
        dl->AddRect(lo, hi, ImGui::GetColorU32(SignalColourVec(MarkOf(c.kind), 0.8f * a)), 0.0f, 0,
                    std::max(1.0f, s));
        float x = lo.x + pad;
        DrawMark(dl, MarkOf(c.kind), ImVec2(x + line * 0.5f, centre.y), line * 0.4f, a);
        x += line + pad;
        const ImVec4 bone = palette::BONE;
        dl->AddText(ImVec2(x, centre.y - ts.y * 0.5f),
                    ImGui::GetColorU32(ImVec4(bone.x, bone.y, bone.z, a)), text.c_str());
        if (arrow > 0.0f) {
            // An arrow (shaft and head) pointing the way of the sound, at the box's end.
            const Vec2 d{c.direction.x, -c.direction.y};
            // A quarter turn of d, used to spread the two base corners of the arrow's head.
            const Vec2 n{-d.y, d.x};
            const ImU32 col = ImGui::GetColorU32(ImVec4(bone.x, bone.y, bone.z, a));
            const ImVec2 mid(hi.x - pad - arrow * 0.5f, centre.y);
            // Just under half the cell, so the arrow stays inside its square whichever way it
            // turns.
            const float half = arrow * 0.48f;
            const ImVec2 tip(mid.x + d.x * half, mid.y + d.y * half);
            const ImVec2 tail(mid.x - d.x * half, mid.y - d.y * half);
            const ImVec2 neck(tip.x - d.x * arrow * 0.5f, tip.y - d.y * arrow * 0.5f);
            dl->AddLine(tail, neck, col, std::max(1.5f, 2.0f * s));
            dl->AddTriangleFilled(
                tip, ImVec2(neck.x + n.x * arrow * 0.3f, neck.y + n.y * arrow * 0.3f),
                ImVec2(neck.x - n.x * arrow * 0.3f, neck.y - n.y * arrow * 0.3f), col);
        }
    }
}

}  // namespace hf::ui::hud
