// Decorative depth: the children of an object shift with the camera's offset (each by its own
// multiplier) and sway in a little wind, while the camera is near (within RANGE on both axes).
// The menu's background scene is built from such layers.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace hf::ui::worldui {

class ParallaxEffect : public Component {
public:
    // The camera nearer than this on both axes moves the layers (world units).
    static constexpr float RANGE = 8.0f;

    // One factor per child; a child without one does not move.
    std::vector<float> multiplier;
    bool windEffect = true;
    // The moved children (all children at Start when empty).
    std::vector<Ref<GameObject>> children;
    // The wind's speed and reach, drawn at Start (amplitude 0.8..1.3, interval 0.08..0.6).
    float amplitude = 1.0f;
    float interval = 0.2f;
    // The camera followed (the first camera when unset).
    Ref<GameObject> cameraTransform;
    // Kept for the templates; no behaviour depends on it.
    float minDist = 5.0f;
    // Seeds this effect's own generator (0: a random seed). Never the shared one: a decoration
    // must not change the match's random numbers.
    unsigned seed = 0;

    // The local position of a child with factor m for an object at `own` and the camera at
    // `cam` at time t; false (no move) when the camera is RANGE or more away on an axis.
    static bool Offset(Vec2 own, Vec2 cam, float m, float t, float amplitude, float interval,
                       bool wind, Vec2& out);

    // Resets the rotation, turns each child at random (-100..100 degrees), draws the wind.
    void Start() override;
    void LateUpdate() override;

private:
    std::mt19937 rng_;
};

// The animated background of the main menu: a scene added on top of the menu scene and
// removed with this component.
class MenuBackgroundScene : public Component {
public:
    static constexpr const char* DEFAULT_SCENE = "MenuBackground";
    std::string sceneName = DEFAULT_SCENE;
    // Loads at the first frame.
    bool loadOnStart = true;

    // Adds the scene `sceneName` (the built-in background is registered under the default
    // name when nothing else is).
    void LoadScene();
    // True while the scene is loaded.
    bool Loaded() const;

    void Start() override;
    void OnDestroy() override;

    // Builds the built-in background: a dark floor with furniture layers that drift.
    static void BuildDefault();
};

}  // namespace hf::ui::worldui
