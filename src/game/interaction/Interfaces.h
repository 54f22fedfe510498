// Small interfaces shared by the player character, the enemy and the props: attackers, what they
// can hit, components that hear their object's trigger notifications, and receivers of map
// settings records.
#pragma once

namespace hf {
class Collider2D;
}
namespace hf::mapdata {
struct ObjectData;
}

namespace hf::interaction {

class IEnemyTargetable;

// Something that strikes (the player in enemy form, the AI enemy).
class IAttacker {
public:
    virtual ~IAttacker() = default;
    // True when this peer controls the attacker (always true offline).
    virtual bool isMine() const = 0;
    // Points the attacker's hit box (among its children, inactive included) at this attacker.
    virtual void SetHitboxReference() = 0;
    // Called when the hit box touches a target; applies the attack's damage when it lands.
    virtual void CheckDamage(IEnemyTargetable& target) = 0;
};

// Something an attacker can damage (survivors, doors).
class IEnemyTargetable {
public:
    virtual ~IEnemyTargetable() = default;
    // Takes amt hitpoints of damage (run on the attacker's peer).
    virtual void ApplyDamage(int amt) = 0;
    // True when the target no longer counts (dead, escaped, broken).
    virtual bool IsDead() const = 0;
};

// A component that reacts to the engine's trigger notifications of its own object.
class ITriggerDetector {
public:
    virtual ~ITriggerDetector() = default;
    // A collider entered the trigger area.
    virtual void OnTriggerEnter2D(Collider2D& other) = 0;
    // A collider left the trigger area.
    virtual void OnTriggerExit2D(Collider2D& other) = 0;
};

// A component that takes its object's settings record from the map (a door its key, a switch
// its target, a light its colour). The world builder hands every record to the receivers on
// the built object; a record no receiver takes fails the load.
class IMapDataReceiver {
public:
    virtual ~IMapDataReceiver() = default;
    // Applies data when it is of the kind this component reads and returns true; returns false
    // and changes nothing for any other kind.
    virtual bool ApplyMapData(const mapdata::ObjectData& data) = 0;
};

}  // namespace hf::interaction
