// An area that runs an action on another object when a player walks in (the player module
// sends "ExecTrigger" for the local player).
#pragma once

#include "engine/core/Math.h"

#include "game/props/RemoteObject.h"

namespace hf::props {

class TriggerArea : public RemoteObject {
public:
    // Fires only for the first entry.
    bool oneTime = false;
    // Has fired at least once.
    bool triggered = false;
    // Size of the area in world units (the box collider's size outside the map editor).
    Vec2 size{1, 1};

    TriggerArea() { objectType = interaction::InteractiveObjectType::Trigger; }
    bool IsTriggerArea() const override { return true; }

    // The "ExecTrigger" action: false when a one-time area already fired; otherwise runs the
    // target's action for p, then Trigger(p); true.
    bool ExecTrigger(IInteractor* p);
    // Runs after the target's action; the base does nothing.
    virtual void Trigger(IInteractor* p);
    // "ExecTrigger" is sent by the entering player even when the area is not interactable
    // (the target of a remote): the rules run it from the entry itself.
    bool AcceptsRelayedAction(std::string_view actionName) const override;
    // The local player that can interact entered: it sends "ExecTrigger" on this area.
    void OnTriggerEnter2D(Collider2D& other) override;
    // Takes a TriggerData record: once-only flag, target, size (the box collider's size too,
    // outside the map editor).
    bool ApplyMapData(const mapdata::ObjectData& data) override;

    // Registers "TriggerArea".
    static void Register();

protected:
    void BuildActions() override;
};

}  // namespace hf::props
