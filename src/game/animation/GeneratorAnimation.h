// The generator's animator driver: the repair progress as a band 0..4 in the integer "progress".
#pragma once

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf::props {
class Generator;
}

namespace hf::animation {

class GeneratorAnimation : public Component {
public:
    // Found on this object (or below) when not set.
    Ref<Animator> animator;
    // Found on this object or its parents when not set.
    Ref<props::Generator> generator;
    // The band last written to the animator, 0..4.
    int progressIndex = 0;

    // The band of a progress value: 4 from 100 on, 3 for 76..99, 2 for 51..75, 1 for 26..50,
    // 0 for 25 and below (negatives included).
    static int Band(int progress);
    // Writes "progress" when the band of x differs from progressIndex.
    void Refresh(int x);

    // Refresh(0) and follow the generator's progress.
    void Start() override;
    void OnDestroy() override;

private:
    int hashProgress_ = 0;
    Subscription progressSub_;
};

}  // namespace hf::animation
