/*
 * Describes six components to the reflection registry, pairing each component name and field name
 * with the C++ type and member behind it. InteractiveObjectEvent does its own registration, and
 * the rest are spelled out here.
 */
#include "game/animation/AnimationComponents.h"

#include "engine/core/Reflection.h"

#include "game/animation/AnimationBinder.h"
#include "game/animation/CharacterAnimation.h"
#include "game/animation/DoorAnimation.h"
#include "game/animation/GeneratorAnimation.h"
#include "game/animation/InteractiveObjectEvent.h"
#include "game/audio/TileFootstep.h"
#include "game/player/PlayerCharacter.h"
#include "game/props/Door.h"
#include "game/props/Generator.h"

namespace hf::animation {

void RegisterAnimationComponents() {
    // Only the references are listed. The parameter hashes are left out because Start computes
    // them from the parameter names, so a stored value would be overwritten.
    Reflect<CharacterAnimation>("CharacterAnimation")
        .Field("animator", &CharacterAnimation::animator)
        .Field("myCharacter", &CharacterAnimation::myCharacter)
        .Register();
    Reflect<CharacterAnimationEvent>("CharacterAnimationEvent")
        .Field("playerCharacter", &CharacterAnimationEvent::playerCharacter)
        .Field("tileFootstep", &CharacterAnimationEvent::tileFootstep)
        .Register();
    Reflect<GeneratorAnimation>("GeneratorAnimation")
        .Field("animator", &GeneratorAnimation::animator)
        .Field("generator", &GeneratorAnimation::generator)
        .Register();
    Reflect<DoorAnimation>("DoorAnimation")
        .Field("animator", &DoorAnimation::animator)
        .Field("door", &DoorAnimation::door)
        .Register();
    // Kept in its own class because its events list needs a property that parses and prints each
    // line, not a plain field.
    InteractiveObjectEvent::Register();
    Reflect<AnimationBinder>("AnimationBinder")
        .Field("characterController", &AnimationBinder::characterController)
        .Field("generatorController", &AnimationBinder::generatorController)
        .Field("doorController", &AnimationBinder::doorController)
        .Register();
}

}  // namespace hf::animation
