#pragma once
// Drives a headless UiSystem frame by frame with synthetic mouse and keyboard input.
#include <functional>
#include <string>

#include <imgui.h>

#include "engine/input/Input.h"
#include "engine/ui/UiSystem.h"

namespace hf::testing {

class UiHarness {
public:
    UiHarness() : ui(UiOptions{}) { input.SetScreenSize(1024, 768); }

    // One interface frame: `events` change the input first, `build` lays out the interface
    // inside a full-screen window (or on its own when `ownWindow` is false).
    void Frame(const std::function<void()>& build, const std::function<void(Input&)>& events = {}) {
        input.BeginFrame();
        if (events)
            events(input);
        ui.BeginFrame(input, 1.0f / 60.0f);
        if (ownWindows) {
            if (build)
                build();
        } else {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1024, 768));
            ImGui::Begin("##test", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            if (build)
                build();
            ImGui::End();
        }
        ui.EndFrame();
    }
    // Moves to `p`, presses and releases the left button over three frames.
    void Click(ImVec2 p, const std::function<void()>& build) {
        Frame(build, [&](Input& in) { in.MoveMouse({p.x, p.y}); });
        Frame(build, [](Input& in) { in.PressMouseButton(MouseButton::Left); });
        Frame(build, [](Input& in) { in.ReleaseMouseButton(MouseButton::Left); });
    }
    void Click(ImVec2 min, ImVec2 max, const std::function<void()>& build) {
        Click(ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), build);
    }
    // Presses and releases `key` (with Ctrl held when `ctrl`).
    void Press(Key key, const std::function<void()>& build, bool ctrl = false) {
        Frame(build, [&](Input& in) {
            if (ctrl)
                in.PressKey(Key::LeftControl);
            in.PressKey(key);
        });
        Frame(build, [&](Input& in) {
            in.ReleaseKey(key);
            if (ctrl)
                in.ReleaseKey(Key::LeftControl);
        });
    }
    void Type(const std::string& text, const std::function<void()>& build) {
        Frame(build, [&](Input& in) { in.TypeText(text); });
    }
    // Selects everything in the focused field and types `text` over it, then Enter.
    void ReplaceText(const std::string& text, const std::function<void()>& build) {
        Press(Key::A, build, true);
        Type(text, build);
        Press(Key::Return, build);
    }

    Input input;
    UiSystem ui;
    // true: `build` opens its own windows.
    bool ownWindows = false;
};

}  // namespace hf::testing
