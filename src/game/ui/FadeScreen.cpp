/*
 * Runs a callback behind a full-screen effect, either a fade through black or tape noise. The
 * static Show finds the component through Engine::main and hands it the callback, or calls the
 * callback itself when there is no component. Play stores the callback and restarts the fraction
 * t_, Update advances t_ and fires the callback at one half, and LateUpdate paints the overlay
 * from t_. Painting needs an open interface frame but the timing does not, so the callback still
 * arrives when nothing can be drawn.
 */
#include "game/ui/FadeScreen.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "engine/core/Application.h"
#include "engine/ui/UiSystem.h"

#include "game/core/Engine.h"

namespace hf::ui {

namespace {
float FrameSeconds() {
    Application* app = Application::Current();
    return app ? app->time.unscaledDeltaTime : 0.0f;
}
bool InUiFrame() {
    UiSystem* ui = UiSystem::Current();
    return ui && ui->InFrame();
}
}  // namespace

FadeScreen* FadeScreen::Current() {
    core::Engine* e = core::Engine::main;
    return e ? dynamic_cast<FadeScreen*>(e->fadeScreen.Get()) : nullptr;
}

void FadeScreen::Show(std::function<void()> a) {
    if (FadeScreen* f = Current())
        f->Play(std::move(a));
    else if (a)
        a();
}

float FadeScreen::Alpha(float t) {
    // Example: 0.25 and 0.75 both give 0.5; values outside 0..1 are clamped and give 0.
    t = std::clamp(t, 0.0f, 1.0f);
    return t < 0.5f ? t * 2.0f : (1.0f - t) * 2.0f;
}

void FadeScreen::Play(std::function<void()> a) {
    if (action_) {
        auto pending = std::move(action_);
        action_ = nullptr;
        pending();
    }
    action_ = std::move(a);
    active_ = true;
    t_ = 0.0f;
}

void FadeScreen::Update() {
    if (!active_)
        return;
    t_ += FrameSeconds() / std::max(duration, 0.01f);
    if (t_ >= 0.5f && action_) {
        // Emptied before the call because the callback may itself start a fade: Play then finds
        // nothing pending to run again, and its reset of t_ keeps the end check below from closing
        // the new fade. A long frame that jumps from 0.4 past 1.0 still runs the callback before
        // the fade ends.
        auto a = std::move(action_);
        action_ = nullptr;
        a();
    }
    if (t_ >= 1.0f) {
        t_ = 1.0f;
        active_ = false;
    }
}

void FadeScreen::LateUpdate() {
    if (!active_ || !InUiFrame())
        return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const int alpha = static_cast<int>(Alpha(t_) * 255.0f);
    ImGui::GetForegroundDrawList()->AddRectFilled(
        vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y), IM_COL32(0, 0, 0, alpha));
}

VHSTransition* VHSTransition::Current() {
    core::Engine* e = core::Engine::main;
    return e ? dynamic_cast<VHSTransition*>(e->vhsTransition.Get()) : nullptr;
}

void VHSTransition::Show(std::function<void()> a) {
    if (VHSTransition* v = Current())
        v->Play(std::move(a));
    else if (a)
        a();
}

void VHSTransition::Play(std::function<void()> a) {
    DoEvent();
    action_ = std::move(a);
    active_ = true;
    t_ = 0.0f;
}

void VHSTransition::DoEvent() {
    if (!action_)
        return;
    auto a = std::move(action_);
    action_ = nullptr;
    a();
}

void VHSTransition::Update() {
    if (!active_)
        return;
    t_ += FrameSeconds() / std::max(duration, 0.01f);
    if (t_ >= 0.5f)
        DoEvent();
    if (t_ >= 1.0f) {
        t_ = 1.0f;
        active_ = false;
    }
}

void VHSTransition::LateUpdate() {
    if (!active_ || !InUiFrame())
        return;
    // Tracking noise: bright and dark bands sliding down, strongest at the midpoint.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const float strength = FadeScreen::Alpha(t_);
    const float w = vp->Size.x;
    const float h = vp->Size.y;
    dl->AddRectFilled(vp->Pos, ImVec2(vp->Pos.x + w, vp->Pos.y + h),
                      IM_COL32(10, 8, 14, static_cast<int>(strength * 200.0f)));
    const int bands = 14;
    for (int i = 0; i < bands; ++i) {
        const float phase = std::fmod(t_ * 3.0f + static_cast<float>(i) * 0.137f, 1.0f);
        const float y = vp->Pos.y + phase * h;
        // The remainder spreads the heights unevenly: band 3 gets 10 and is 32 pixels high at full
        // strength, while band 0 stays at 2.
        const float bandH = 2.0f + static_cast<float>((i * 7) % 11) * strength * 3.0f;
        const float shift =
            std::sin(static_cast<float>(i) * 12.9898f + t_ * 40.0f) * 40.0f * strength;
        const int a = static_cast<int>(strength * 70.0f);
        dl->AddRectFilled(ImVec2(vp->Pos.x + shift, y), ImVec2(vp->Pos.x + w + shift, y + bandH),
                          (i % 3 == 0) ? IM_COL32(150, 145, 160, a) : IM_COL32(120, 20, 24, a));
    }
}

}  // namespace hf::ui
