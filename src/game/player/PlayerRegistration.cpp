// Reflection tables of the player's components (templates and the property inspector).
#include "engine/core/Reflection.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/ParticleSystem.h"

#include "game/interaction/Executable.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"
#include "game/player/PlayerInteractSensor.h"

namespace hf::player {

// Registers the interaction components first, then the player's three. A field is known to the
// tables by the string given here, and the member pointer says where its value lives, so a member
// can be renamed in code while the string must stay the same for data that uses it.
void PlayerCharacter::RegisterComponents() {
    interaction::RegisterInteractionComponents();
    // Registered by name alone: no field of the view is exposed.
    Reflect<NetworkView>("NetworkView").Register();
    // The string and the member may differ: "selfTransforms" fills selfTransformPaths. A tooltip
    // belongs to the field just before it, so a new field must not be put between the two.
    Reflect<PlayerCharacter>("PlayerCharacter")
        .Field("mainTransform", &PlayerCharacter::mainTransform)
        .Field("cameraFocusTransform", &PlayerCharacter::cameraFocusTransform)
        .Field("selfTransforms", &PlayerCharacter::selfTransformPaths)
        .Tooltip("Child paths shown only on the owning peer or while spectated")
        .Field("radiusLightPlayer", &PlayerCharacter::radiusLightPlayer)
        .Field("radiusLightEnemy", &PlayerCharacter::radiusLightEnemy)
        .Field("ambientZoneDetector", &PlayerCharacter::ambientZoneDetector)
        .Field("colliderComponent", &PlayerCharacter::colliderComponent)
        .Field("rigidbodyComponent", &PlayerCharacter::rigidbodyComponent)
        .Field("hurtboxCollider", &PlayerCharacter::hurtboxCollider)
        .Field("bloodParticleEffect", &PlayerCharacter::bloodParticleEffect)
        .Field("bashParticleEffect", &PlayerCharacter::bashParticleEffect)
        .Field("flashlightTransform", &PlayerCharacter::flashlightTransform)
        .Field("interactionIndicator", &PlayerCharacter::interactionIndicator)
        .Field("survivorBody", &PlayerCharacter::survivorBody)
        .Field("enemyBody", &PlayerCharacter::enemyBody)
        .Register();
    // raycastMask is a bit mask, not a layer number: to block sight with layers 0 and 3 the value
    // is 1 + 8 = 9.
    Reflect<PlayerInteractSensor>("PlayerInteractSensor")
        .Field("sensorCollider", &PlayerInteractSensor::sensorCollider)
        .Field("playerComponent", &PlayerInteractSensor::playerComponent)
        .Field("raycastMask", &PlayerInteractSensor::raycastMask)
        .Tooltip("Layers that block line of sight (bit i for layer i)")
        .Register();
}

}  // namespace hf::player
