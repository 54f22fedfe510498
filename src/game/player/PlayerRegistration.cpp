// Reflection tables of the player's components (templates and the property inspector).
#include <optional>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/ParticleSystem.h"

#include "game/interaction/Executable.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"
#include "game/player/PlayerInteractSensor.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::player {

namespace {

// The world asks its actors through these lookups until it finds them as components itself.
// Only the character's own object (the one with the footprint collider) is the actor: its hurt
// box, ambient detector and interaction sensor must not take stairs or the exit before the body.
void InstallWorldActorLookups() {
    using world::WorldManager;
    using world::WorldNet;
    WorldManager::findPlayers = [] {
        std::vector<GameObject*> out;
        Application* app = Application::Current();
        if (app == nullptr)
            return out;
        for (PlayerCharacter* p : app->FindObjectsOfType<PlayerCharacter>(true)) {
            if (!p->destroyed() && !p->gameObject().IsDestroyRequested())
                out.push_back(&p->gameObject());
        }
        return out;
    };
    WorldNet::actorOf = [](GameObject& go) -> std::optional<world::ActorState> {
        const PlayerCharacter* p = go.GetComponent<PlayerCharacter>();
        if (p == nullptr)
            return std::nullopt;
        world::ActorState a;
        a.isPlayer = true;
        a.isLocalPlayer = p->isMine();
        a.isDead = p->isDead();
        a.isEnemy = p->isEnemy();
        a.hasEscaped = p->isEnd();
        a.hideID = p->mHideID;
        return a;
    };
    WorldNet::localPlayerChangeFloor = [](int f, bool keep) {
        GameObject* me = WorldManager::myPlayer.Get();
        if (PlayerCharacter* p = me ? me->GetComponent<PlayerCharacter>() : nullptr)
            p->RPCChangeFloor(f, keep);
    };
    WorldNet::playerEscape = [](GameObject& go) {
        if (PlayerCharacter* p = go.GetComponentInParent<PlayerCharacter>())
            p->RpcEnd();
    };
}

}  // namespace

void PlayerCharacter::RegisterComponents() {
    InstallWorldActorLookups();
    interaction::RegisterInteractionComponents();
    Reflect<NetworkView>("NetworkView").Register();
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
    Reflect<PlayerInteractSensor>("PlayerInteractSensor")
        .Field("sensorCollider", &PlayerInteractSensor::sensorCollider)
        .Field("playerComponent", &PlayerInteractSensor::playerComponent)
        .Field("raycastMask", &PlayerInteractSensor::raycastMask)
        .Tooltip("Layers that block line of sight (bit i for layer i)")
        .Register();
}

}  // namespace hf::player
