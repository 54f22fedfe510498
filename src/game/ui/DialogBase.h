// The small dialog family of the editor and the account panel: a dialog that is shown and hidden
// on request and draws itself while shown, the reusable yes/no question, the one-line message
// strip and the numeric text box.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/ui/Widgets.h"

namespace hf::ui {

class DialogBase {
public:
    virtual ~DialogBase() = default;

    // Runs `next` (when given) first, then shows the dialog, then OnShowDialog().
    void ShowDialog(const std::function<void()>& next = {});
    // Hides the dialog, runs OnHideDialog(), then `next` (when given).
    void HideDialog(const std::function<void()>& next = {});
    bool IsShown() const { return shown_; }
    // Draws the dialog's window while it is shown (inside an interface frame).
    void Draw();

protected:
    // Refresh on showing; clean-up on hiding. Both empty here.
    virtual void OnShowDialog() {}
    virtual void OnHideDialog() {}
    // Builds the dialog's controls; called by Draw while shown.
    virtual void DrawDialog() {}

private:
    bool shown_ = false;
};

// A yes/no question given by a text key. The last question's callbacks only are kept.
class ConfirmDialog : public DialogBase {
public:
    // The text of a key, or nullopt when there is none (then the previous text stays).
    std::function<std::optional<std::string>(const std::string& key)> lookup;

    // Asks the question `msgID`; OK hides the dialog and then runs onOK, Cancel hides it and
    // then runs onCancel.
    void Show(const std::string& msgID, std::function<void()> onOK,
              std::function<void()> onCancel = {});
    // Presses OK (true) or Cancel (false), as the buttons do. No effect while hidden.
    void Answer(bool ok);
    // The key of the question asked last and the text shown.
    const std::string& Key() const { return key_; }
    const std::string& Text() const { return text_; }

protected:
    void DrawDialog() override;

private:
    std::string key_;
    std::string text_;
    std::function<void()> onOK_;
    std::function<void()> onCancel_;
};

// One message strip: a new message replaces the old one and restarts its time.
class Toast {
public:
    static constexpr float DURATION = 5.0f;

    // Shows `text` for DURATION seconds.
    void Show(const std::string& text);
    // Counts the time down by `deltaSeconds`; hides the strip when it runs out.
    void Update(float deltaSeconds);
    // Draws the strip while shown (inside an interface frame).
    void Draw() const;
    bool IsShown() const { return time > 0.0f; }
    const std::string& Text() const { return text_; }

    // Seconds left; 0 when hidden.
    float time = 0.0f;

private:
    std::string text_;
};

// A text input that reads back as a number; an unparsable text turns it red for a moment.
class TextBox {
public:
    enum class ValidatorType { None = 0, Integer = 1, Float = 2 };
    static constexpr float HIGHLIGHT_SECONDS = 0.9f;

    std::string text;
    // Kept for the layout; the parsing does not consult it.
    ValidatorType validatorType = ValidatorType::None;

    // (true, value) when the whole text (spaces around it aside) is a whole number; otherwise
    // highlights the box and returns (false, 0).
    std::pair<bool, int> GetResultInt();
    // The same with a decimal number.
    std::pair<bool, float> GetResultFloat();
    // Turns the background red for HIGHLIGHT_SECONDS unless a highlight is running.
    void Highlight();
    bool onHighlight() const { return highlightLeft_ > 0.0f; }
    // Counts the highlight down.
    void Update(float deltaSeconds);
    // Draws the input; true when its text changed.
    bool Draw(const char* label, float width = 80.0f);

private:
    float highlightLeft_ = 0.0f;
};

}  // namespace hf::ui
