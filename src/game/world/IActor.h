// What the world sees of the characters and monsters that walk through it.
#pragma once
namespace hf::world {
// What the world sees of an actor touching a staircase, the exit or a zone.
struct ActorState {
    bool isPlayer = false;
    bool isLocalPlayer = false;  // a player character owned by this peer
    bool isDead = false;
    bool isEnemy = false;
    bool hasEscaped = false;
    int hideID = -1;                 // -1 when not hiding
    bool isControlledEnemy = false;  // an enemy controlled on this peer
};
// An actor of the world: the player character now, the monster later. The world finds it with
// GetComponent<IActor>() and never includes the modules that implement it.
class IActor {
public:
    virtual ~IActor() = default;
    virtual ActorState GetActorState() const = 0;
    // Stairs ask the actor to move to `floor` (a local player through its floor-change call, an
    // enemy controlled here through its own).
    virtual void RequestFloorChange(int floor, bool keepPosition) = 0;
    // The open exit lets the actor out (a local player's escape call).
    virtual void Escape() = 0;
};
}  // namespace hf::world
