/*
 * Turns the monster's state and motion into animator parameters, and clip events into footstep
 * sounds and switches of the blow's hit box. EnemyAnimation subscribes to the events of Enemy in
 * Start, then reads velocity and attack progress from it in Update, so data flows from the monster
 * to the animator. The two components meet when an attack ends: EnemyAnimation then switches off
 * the hit box that EnemyAnimationEvent otherwise toggles on cue from the clip.
 */
#include "game/ai/EnemyAnimation.h"

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Time.h"

#include "game/ai/Enemy.h"
#include "game/ai/EnemyData.h"
#include "game/audio/AudioManager.h"
#include "game/audio/SoundCue.h"

namespace hf::ai {

void EnemyAnimation::Start() {
    // References that are already set win; the searches only fill the gaps.
    if (!animator)
        animator = GetComponent<Animator>();
    if (!animator)
        animator = gameObject().GetComponentInChildren<Animator>(true);
    if (!myCharacter)
        myCharacter = gameObject().GetComponentInParent<Enemy>();
    hashT = Animator::StringToHash("t");
    hashVelocity = Animator::StringToHash("velocity");
    hashState = Animator::StringToHash("state");
    hashSpeedMul = Animator::StringToHash("speedMul");
    hashAttack = Animator::StringToHash("attack");
    Enemy* e = myCharacter.Get();
    if (e == nullptr)
        return;
    // The callbacks hold a Ref rather than this, so one that runs after the component is gone gets
    // null and does nothing.
    Ref<EnemyAnimation> self(*this);
    subs_ += e->onStateChanged.Subscribe([self](AIStates a) {
        if (EnemyAnimation* an = self.Get())
            an->OnStateChanged(a);
    });
    subs_ += e->onAttackStart.Subscribe([self] {
        if (EnemyAnimation* an = self.Get())
            an->OnAttackStart();
    });
    subs_ += e->onAttackEnd.Subscribe([self] {
        if (EnemyAnimation* an = self.Get())
            an->OnAttackEnd();
    });
    if (Animator* a = animator.Get())
        a->keepAnimatorStateOnDisable = true;
    // The event reports only later changes, so the current state is pushed once by hand. The
    // hashes must be set before this.
    OnStateChanged(e->currentState());
}

void EnemyAnimation::OnDestroy() {
    subs_.Clear();
}

void EnemyAnimation::OnStateChanged(AIStates a) {
    const Enemy* e = myCharacter.Get();
    const float mul = (a == AIStates::Chase || a == AIStates::Search) && e != nullptr
                          ? e->Data().sprintMultiplier
                          : 1.0f;
    Log::Info(fmt::format("ANIMATOR SM: {}", mul));
    if (Animator* an = animator.Get())
        an->SetInteger(hashState, static_cast<int>(a));
}

void EnemyAnimation::Update() {
    const Enemy* e = myCharacter.Get();
    Animator* an = animator.Get();
    if (e == nullptr || an == nullptr)
        return;
    an->SetFloat(hashVelocity, e->currentVelocity());
    const float speed = e->Data().attackSpeed;
    // Progress through the attack: a currentFrame of 0.45 with an attackSpeed of 0.9 gives 0.5. A
    // zero or negative duration gives 0 instead of dividing by it.
    an->SetFloat(hashT, speed > 0.0f ? e->currentFrame() / speed : 0.0f);
    // The monster breathes now and then, wherever it is and whatever it does.
    breathTimer_ -= Time::Main().deltaTime;
    if (breathTimer_ <= 0.0f) {
        // Restarting from the full interval drops any overshoot, so a long frame yields one breath
        // rather than several to catch up.
        breathTimer_ = BREATH_INTERVAL;
        audio::SoundCue::Raise(audio::SoundCueKind::MonsterBreath,
                               audio::AudioManager::Play(BREATH_SOUND, e->Position(), true, false));
    }
}

void EnemyAnimation::OnAttackStart() {
    // Each swing restarts the attack clip, also when one swing follows another.
    if (Animator* an = animator.Get())
        an->SetTrigger(hashAttack);
    // The monster does not perceive during its own swing.
    if (GameObject* s = sensors.Get())
        s->SetActive(false);
}

void EnemyAnimation::OnAttackEnd() {
    // Undoes the switch made in OnAttackStart; without it the monster would stay without its
    // sensors after the swing.
    if (GameObject* s = sensors.Get())
        s->SetActive(true);
    // A swing cut short by its end never leaves the blow switched on.
    if (auto* ev = gameObject().GetComponentInChildren<EnemyAnimationEvent>(true))
        ev->SetHitbox(false);
}

void EnemyAnimationEvent::Awake() {
    if (!enemy)
        enemy = gameObject().GetComponentInParent<Enemy>();
    Bind("PlayFootstep", [this](const AnimationEvent&) { PlayFootstep(); });
    Bind("HitboxOn", [this](const AnimationEvent&) { SetHitbox(true); });
    Bind("HitboxOff", [this](const AnimationEvent&) { SetHitbox(false); });
    Bind("MoveRigidbodyX", [](const AnimationEvent&) {});
    Bind("MoveRigidbodyY", [](const AnimationEvent&) {});
    Bind("AttackDash", [](const AnimationEvent&) {});
}

void EnemyAnimationEvent::PlayFootstep() {
    audio::SoundCue::Raise(
        audio::SoundCueKind::MonsterStep,
        audio::AudioManager::Play(FOOTSTEP_SOUND, transform().position().XY(), true, false));
}

// A call may repeat the present state, since both the clip and OnAttackEnd switch the box off;
// SetActive runs only on a real change.
void EnemyAnimationEvent::SetHitbox(bool on) {
    if (GameObject* h = hitbox.Get(); h && h->activeSelf() != on)
        h->SetActive(on);
}

void RegisterEnemyAnimation() {
    Reflect<EnemyAnimation>("EnemyAnimation")
        .Field("animator", &EnemyAnimation::animator)
        .Field("myCharacter", &EnemyAnimation::myCharacter)
        .Field("sensors", &EnemyAnimation::sensors)
        .Register();
    Reflect<EnemyAnimationEvent>("EnemyAnimationEvent")
        .Field("enemy", &EnemyAnimationEvent::enemy)
        .Field("hitbox", &EnemyAnimationEvent::hitbox)
        .Register();
}

}  // namespace hf::ai
