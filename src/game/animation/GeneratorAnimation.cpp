/*
 * Turns a generator's progress events into a coarse animator parameter. Start resolves the
 * references and subscribes, after which each event goes through Refresh and Band.
 */
#include "game/animation/GeneratorAnimation.h"

#include "engine/core/GameObject.h"

#include "game/props/Generator.h"

namespace hf::animation {

// Tested from the top down, so the first threshold reached decides: 75 fails 100 and 76, passes 51
// and gives 2.
int GeneratorAnimation::Band(int progress) {
    if (progress >= 100)
        return 4;
    if (progress >= 76)
        return 3;
    if (progress >= 51)
        return 2;
    if (progress >= 26)
        return 1;
    return 0;
}

void GeneratorAnimation::Refresh(int x) {
    const int band = Band(x);
    // Progress 30 and then 45 both fall in band 1, so the second call writes nothing.
    if (band == progressIndex)
        return;
    progressIndex = band;
    if (Animator* a = animator.Get())
        a->SetInteger(hashProgress_, band);
}

void GeneratorAnimation::Start() {
    hashProgress_ = Animator::StringToHash("progress");
    if (!animator)
        animator = gameObject().GetComponentInChildren<Animator>(true);
    if (!generator)
        generator = gameObject().GetComponentInParent<props::Generator>();
    Refresh(0);
    if (props::Generator* g = generator.Get()) {
        Ref<GeneratorAnimation> self(*this);
        progressSub_ = g->onChangeProgress.Subscribe([self](int x) {
            if (GeneratorAnimation* a = self.Get())
                a->Refresh(x);
        });
    }
}

void GeneratorAnimation::OnDestroy() {
    progressSub_.Reset();
}

}  // namespace hf::animation
