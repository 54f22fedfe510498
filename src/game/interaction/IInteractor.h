// The acting character as the props and items see it. The player character implements it; the
// props never include the player module and find the character through this interface.
#pragma once

#include <string>

#include "engine/core/Math.h"

namespace hf {
class GameObject;
}

namespace hf::interaction {

// What a prop needs to know of the character that acts on it.
struct InteractorState {
    // This peer owns the character.
    bool isMine = false;
    bool isDead = false;
    bool hasEscaped = false;
    bool isEnemy = false;
    // Mine, alive, not escaped, not hidden, and its match has started.
    bool canInteract = false;
    int hitpoints = 0;
    // Network view id of the character (-1 without one): the holder id of its items.
    int viewID = -1;
    // Items it carries.
    int itemCount = 0;
    // Root position.
    Vec3 position;
    // Position of the visible body (the interaction position sent with its actions).
    Vec2 mainPosition;
};

class IInteractor {
public:
    virtual ~IInteractor() = default;
    virtual InteractorState GetInteractorState() const = 0;
    // The character's root object (its items hold it weakly).
    virtual GameObject& InteractorObject() = 0;
    // Owning peer: moves the character to `floor` without keeping its place (a vent).
    virtual void MoveToFloor(int floor) = 0;
    // Owning peer: moves the character to pos (the ambient detector rests meanwhile).
    virtual void Teleport(Vec3 pos) = 0;
    // Owning peer: vaults over the obstacle with map id `id` from `from` to `to`, facing
    // `angle` degrees.
    virtual void SetVault(int id, Vec3 from, Vec3 to, float angle) = 0;
    // Owning peer: heals `amount` hitpoints (through the relayed hitpoint call).
    virtual void Heal(int amount) = 0;
    // Owning peer: sends the relayed interaction `action` on the object with map id `id`.
    virtual void SendInteract(int id, const std::string& action) = 0;
};

}  // namespace hf::interaction
