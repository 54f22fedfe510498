/*
 * Builds the engine's widgets on ImGui's immediate mode: each call draws the control, applies this
 * frame's input to the caller's value and says whether the user changed it. Values out of range
 * are corrected before drawing. Text limits and validators share a UTF-8 character count, and a
 * validator answers with an error message or an empty string for valid text. ModalDialog and
 * Toasts keep state between frames and need their Draw called every frame; dialog labels come from
 * the current UiSystem through EngineText.
 */
#include "engine/ui/Widgets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui_stdlib.h>

#include "engine/ui/Theme.h"
#include "engine/ui/UiSystem.h"

namespace hf::ui {

namespace {

// The part of a label before "##" (what ImGui shows).
const char* LabelEnd(const char* label) {
    // "Volume##music" ends after "Volume"; without "##" the result is the terminating zero.
    const char* hash = std::strstr(label, "##");
    return hash ? hash : label + std::strlen(label);
}

ImU32 ToU32(ImVec4 c, float alphaScale = 1.0f) {
    c.w *= alphaScale;
    return ImGui::ColorConvertFloat4ToU32(c);
}

// Byte offset of the start of character number `count` (or the end of text).
std::size_t OffsetOfCharacter(std::string_view text, std::size_t count) {
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx, so other bytes start a
    // character. In "aéb" (four bytes) character 2 is "b", at offset 3.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80) {
            if (seen == count)
                return i;
            ++seen;
        }
    }
    return text.size();
}

// Reaches LimitLength as a raw pointer. It lives on TextField's stack, which is enough because
// ImGui calls back during the InputText call.
struct EditLimit {
    std::size_t maxLength;
};

int LimitLength(ImGuiInputTextCallbackData* data) {
    const auto* limit = static_cast<const EditLimit*>(data->UserData);
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit || limit->maxLength == 0)
        return 0;
    std::string_view text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    if (CharacterCount(text) <= limit->maxLength)
        return 0;
    // Cuts at a character boundary so no broken UTF-8 is left: with a limit of 2, three Cyrillic
    // letters (6 bytes) are cut at byte 4 and the last 2 bytes go.
    std::size_t cut = OffsetOfCharacter(text, limit->maxLength);
    data->DeleteChars(static_cast<int>(cut), data->BufTextLen - static_cast<int>(cut));
    return 0;
}

}  // namespace

// A label set by the caller wins, then the current interface's table, then the English text, which
// also serves when no interface exists.
std::string EngineText(const std::string& label, const char* key, const char* fallback) {
    if (!label.empty())
        return label;
    const UiSystem* ui = UiSystem::Current();
    return ui ? ui->Text(key, fallback) : std::string(fallback);
}

// The disabled block must be closed on the same condition that opened it, so `enabled` is a copy
// that stays fixed during the call.
bool Button(const char* label, const ImVec2& size, bool enabled) {
    if (!enabled)
        ImGui::BeginDisabled();
    bool clicked = ImGui::Button(label, size);
    if (!enabled)
        ImGui::EndDisabled();
    return clicked && enabled;
}

// An invisible button takes the input and the switch is painted over it afterwards, so the drawing
// already shows the new value in the frame of the click.
bool Toggle(const char* label, bool* value) {
    ImGui::PushID(label);
    float h = ImGui::GetFrameHeight();
    float w = h * 1.8f;
    ImVec2 p = ImGui::GetCursorScreenPos();
    bool clicked = ImGui::InvisibleButton("##switch", ImVec2(w, h));
    bool hovered = ImGui::IsItemHovered();
    const char* end = LabelEnd(label);
    // A label such as "##mute" has no visible part, so only the switch is laid out.
    if (end != label) {
        ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label, end);
        // Text is no button, so its click is read separately. It acts on the press, while the
        // switch itself acts on the release.
        if (ImGui::IsItemClicked())
            clicked = true;
        hovered = hovered || ImGui::IsItemHovered();
    }
    if (clicked)
        *value = !*value;

    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec4 track = *value ? palette::BLOOD : palette::PANEL;
    if (hovered)
        track = *value ? palette::BLOOD_BRIGHT : palette::PANEL_HOVER;
    float r = h * 0.5f;
    draw->AddRectFilled(p, ImVec2(p.x + w, p.y + h), ToU32(track), r);
    draw->AddRect(p, ImVec2(p.x + w, p.y + h), ToU32(palette::BLOOD, 0.8f), r);
    // The knob's centre sits one radius from the end: with a height of 20 the track is 36 wide and
    // the centre is at 10 when off, 26 when on.
    float knobX = *value ? p.x + w - r : p.x + r;
    draw->AddCircleFilled(ImVec2(knobX, p.y + r), r - 3.0f, ToU32(palette::BONE));
    ImGui::PopID();
    return clicked;
}

bool SliderInt(const char* label, int* value, int min, int max) {
    // std::clamp is undefined when the low bound exceeds the high one, so swapped bounds are put
    // in order first.
    if (min > max)
        std::swap(min, max);
    *value = std::clamp(*value, min, max);
    // AlwaysClamp also covers numbers typed into the slider. A correction made by the clamps
    // around this call is not reported as a change.
    bool changed = ImGui::SliderInt(label, value, min, max, "%d", ImGuiSliderFlags_AlwaysClamp);
    *value = std::clamp(*value, min, max);
    return changed;
}

bool SliderFloat(const char* label, float* value, float min, float max, const char* format) {
    if (min > max)
        std::swap(min, max);
    // Comparisons with NaN are false, so the negated form catches it where `*value < min` would
    // not.
    if (!(*value >= min))
        *value = min;  // also repairs NaN
    if (*value > max)
        *value = max;
    return ImGui::SliderFloat(label, value, min, max, format, ImGuiSliderFlags_AlwaysClamp);
}

// Counts code points, not bytes: "é" is 1 when stored as one code point, 2 when stored as a letter
// plus a combining accent.
std::size_t CharacterCount(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

// `message` must not be empty, because an empty answer means the text is valid. Empty text counts
// as blank, since all_of is true for an empty range.
Validator Required(std::string message) {
    return [message = std::move(message)](std::string_view text) {
        bool blank = std::all_of(text.begin(), text.end(), [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r';
        });
        return blank ? message : std::string();
    };
}

// Both limits are inclusive and in characters; a maximum of 0 means no upper limit.
Validator LengthBetween(std::size_t minimum, std::size_t maximum, std::string tooShort,
                        std::string tooLong) {
    return [minimum, maximum, tooShort = std::move(tooShort),
            tooLong = std::move(tooLong)](std::string_view text) {
        std::size_t n = CharacterCount(text);
        if (n < minimum)
            return tooShort;
        if (maximum > 0 && n > maximum)
            return tooLong;
        return std::string();
    };
}

// `allowed` sees single bytes, not characters: "é" is asked about as 0xC3 and then 0xA9, so a rule
// that admits such letters must accept both. Empty text passes.
Validator CharactersAllowed(std::function<bool(unsigned char)> allowed, std::string message) {
    return [allowed = std::move(allowed), message = std::move(message)](std::string_view text) {
        for (char c : text) {
            if (!allowed(static_cast<unsigned char>(c)))
                return message;
        }
        return std::string();
    };
}

// The first message found is returned and later checks are not run, so put the most basic check
// first.
Validator AllOf(std::vector<Validator> checks) {
    return [checks = std::move(checks)](std::string_view text) {
        for (const Validator& v : checks) {
            // Calling an empty std::function throws, so unset checks are skipped.
            if (!v)
                continue;
            std::string message = v(text);
            if (!message.empty())
                return message;
        }
        return std::string();
    };
}

// The order matters: edit, trim to the limit, compare with the old text, then validate, so the
// result and the message describe the text the caller receives.
TextFieldResult TextField(const char* label, std::string* text, const TextFieldOptions& options,
                          std::string* error) {
    TextFieldResult result;
    // With this flag InputText returns true on Enter and not on each edit, which is why changes
    // are found by comparing with `before`.
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue;
    if (options.password)
        flags |= ImGuiInputTextFlags_Password;
    EditLimit limit{options.maxLength};
    if (options.maxLength > 0)
        flags |= ImGuiInputTextFlags_CallbackEdit;
    std::string before = *text;
    if (options.hint.empty()) {
        result.submitted = ImGui::InputText(label, text, flags,
                                            options.maxLength > 0 ? LimitLength : nullptr, &limit);
    } else {
        result.submitted =
            ImGui::InputTextWithHint(label, options.hint.c_str(), text, flags,
                                     options.maxLength > 0 ? LimitLength : nullptr, &limit);
    }
    // The callback runs only on edits, so text that was already too long when passed in is trimmed
    // here and reported as changed.
    if (options.maxLength > 0 && CharacterCount(*text) > options.maxLength) {
        text->resize(OffsetOfCharacter(*text, options.maxLength));
    }
    result.changed = *text != before;

    // ImGui's per-window storage remembers between frames that the field was used. The offset
    // keeps this entry apart from one stored under the field's own ID.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    ImGuiID touchedKey = ImGui::GetID(label) + 0x7a11u;
    if (result.changed || result.submitted)
        storage->SetBool(touchedKey, true);
    std::string message = options.validator ? options.validator(*text) : std::string();
    result.valid = message.empty();
    if (error != nullptr)
        *error = message;
    // An untouched field shows no error, though `valid` and `*error` already report it; a form can
    // thus block its button without opening covered in red.
    if (!message.empty() && storage->GetBool(touchedKey, false)) {
        ImGui::PushStyleColor(ImGuiCol_Text, palette::ERROR_TEXT);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(message.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    return result;
}

// -1 means nothing is selected. If the list shrinks to 3 items, a selection of 5 becomes 2; an
// empty list gives -1. These corrections don't count as a change.
bool ScrollList(const char* id, const std::vector<std::string>& items, int* selected,
                int visibleRows) {
    int count = static_cast<int>(items.size());
    if (*selected >= count)
        *selected = count - 1;
    if (*selected < -1)
        *selected = -1;
    bool changed = false;
    float height =
        static_cast<float>(std::max(1, visibleRows)) * ImGui::GetTextLineHeightWithSpacing() +
        ImGui::GetStyle().FramePadding.y * 2.0f;
    if (ImGui::BeginListBox(id, ImVec2(-1.0f, height))) {
        for (int i = 0; i < count; ++i) {
            // The index makes rows with the same text separate items for ImGui.
            ImGui::PushID(i);
            bool isSelected = i == *selected;
            if (ImGui::Selectable(items[static_cast<std::size_t>(i)].c_str(), isSelected)) {
                // Clicking the row already selected is not a change.
                if (!isSelected)
                    changed = true;
                *selected = i;
            }
            ImGui::PopID();
        }
        ImGui::EndListBox();
    }
    return changed;
}

bool Tabs(const char* id, const std::vector<std::string>& labels, int* current) {
    int count = static_cast<int>(labels.size());
    // Leaves *current alone and avoids a clamp with an upper bound of -1.
    if (count == 0)
        return false;
    *current = std::clamp(*current, 0, count - 1);
    bool changed = false;
    ImGui::PushID(id);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            ImGui::SameLine(0.0f, 2.0f);
        ImGui::PushID(i);
        // Kept in a local because a click changes *current before the styles are popped; testing
        // *current again would pop what was never pushed.
        bool selected = i == *current;
        if (selected) {
            // The open tab reads as highlighted, not as greyed out.
            ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
            // The open tab is a disabled button in the active tab's colour, so it can't be clicked
            // again. Pops run in reverse order of the pushes.
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_TabActive));
            ImGui::BeginDisabled();
        }
        if (ImGui::Button(labels[static_cast<std::size_t>(i)].c_str()) && !selected) {
            *current = i;
            changed = true;
        }
        if (selected) {
            ImGui::EndDisabled();
            ImGui::PopStyleColor();
            ImGui::PopStyleVar();
        }
        ImGui::PopID();
    }
    ImGui::PopID();
    return changed;
}

void ProgressBar(float fraction, const char* overlay, const ImVec2& size) {
    // NaN fails the comparison and becomes 0, as negative values do.
    if (!(fraction >= 0.0f))
        fraction = 0.0f;
    ImGui::ProgressBar(std::min(fraction, 1.0f), size, overlay);
}

// ---- ModalDialog ---------------------------------------------------------------------------

void ModalDialog::Show(std::string message, std::function<void()> onOk, bool okOnly,
                       std::function<void()> onCancel, std::string title) {
    message_ = std::move(message);
    onOk_ = std::move(onOk);
    onCancel_ = okOnly ? std::function<void()>() : std::move(onCancel);
    okOnly_ = okOnly;
    title_ = std::move(title);
    open_ = true;
}

// The popup itself closes on the next Draw, which sees open_ == false.
void ModalDialog::Hide() {
    open_ = false;
}

// Tells where a button was drawn in the latest Draw: 0 is OK, 1 is Cancel. When it returns false,
// `min` and `max` are untouched.
bool ModalDialog::ButtonRect(int index, ImVec2& min, ImVec2& max) const {
    if (index < 0 || index > 1 || !buttonShown_[index])
        return false;
    min = buttonMin_[index];
    max = buttonMax_[index];
    return true;
}

// Brings ImGui's popup in line with open_, which Show and Hide set at any time; popupOpened_
// records whether ImGui was told to open it. Call it every frame, with the same ID stack, or the
// popup won't be found.
void ModalDialog::Draw() {
    // Cleared first, so buttons not drawn in this call have no rectangle.
    buttonShown_[0] = buttonShown_[1] = false;
    // ImGui hashes only from "###" on, so the title can change while the popup keeps its identity,
    // and OpenPopup can do without the title.
    std::string popupId = "###" + id_;
    if (!open_) {
        if (popupOpened_) {
            // Hidden from code while shown: close the popup this frame.
            if (ImGui::BeginPopupModal((title_ + popupId).c_str(), nullptr,
                                       ImGuiWindowFlags_NoSavedSettings)) {
                ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
            popupOpened_ = false;
        }
        return;
    }
    // OpenPopup is called once per showing; repeating it every frame would keep reopening the
    // popup.
    if (!popupOpened_) {
        ImGui::OpenPopup(popupId.c_str());
        popupOpened_ = true;
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoMove;
    if (title_.empty())
        flags |= ImGuiWindowFlags_NoTitleBar;
    // Holds a copy of the chosen callback until the popup has ended.
    std::function<void()> run;
    if (ImGui::BeginPopupModal((title_ + popupId).c_str(), nullptr, flags)) {
        // About 22 characters wide at least: on a narrow phone screen the box grows to 90 %.
        ImGui::PushTextWrapPos(std::max(vp->Size.x * 0.45f,
                                        std::min(ImGui::GetFontSize() * 22.0f, vp->Size.x * 0.9f)));
        ImGui::TextUnformatted(message_.c_str());
        ImGui::PopTextWrapPos();
        ImGui::Spacing();
        bool close = false;
        float width = ImGui::GetFontSize() * 6.0f;
        auto button = [&](int index, const std::string& label) {
            bool clicked = ImGui::Button(label.c_str(), ImVec2(width, 0));
            // Item rectangles refer to the last item submitted, so they must be read right after
            // the button.
            buttonMin_[index] = ImGui::GetItemRectMin();
            buttonMax_[index] = ImGui::GetItemRectMax();
            buttonShown_[index] = true;
            return clicked;
        };
        if (button(0, EngineText(okLabel, "Engine.OK", "OK"))) {
            run = onOk_;
            close = true;
        }
        if (!okOnly_) {
            ImGui::SameLine();
            if (button(1, EngineText(cancelLabel, "Engine.Cancel", "Cancel"))) {
                run = onCancel_;
                close = true;
            }
        }
        // Both flags are reset before the callback runs, so a Show() made from it opens the dialog
        // afresh on the next Draw.
        if (close) {
            ImGui::CloseCurrentPopup();
            open_ = false;
            popupOpened_ = false;
        }
        ImGui::EndPopup();
    }
    // Runs last, outside the popup: the callback may call Show(), which replaces onOk_ and
    // onCancel_, without destroying the function being executed. Without a callback the dialog
    // just closes.
    if (run)
        run();
}

// ---- Toasts --------------------------------------------------------------------------------

void Toasts::Show(std::string text, float seconds) {
    // Zero, negative and NaN durations all take the default.
    float d = seconds > 0.0f ? seconds : defaultDuration;
    entries_.push_back({std::move(text), d, d});
    // The oldest messages give way to new ones. At least one is kept, so a maxVisible of 0 still
    // shows the newest.
    while (entries_.size() > std::max<std::size_t>(1, maxVisible))
        entries_.pop_front();
}

void Toasts::Draw(float deltaSeconds) {
    // A negative time step must not lengthen a message's life. Time runs even when no ImGui
    // context is current and nothing can be drawn.
    for (Entry& e : entries_)
        e.remaining -= std::max(0.0f, deltaSeconds);
    while (!entries_.empty() && entries_.front().remaining <= 0.0f)
        entries_.pop_front();
    // Durations differ, so a short message may expire behind a longer one that is still at the
    // front.
    std::erase_if(entries_, [](const Entry& e) { return e.remaining <= 0.0f; });
    if (entries_.empty() || ImGui::GetCurrentContext() == nullptr)
        return;

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    float pad = ImGui::GetFontSize() * 0.6f;
    // The bottom edge of the lowest box, two font heights above the screen's edge: 688 on a
    // 720-pixel screen with a 16-pixel font.
    float y = vp->Pos.y + vp->Size.y - ImGui::GetFontSize() * 2.0f;
    float wrap = vp->Size.x * 0.7f;
    // Runs from newest to oldest, so the latest message is at the bottom and older ones stack
    // above it.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        // Fades out over the last half second: 0.25 seconds left gives half opacity.
        float alpha = std::clamp(it->remaining / 0.5f, 0.0f, 1.0f);
        // Measured with the same wrap width AddText uses below, or the box would not fit the text.
        ImVec2 size = ImGui::CalcTextSize(it->text.c_str(), nullptr, false, wrap);
        ImVec2 min(vp->Pos.x + (vp->Size.x - size.x) * 0.5f - pad, y - size.y - pad * 2.0f);
        ImVec2 max(min.x + size.x + pad * 2.0f, y);
        draw->AddRectFilled(min, max, ToU32(palette::BACKGROUND, alpha), 3.0f);
        draw->AddRect(min, max, ToU32(palette::BLOOD, alpha), 3.0f);
        draw->AddText(nullptr, 0.0f, ImVec2(min.x + pad, min.y + pad), ToU32(palette::BONE, alpha),
                      it->text.c_str(), nullptr, wrap);
        // The next box ends one pad above this one. With a 16-pixel font and one line of text, the
        // box spans 652.8 to 688 and the next ends at 643.2.
        y = min.y - pad;
    }
}

}  // namespace hf::ui
