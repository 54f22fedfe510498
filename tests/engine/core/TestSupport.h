// Shared helpers of the engine core tests: an application on a hand-driven clock, a recording
// component and a temporary folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"

namespace hf::test {

// An application whose frames are driven by hand. The fixed step is long (1 s) so that tests
// see FixedUpdate only where they ask for it.
struct AppFixture : ::testing::Test {
    // Declared before the application: hooks that run while it shuts down still log here.
    std::vector<std::string> log;
    Application app{
        ApplicationOptions{.headless = true, .fixedFrameTime = 0.1f, .fixedDeltaTime = 1.0f}};
    ManualClock clock;
    // Runs n frames of dt seconds each.
    void Frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i)
            app.RunFrame(dt);
    }
};

// Appends "<name>.<Hook>" to a shared log for every hook it receives.
struct Recorder : Component {
    std::vector<std::string>* log = nullptr;
    std::string name;
    void Note(const char* hook) {
        if (log)
            log->push_back(name + "." + hook);
    }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
};

inline Recorder& AddRecorder(GameObject& go, std::vector<std::string>& log, std::string name) {
    // Set the log before AddComponent runs Awake: build through a subclass constructor.
    struct Named : Recorder {
        Named(std::vector<std::string>* l, std::string n) {
            log = l;
            name = std::move(n);
        }
    };
    return go.AddComponent<Named>(&log, std::move(name));
}

// A fresh folder under the system temporary folder, removed afterwards.
}  // namespace hf::test
