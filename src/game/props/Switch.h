// A switch: used once, it runs an action on another object by id (a lever releasing an enemy,
// opening a door).
#pragma once

#include "engine/core/Object.h"

#include "game/props/RemoteObject.h"

namespace hf::props {

class Switch : public RemoteObject {
public:
    // Has been used; an "on" switch is no longer interactable.
    bool isOn = false;
    // Children shown in the on and off positions (either may be null).
    Ref<GameObject> onTransform;
    Ref<GameObject> offTransform;

    Switch() { objectType = interaction::InteractiveObjectType::Other; }

    // Builds the actions, then SwitchOn(false).
    void Start() override;
    // The "Interact" action: false when already on; otherwise runs the target's action with no
    // player, switches on and returns true.
    bool Interact(IInteractor* p);
    // isOn := b; shows the matching position; when on, interactable := false.
    void SwitchOn(bool b);
    // Takes a RemoteData record: the target.
    bool ApplyMapData(const mapdata::ObjectData& data) override;

    // Registers "Switch".
    static void Register();

protected:
    void BuildActions() override;
};

}  // namespace hf::props
