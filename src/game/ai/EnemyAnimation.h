// The monster's animator driver and the receiver of its clips' events (footsteps, the blow's
// hit box).
#pragma once

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

#include "game/ai/AIStates.h"

namespace hf::ai {

class Enemy;

// Feeds "t", "velocity" and "state" to the animator; switches the sensors off during a swing.
class EnemyAnimation : public Component {
public:
    // The breath played every BREATH_INTERVAL seconds (the clips last about 3.3 s).
    static constexpr const char* BREATH_SOUND = "enemy-breath";
    static constexpr float BREATH_INTERVAL = 6.0f;
    Ref<Animator> animator;
    Ref<Enemy> myCharacter;
    // The object that holds the perception sensors.
    Ref<GameObject> sensors;
    int hashT = 0;
    int hashVelocity = 0;
    int hashState = 0;
    int hashSpeedMul = 0;
    int hashAttack = 0;

    void OnStateChanged(AIStates a);
    void OnAttackStart();
    void OnAttackEnd();

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    SubscriptionSet subs_;
    // Seconds to the next breath; the first comes a moment after the monster appears.
    float breathTimer_ = 2.0f;
};

// Clip events of the monster: "PlayFootstep", "HitboxOn" and "HitboxOff" (the attack clip's
// blow), and "MoveRigidbodyX", "MoveRigidbodyY", "AttackDash" (accepted, no effect: the
// monster's motion is its path's).
class EnemyAnimationEvent : public Component, public AnimationEventHandlers {
public:
    static constexpr const char* FOOTSTEP_SOUND = "enemy-footstep";
    Ref<Enemy> enemy;
    // The blow's trigger, switched by the attack clip.
    Ref<GameObject> hitbox;

    void PlayFootstep();
    void SetHitbox(bool on);

    void Awake() override;
};

void RegisterEnemyAnimation();

}  // namespace hf::ai
