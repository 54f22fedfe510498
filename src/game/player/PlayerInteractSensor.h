// The player character's interaction sensor: collects the interactive objects inside its
// trigger circle and selects the nearest one in line of sight.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

#include "game/interaction/Executable.h"
#include "game/interaction/Interfaces.h"

namespace hf {
class CircleCollider2D;
class Collider2D;
}  // namespace hf

namespace hf::player {

class PlayerCharacter;

class PlayerInteractSensor : public Component, public interaction::ITriggerDetector {
public:
    // Seconds between re-evaluations of the selection on the owning peer.
    static constexpr float REFRESH_INTERVAL = 0.1f;
    // Seconds the sensor waits on its first frame before it sets itself up.
    static constexpr float STARTUP_DELAY = 0.1f;

    // Detection area (a trigger); its radius becomes the character's interactionDistance.
    Ref<CircleCollider2D> sensorCollider;
    // The owning character.
    Ref<PlayerCharacter> playerComponent;
    // Layers that block line of sight (bit i for layer i).
    int raycastMask = 0;
    // Objects inside the area, without duplicates.
    std::vector<Ref<interaction::InteractiveObjectBase>> nearbyObjects;
    // Refresh timer, seconds.
    float t = 0.0f;

    // Enables the sensor exactly when its own character can interact (p is whoever raised
    // the event).
    void ValidateCollider(PlayerCharacter* p);
    // Selects the nearest candidate in line of sight and hands it to the character.
    void RefreshNearbyList();

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnTriggerEnter2D(Collider2D& other) override;
    void OnTriggerExit2D(Collider2D& other) override;

private:
    Task<void> StartUp();
    bool InLineOfSight(interaction::InteractiveObjectBase& obj, Vec2 from) const;

    SubscriptionSet subscriptions_;
};

}  // namespace hf::player
