// Buttons addressed by a stable name. Each is drawn with the themed kit; the names shown in the
// last interface frame are recorded, and a button can be pressed by name (the press is taken
// the next time that button is drawn enabled), so automation and headless tests drive the
// menus through the same code path as a click.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace hf::ui {

class NamedControls {
public:
    // A button labelled `label` named `name`; true when clicked or pressed by name this frame.
    static bool Button(std::string_view name, const std::string& label,
                       const ImVec2& size = ImVec2(0, 0), bool enabled = true);
    // Queues a press of the button `name` (taken when it is next drawn enabled).
    static void Press(std::string name);
    // True when the button was drawn in the last or the current interface frame.
    static bool Shown(std::string_view name);
    // True when it was drawn enabled in the last or the current interface frame.
    static bool Enabled(std::string_view name);
    // Names drawn in the last or the current interface frame, in drawing order.
    static std::vector<std::string> ShownNames();
    // Screen rectangle of a shown button (false when it is not shown).
    static bool Rect(std::string_view name, ImVec2& min, ImVec2& max);
    // Forgets presses and records (between tests).
    static void Reset();
};

}  // namespace hf::ui
