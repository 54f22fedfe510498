#pragma once
// The interface kit: themed controls on top of Dear ImGui. Call them between
// UiSystem::BeginFrame and EndFrame, inside a window (ImGui::Begin ... End).
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace hf::ui {

// The engine text `key` of the current UiSystem's tables, `fallback` without one; a non-empty
// `label` wins over both (a caller's own wording).
std::string EngineText(const std::string& label, const char* key, const char* fallback);

// A push button; true on the frame it is clicked. A disabled button is drawn dimmed and never
// returns true.
bool Button(const char* label, const ImVec2& size = ImVec2(0, 0), bool enabled = true);

// An on/off switch with a label; true when the value changed (clicking the switch or label).
bool Toggle(const char* label, bool* value);

// Sliders; true when the value changed. The integer slider keeps values in [min, max].
bool SliderInt(const char* label, int* value, int min, int max);
bool SliderFloat(const char* label, float* value, float min, float max,
                 const char* format = "%.2f");

// A text check: returns "" when the text is acceptable, else the message to show.
using Validator = std::function<std::string(std::string_view text)>;

// Standard checks; lengths count characters (UTF-8 code points), not bytes.
Validator Required(std::string message);
Validator LengthBetween(std::size_t minimum, std::size_t maximum, std::string tooShort,
                        std::string tooLong);
// Every character must pass `allowed` (called with each byte of ASCII text and with 0x80+ for
// the bytes of other characters).
Validator CharactersAllowed(std::function<bool(unsigned char)> allowed, std::string message);
// The first failing check's message.
Validator AllOf(std::vector<Validator> checks);

// Number of characters (UTF-8 code points) in text.
std::size_t CharacterCount(std::string_view text);

struct TextFieldOptions {
    // Greyed hint shown while the field is empty.
    std::string hint;
    // Characters accepted at most (0 = unlimited); longer input is cut at a character boundary.
    std::size_t maxLength = 0;
    // Hides the characters.
    bool password = false;
    Validator validator;
};

struct TextFieldResult {
    // The text changed this frame.
    bool changed = false;
    // Enter was pressed in the field this frame.
    bool submitted = false;
    // The current text passes the validator (always true without one).
    bool valid = true;
};

// A one-line text field. The validator's message is shown under the field in the error colour
// once the user has edited or submitted it, and copied to `error` (when given) every frame.
TextFieldResult TextField(const char* label, std::string* text,
                          const TextFieldOptions& options = {}, std::string* error = nullptr);

// A scrolling list of `visibleRows` rows; clicking an item selects it. true when the selection
// changed. `selected` is -1 for no selection and is clamped into the list.
bool ScrollList(const char* id, const std::vector<std::string>& items, int* selected,
                int visibleRows = 6);

// A row of tab buttons; the selected tab is not clickable. true when the selection changed.
// `current` is clamped into the labels.
bool Tabs(const char* id, const std::vector<std::string>& labels, int* current);

// A horizontal bar filled by fraction 0..1 (clamped), with an optional text on it.
void ProgressBar(float fraction, const char* overlay = nullptr,
                 const ImVec2& size = ImVec2(-1.0f, 0.0f));

// A message box that blocks the rest of the interface until answered. Show() replaces the
// message and the callbacks of a box already shown. The callbacks run after the box closed, so
// they may show it again.
class ModalDialog {
public:
    explicit ModalDialog(std::string id = "##hf_modal") : id_(std::move(id)) {}

    // Button labels; empty: the engine's localised "OK" and "Cancel" (Engine.OK, Engine.Cancel).
    std::string okLabel;
    std::string cancelLabel;

    // Shows `message`; OK runs onOk, Cancel (only when !okOnly) runs onCancel; both close it.
    void Show(std::string message, std::function<void()> onOk = {}, bool okOnly = true,
              std::function<void()> onCancel = {}, std::string title = {});
    // Closes without running a callback.
    void Hide();
    bool IsOpen() const { return open_; }
    const std::string& Message() const { return message_; }
    // Draws the box when it is open; call once per interface frame.
    void Draw();
    // Screen rectangle of the OK (0) or Cancel (1) button in the last frame drawn; false when
    // it was not drawn. For tests and automation.
    bool ButtonRect(int index, ImVec2& min, ImVec2& max) const;

private:
    ImVec2 buttonMin_[2];
    ImVec2 buttonMax_[2];
    bool buttonShown_[2] = {false, false};
    std::string id_;
    std::string title_;
    std::string message_;
    std::function<void()> onOk_;
    std::function<void()> onCancel_;
    bool okOnly_ = true;
    bool open_ = false;
    // ImGui has been told to open the popup for the current message.
    bool popupOpened_ = false;
};

// Short messages that appear at the bottom of the screen and fade out.
class Toasts {
public:
    struct Entry {
        std::string text;
        // Seconds left before it disappears.
        float remaining;
        float duration;
    };

    // Seconds a toast stays by default.
    float defaultDuration = 3.0f;
    // Toasts shown at once; the oldest leave first.
    std::size_t maxVisible = 4;

    // Shows `text` for `seconds` (defaultDuration when <= 0).
    void Show(std::string text, float seconds = 0.0f);
    // Ages the toasts by `deltaSeconds`, drops the expired ones and draws the rest.
    void Draw(float deltaSeconds);
    const std::deque<Entry>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    std::deque<Entry> entries_;
};

}  // namespace hf::ui
