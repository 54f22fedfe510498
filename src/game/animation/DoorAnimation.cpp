/*
 * Links a door to its animator. Start fills in missing references, shares the animator with the
 * door, shows the current open state once, and then lets each onBash event reach OnBash. Without a
 * door it stops early and stays idle.
 */
#include "game/animation/DoorAnimation.h"

#include "engine/core/GameObject.h"

#include "game/props/Door.h"

namespace hf::animation {

void DoorAnimation::Start() {
    hashBash_ = Animator::StringToHash("bash");
    if (!animator)
        animator = gameObject().GetComponentInChildren<Animator>(true);
    if (!door)
        door = gameObject().GetComponentInParent<props::Door>();
    props::Door* d = door.Get();
    if (d == nullptr)
        return;
    // An animator the door already holds is kept.
    if (!d->doorAnimator)
        d->doorAnimator = animator;
    // A door that was already open when its animator arrived shows so.
    if (Animator* a = animator.Get())
        a->SetInteger(d->hashDoorState, d->openState());
    Ref<DoorAnimation> self(*this);
    bashSub_ = d->onBash.Subscribe([self] {
        if (DoorAnimation* a = self.Get())
            a->OnBash();
    });
}

void DoorAnimation::OnDestroy() {
    bashSub_.Reset();
}

void DoorAnimation::OnBash() {
    const props::Door* d = door.Get();
    Animator* a = animator.Get();
    if (d == nullptr || a == nullptr || d->isOpen() || d->isDestroyed())
        return;
    a->SetTrigger(hashBash_);
}

}  // namespace hf::animation
