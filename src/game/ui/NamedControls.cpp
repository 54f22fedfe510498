/*
 * Draws buttons under stable names and remembers where, when and in what state each was drawn, so
 * that other code can query or press them by name. Button writes the record and consumes presses
 * queued by Press; the queries read the records, which live in one shared State.
 */
#include "game/ui/NamedControls.h"

#include <algorithm>
#include <unordered_map>

#include "engine/ui/Widgets.h"

namespace hf::ui {

namespace {
struct Record {
    int frame = -1;
    bool enabled = false;
    ImVec2 min, max;
    std::size_t order = 0;
};
struct State {
    std::unordered_map<std::string, Record> drawn;
    std::vector<std::string> pending;
    std::size_t counter = 0;
};
State& St() {
    static State s;
    return s;
}
bool Recent(const Record& r) {
    // The previous frame counts too, since a query may come before the button is drawn in this
    // one. Without a context nothing is recent.
    return ImGui::GetCurrentContext() && r.frame >= ImGui::GetFrameCount() - 1;
}
}  // namespace

bool NamedControls::Button(std::string_view name, const std::string& label, const ImVec2& size,
                           bool enabled) {
    State& s = St();
    const std::string id = label + "###" + std::string(name);
    bool clicked = ui::Button(id.c_str(), size, enabled);
    Record& r = s.drawn[std::string(name)];
    r.frame = ImGui::GetFrameCount();
    r.enabled = enabled;
    r.min = ImGui::GetItemRectMin();
    r.max = ImGui::GetItemRectMax();
    r.order = s.counter++;
    // A queued press waits until its button is drawn enabled. One entry is removed per draw, so
    // two presses of the same name click on two successive draws.
    if (enabled) {
        auto it = std::find(s.pending.begin(), s.pending.end(), name);
        if (it != s.pending.end()) {
            s.pending.erase(it);
            clicked = true;
        }
    }
    return clicked;
}

void NamedControls::Press(std::string name) {
    St().pending.push_back(std::move(name));
}

bool NamedControls::Shown(std::string_view name) {
    auto it = St().drawn.find(std::string(name));
    return it != St().drawn.end() && Recent(it->second);
}

bool NamedControls::Enabled(std::string_view name) {
    auto it = St().drawn.find(std::string(name));
    return it != St().drawn.end() && Recent(it->second) && it->second.enabled;
}

std::vector<std::string> NamedControls::ShownNames() {
    std::vector<std::pair<std::size_t, std::string>> list;
    for (const auto& [name, r] : St().drawn) {
        if (Recent(r))
            list.emplace_back(r.order, name);
    }
    // The map has no useful order; sorting by the draw counter restores the order in which the
    // buttons were last drawn.
    std::sort(list.begin(), list.end());
    std::vector<std::string> out;
    out.reserve(list.size());
    for (auto& [order, name] : list)
        out.push_back(std::move(name));
    return out;
}

bool NamedControls::Rect(std::string_view name, ImVec2& min, ImVec2& max) {
    auto it = St().drawn.find(std::string(name));
    if (it == St().drawn.end() || !Recent(it->second))
        return false;
    min = it->second.min;
    max = it->second.max;
    return true;
}

void NamedControls::Reset() {
    // Drops queued presses along with the records.
    St() = State{};
}

}  // namespace hf::ui
