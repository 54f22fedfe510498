/*
 * Provides the shared show and hide behaviour of dialogs, a confirmation box, a timed message and
 * a text field that parses numbers. ConfirmDialog stores its callbacks in Show, and its buttons
 * lead through Answer to HideDialog, which runs the chosen one. Toast and TextBox count their
 * remaining time down in Update, so they need that call as well as Draw.
 */
#include "game/ui/DialogBase.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include <imgui.h>

#include "engine/core/Strings.h"

namespace hf::ui {

void DialogBase::ShowDialog(const std::function<void()>& next) {
    // Here the callback runs before the dialog appears; HideDialog runs its callback last.
    if (next)
        next();
    shown_ = true;
    OnShowDialog();
}

void DialogBase::HideDialog(const std::function<void()>& next) {
    // Hidden before the callback runs, so a callback that shows this dialog again is not undone
    // afterwards.
    shown_ = false;
    OnHideDialog();
    if (next)
        next();
}

void DialogBase::Draw() {
    if (shown_)
        DrawDialog();
}

void ConfirmDialog::Show(const std::string& msgID, std::function<void()> onOK,
                         std::function<void()> onCancel) {
    key_ = msgID;
    if (lookup) {
        if (auto text = lookup(msgID))
            text_ = *text;
    }
    onOK_ = std::move(onOK);
    onCancel_ = std::move(onCancel);
    ShowDialog();
}

void ConfirmDialog::Answer(bool ok) {
    // A second answer is ignored, so one question runs at most one callback.
    if (!IsShown())
        return;
    // The callback may ask the next question, which replaces these.
    std::function<void()> next = ok ? std::move(onOK_) : std::move(onCancel_);
    // Both are cleared before HideDialog, since clearing them later would erase callbacks set by a
    // follow-up question. The explicit null matters because a moved-from std::function has an
    // unspecified value.
    onOK_ = nullptr;
    onCancel_ = nullptr;
    HideDialog(next);
}

void ConfirmDialog::DrawDialog() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of 0.5, 0.5 places the window's centre, not its corner, at the middle of the
    // viewport.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(320, 0), ImVec2(520, vp->Size.y));
    ImGui::SetNextWindowFocus();
    ImGui::Begin("##hf_confirm", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::PushTextWrapPos(480);
    ImGui::TextUnformatted(text_.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    const bool ok = ui::Button("OK", ImVec2(100, 0));
    ImGui::SameLine();
    const bool cancel = ui::Button("Cancel", ImVec2(100, 0));
    ImGui::End();
    // Answered after End, so the callback runs outside this window's Begin/End pair.
    if (ok)
        Answer(true);
    else if (cancel)
        Answer(false);
}

void Toast::Show(const std::string& text) {
    // Showing a new text replaces the current one and restarts the full duration.
    time = DURATION;
    text_ = text;
}

void Toast::Update(float deltaSeconds) {
    if (time <= 0.0f)
        return;
    time -= deltaSeconds;
    if (time <= 0.0f)
        time = 0.0f;
}

void Toast::Draw() const {
    if (!IsShown())
        return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot 0.5, 1 anchors the bottom edge, so taller text grows upwards from 24 pixels above
    // the viewport's lower edge.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y - 24),
                            ImGuiCond_Always, ImVec2(0.5f, 1.0f));
    ImGui::SetNextWindowBgAlpha(0.85f);
    ImGui::Begin("##hf_toast", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs |
                     ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::TextUnformatted(text_.c_str());
    ImGui::End();
}

std::pair<bool, int> TextBox::GetResultInt() {
    const std::string t(Trim(text));
    if (!t.empty()) {
        errno = 0;
        char* end = nullptr;
        const long v = std::strtol(t.c_str(), &end, 10);
        // The end check rejects trailing characters, as in "12a"; the limits matter where long is
        // wider than int, since strtol then accepts values an int cannot hold.
        if (errno == 0 && end && *end == '\0' && v >= std::numeric_limits<int>::min() &&
            v <= std::numeric_limits<int>::max())
            return {true, static_cast<int>(v)};
    }
    Highlight();
    return {false, 0};
}

std::pair<bool, float> TextBox::GetResultFloat() {
    const std::string t(Trim(text));
    if (!t.empty()) {
        errno = 0;
        char* end = nullptr;
        const float v = std::strtof(t.c_str(), &end);
        // errno has to be cleared beforehand because strtof sets it on a range error but does not
        // reset it on success.
        if (errno == 0 && end && *end == '\0')
            return {true, v};
    }
    Highlight();
    return {false, 0.0f};
}

void TextBox::Highlight() {
    // A highlight already running is not extended, so parsing bad text every frame still lets it
    // expire.
    if (highlightLeft_ > 0.0f)
        return;
    highlightLeft_ = HIGHLIGHT_SECONDS;
}

void TextBox::Update(float deltaSeconds) {
    if (highlightLeft_ > 0.0f)
        highlightLeft_ = std::max(0.0f, highlightLeft_ - deltaSeconds);
}

bool TextBox::Draw(const char* label, float width) {
    // Read once, so that the push and the pop of the style colour always match.
    const bool red = onHighlight();
    if (red)
        ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(170, 40, 40, 255));
    ImGui::SetNextItemWidth(width);
    const bool changed = ui::TextField(label, &text).changed;
    if (red)
        ImGui::PopStyleColor();
    return changed;
}

}  // namespace hf::ui
