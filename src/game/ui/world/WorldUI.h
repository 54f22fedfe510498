// Labels in the world: a label follows an object and fades with its distance from the camera
// (fully opaque up to minDistance, then 1 - d^2 / maxDistance^2, gone beyond maxDistance). The
// name tag shows a character's owner's nickname while the character may be seen by name.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

struct ImDrawList;
struct ImVec2;

namespace hf::player {
class PlayerCharacter;
}

namespace hf::ui::worldui {

// How a label at a squared distance d2 from the camera is shown.
struct LabelFade {
    bool shown = false;
    // Opacity 0..1 (meaningful while shown).
    float alpha = 0.0f;
    friend bool operator==(const LabelFade&, const LabelFade&) = default;
};

class WorldUIBase : public Component {
public:
    // The label's opacity (the canvas group's alpha).
    float canvasGroup = 1.0f;
    // The object the label belongs to (its own object when unset).
    Ref<GameObject> parentTransform;
    // The label is shown (the label object's active flag).
    bool mainTransform = false;
    // Distances from the camera in world units: opaque up to minDistance, gone beyond
    // maxDistance.
    float maxDistance = 12.0f;
    float minDistance = 4.0f;
    bool isEnabled = true;
    // World units above the object where the label is drawn.
    float height = 0.9f;

    // The fade of a label at squared distance d2 (minDistance <= maxDistance expected).
    static LabelFade Fade(float d2, float minDistance, float maxDistance);
    // The camera's position (the match's camera manager, else the first camera), or nullptr.
    static const GameObject* CameraObject();

    // First frame: the label is hidden.
    void Start() override;
    // Every frame: shown and opacity from the distance to the camera; drawn while shown.
    void LateUpdate() override;

protected:
    // The per-frame step before the fade (name tags refresh isEnabled here).
    virtual void FrameStep() {}
    // Draws the label (text at its screen point); called while an interface frame is open.
    virtual void Draw() {}
    // The screen point of the label (pixels), false without a camera.
    bool ScreenPoint(Vec2& out) const;
};

class PlayerNametag : public WorldUIBase {
public:
    std::string nameText;
    Ref<player::PlayerCharacter> playerCharacter;
    // The character is in the monster's form: its tag has the monster's mark and frame.
    bool monster = false;

    void Start() override;
    // Draws a tag whose bottom centre is `at` (pixels): the survivor's or the monster's mark,
    // then the name, faded by `alpha`.
    static void DrawTag(ImDrawList* dl, ImVec2 at, const std::string& name, bool monster,
                        float alpha);

protected:
    void FrameStep() override;
    void Draw() override;
};

// Gives every character that spawns (and those already there) a name tag.
class NametagSpawner : public Component {
public:
    void Awake() override;
    void OnDestroy() override { sub_.Reset(); }
    // Adds a name tag to p unless it has one.
    static PlayerNametag& Attach(player::PlayerCharacter& p);

private:
    Subscription sub_;
};

}  // namespace hf::ui::worldui
