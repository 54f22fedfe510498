// An application stepped by hand at 50 fixed steps per second, and a component that logs the
// trigger messages it receives.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"

namespace hf::test {

struct PhysicsFixture : ::testing::Test {
    std::vector<std::string> log;  // before the application: exits at shutdown still log here
    Application app{
        ApplicationOptions{.headless = true, .fixedFrameTime = 0.02f, .fixedDeltaTime = 0.02f}};
    Physics2D& physics = Physics2D::Of(app);

    // Runs n frames of one fixed step each.
    void Steps(int n = 1) {
        for (int i = 0; i < n; ++i)
            app.RunFrame(0.02f);
    }
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    GameObject& Box(const char* name, Vec2 at, Vec2 size, int layer = 0, bool trigger = false) {
        GameObject& go = GameObject::Create(name);
        go.SetLayer(layer);
        go.transform().SetPosition(at);
        auto& box = go.AddComponent<BoxCollider2D>();
        box.SetSize(size);
        box.SetIsTrigger(trigger);
        return go;
    }
};

// Appends "<object> enter <other object>" / "... exit ..." to a log.
struct TriggerLog : Component {
    std::vector<std::string>* log = nullptr;
    explicit TriggerLog(std::vector<std::string>* l) : log(l) {}
    void OnTriggerEnter2D(Collider2D& other) override {
        log->push_back(gameObject().name() + " enter " + other.gameObject().name());
    }
    void OnTriggerExit2D(Collider2D& other) override {
        log->push_back(gameObject().name() + " exit " + other.gameObject().name());
    }
};

}  // namespace hf::test
