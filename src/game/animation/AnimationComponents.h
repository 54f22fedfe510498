// Registration of the animation module's components with the reflection registry.
#pragma once

namespace hf::animation {

// Registers CharacterAnimation, CharacterAnimationEvent, GeneratorAnimation, DoorAnimation,
// InteractiveObjectEvent and AnimationBinder for templates and the inspector. Safe to call more
// than once.
void RegisterAnimationComponents();

}  // namespace hf::animation
