// The sounds of an interactive prop's events: each event name (an action's lower-cased name, as
// the prop raises it) may name a sound of the catalogue. A global one is heard by every peer in
// 3D and can alert the monster; any other is a 2D sound for the acting player only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf::interaction {
class IInteractor;
class InteractiveObjectBase;
}  // namespace hf::interaction

namespace hf::animation {

struct ObjectAudioEvent {
    // Matched ignoring case.
    std::string eventName;
    // A sound name of the catalogue.
    std::string audioClipName;
    bool isGlobal = false;

    // Reads "eventName, audioClipName[, global]" (the form of the template's "events" list);
    // throws std::invalid_argument naming the entry when it has no event or sound name.
    static ObjectAudioEvent Parse(std::string_view text);
    // The same form back.
    std::string ToString() const;
};

class InteractiveObjectEvent : public Component {
public:
    // Found on this object or its parents when not set.
    Ref<interaction::InteractiveObjectBase> interactiveObjectBase;
    std::vector<ObjectAudioEvent> events;

    // Plays the sound of the first event named eventName (ignoring case): for everyone when it
    // is global, else only when player is this peer's own character.
    void OnInteract(const std::string& eventName, interaction::IInteractor* player);

    // Subscribes to the prop's interaction event on the first frame.
    void Start() override;
    void OnDestroy() override;

    // Registers "InteractiveObjectEvent" ("interactiveObjectBase", "events").
    static void Register();

private:
    Subscription interactSub_;
};

}  // namespace hf::animation
