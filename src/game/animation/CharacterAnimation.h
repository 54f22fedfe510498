// The player character's animator driver and the receiver of its clips' events (footsteps,
// lunges, the start and end of a vault). Both sit on the character's body (mainTransform), next
// to its Animator; they run on every peer for every copy.
#pragma once

#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace hf {
class GameObject;
}

namespace hf::audio {
class TileFootstep;
}

namespace hf::player {
class PlayerCharacter;
}

namespace hf::animation {

using player::PlayerCharacter;

// Feeds the character's state to its animator: "t" and "velocity" every frame, "sneaking",
// "isDead", "enemy", "attack" and "vaulting" from the character's events.
class CharacterAnimation : public Component {
public:
    // Found on this object (or below) when not set.
    Ref<Animator> animator;
    // Found in the parents when not set.
    Ref<PlayerCharacter> myCharacter;
    int hashIsDead = 0;
    int hashT = 0;
    int hashSneaking = 0;
    int hashVelocity = 0;
    int hashEnemy = 0;
    int hashAttack = 0;
    // Looked up for the controllers that name it; never written.
    int hashRunning = 0;
    int hashVaulting = 0;

    // Each acts only when p is myCharacter.
    void OnDeath(PlayerCharacter* p);
    void OnSneak(PlayerCharacter* p, bool b);
    void OnEnemyTransform(PlayerCharacter* p);
    void OnAttackStart(PlayerCharacter* p);
    void OnAttackEnd(PlayerCharacter* p);
    void OnVault(PlayerCharacter* p, int id);

    // Looks up the handles, subscribes to the character's events, keeps the animator's state
    // while the body is disabled, and applies the sneaking state and an earlier death.
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool IsMine(const PlayerCharacter* p) const;
    SubscriptionSet subs_;
};

// Clip events of the character: "PlayFootstep", "MoveX", "MoveY", "MoveRigidbodyX",
// "MoveRigidbodyY", "AttackDash", "StartVault" and "EndVault".
class CharacterAnimationEvent : public Component, public AnimationEventHandlers {
public:
    // Found in the parents when not set.
    Ref<PlayerCharacter> playerCharacter;
    // The surface tracker of the feet; found on the character (or added to it) when not set.
    Ref<audio::TileFootstep> tileFootstep;

    // Plays the footstep set of the surface under the character at this body's position (3D,
    // with a hearing radius). Runs on every peer.
    void PlayFootstep();
    // Owning peer only: moves the rigid body to the world point at local offset (amt, 0) /
    // (0, amt) of the character's mainTransform.
    void MoveRigidbodyX(float amt);
    void MoveRigidbodyY(float amt);
    // Owning peer only: the lunge of an attack, attackDashAmount along the facing.
    void AttackDash();
    // Accepted for clips that call them; no effect.
    void MoveX(float amt);
    void MoveY(float amt);
    // The vault clip's start and end (every peer): starts a vault that is not running yet /
    // ends the one that is (the character also bounds a vault by its own duration).
    void StartVault();
    void EndVault();

    // Tells tileFootstep which floor tiles of the character's floor lie under `pos`: tiles left
    // since the last call are removed, new ones added in drawing order (the last one wins).
    void TouchTilesAt(Vec2 pos);

    void Awake() override;

private:
    void MoveTo(Vec2 localOffset);
    audio::TileFootstep* Footstep();
    // The tiles under the feet at the last TouchTilesAt.
    std::vector<Ref<GameObject>> touched_;
};

}  // namespace hf::animation
