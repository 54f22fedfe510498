// Gives every player character that spawns (on every peer) an animator on its body with the
// character controller, its driver and its clip event receiver; every generator and door of a
// loaded world its animator and driver; and every interactive prop named in the object sound table
// (assets/audio/object-events.json) its InteractiveObjectEvent. Lives on the persistent object
// beside the sound manager.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace hf {
class Animator;
class GameObject;
}  // namespace hf

namespace hf::player {
class PlayerCharacter;
}

namespace hf::props {
class Door;
class Generator;
}  // namespace hf::props

namespace hf::interaction {
class InteractiveObjectBase;
}

namespace hf::animation {

class AnimationBinder : public Component {
public:
    // Controller files below the assets folder.
    std::string characterController = "anim/survivor.json";
    std::string generatorController = "anim/generator.json";
    std::string doorController = "anim/door.json";
    // The object sound table below the assets folder: entity (palette) name -> event lines
    // ("event, sound[, global]").
    static constexpr const char* OBJECT_EVENTS_FILE = "audio/object-events.json";
    std::string objectEventsFile = OBJECT_EVENTS_FILE;

    // Reads an object sound table; throws std::runtime_error with the reason when it is not one
    // (a bad event line included).
    static std::map<std::string, std::vector<std::string>, std::less<>> ParseObjectEvents(
        std::string_view json);

    // The body (mainTransform) gets an Animator (unless it has one), a CharacterAnimation and a
    // CharacterAnimationEvent; nothing when it already has a driver.
    void BindCharacter(player::PlayerCharacter& p);
    // The generator's object gets an Animator (unless it has one) and a GeneratorAnimation;
    // nothing when it already has a driver.
    void BindGenerator(props::Generator& g);
    // The door's object gets an Animator (unless it has one), handed to the door, and a
    // DoorAnimation; nothing when it already has a driver.
    void BindDoor(props::Door& d);
    // The prop gets an InteractiveObjectEvent with the table's events for its entity name (or
    // its object's name), ignoring case; nothing when the table has none or it has one already.
    void BindObjectEvents(interaction::InteractiveObjectBase& prop);
    // BindGenerator, BindDoor and BindObjectEvents for every generator, door and interactive
    // prop of the application (inactive floors included).
    void BindProps();

    // Follows character spawns and world loads.
    void Awake() override;
    void OnDestroy() override;

private:
    // The animator on `go`, or a new one with the controller of `path` (none when it cannot be
    // read: logged once per file).
    Animator& AnimatorOn(GameObject& go, const std::string& path);
    std::map<std::string, std::shared_ptr<const AnimatorController>> controllers_;
    // The object sound table by lower-cased name; read on first use.
    std::map<std::string, std::vector<std::string>, std::less<>> objectEvents_;
    bool objectEventsRead_ = false;
    SubscriptionSet subs_;
};

}  // namespace hf::animation
