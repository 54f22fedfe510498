/*
 * Keeps a list of interactive objects that trigger events report as inside a circle, and picks one
 * of them for the owning character. Enter and exit events edit the list and re-run the selection
 * at once; a timer in Update repeats it on the owning peer, because movement and walls can change
 * the result without a trigger event. The result goes to the character through
 * SetCurrentNearbyObject, with null when nothing qualifies. The collider is switched by the
 * character's own state, which is read again when a death or session start is announced.
 */
#include "game/player/PlayerInteractSensor.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Physics2D.h"

#include "game/player/PlayerCharacter.h"

namespace hf::player {

using interaction::InteractiveObjectBase;

void PlayerInteractSensor::Start() {
    // A character assigned beforehand is kept; otherwise the nearest one up the hierarchy is used.
    if (!playerComponent)
        playerComponent.Reset(GetComponentInParent<PlayerCharacter>());
    nearbyObjects.clear();
    StartCoroutine(StartUp());
}

Task<void> PlayerInteractSensor::StartUp() {
    co_await WaitForSeconds(STARTUP_DELAY);
    PlayerCharacter* p = playerComponent.Get();
    if (CircleCollider2D* c = sensorCollider.Get(); c && p)
        c->SetRadius(p->data.interactionDistance);
    // Checked once directly, since events raised during the start-up delay came before the
    // subscriptions below.
    ValidateCollider(p);
    subscriptions_ +=
        PlayerCharacter::onDeath.Subscribe([this](PlayerCharacter* x) { ValidateCollider(x); });
    subscriptions_ += PlayerCharacter::onSessionStart.Subscribe(
        [this](PlayerCharacter* x) { ValidateCollider(x); });
}

void PlayerInteractSensor::OnDestroy() {
    // The handlers capture this, so they must be gone before the sensor is.
    subscriptions_.Clear();
}

// The parameter is ignored because the events can come from another character, while the collider
// depends on its own one.
void PlayerInteractSensor::ValidateCollider(PlayerCharacter* /*p*/) {
    PlayerCharacter* own = playerComponent.Get();
    if (own == nullptr)
        return;
    Log::Info(fmt::format("VALIDATE COLLIDER --> isMine: {}, started: {}", own->isMine(),
                          own->sessionStarted()));
    if (CircleCollider2D* c = sensorCollider.Get()) {
        const bool on = own->canInteract();
        if (c->IsEnabled() != on)
            c->SetEnabled(on);
    }
}

void PlayerInteractSensor::OnTriggerEnter2D(Collider2D& other) {
    PlayerCharacter* own = playerComponent.Get();
    InteractiveObjectBase* io = other.gameObject().GetComponentInParent<InteractiveObjectBase>();
    if (own == nullptr || io == nullptr || io->IsTriggerArea() || !io->interactable())
        return;
    // An enemy does not collect locked doors or objects closed to enemies.
    if (own->isEnemy() && (!io->interactableByEnemy || io->IsLockedDoor()))
        return;
    // An object with several colliders can enter more than once; comparing the resolved pointers
    // keeps it to one entry.
    const bool present = std::any_of(nearbyObjects.begin(), nearbyObjects.end(),
                                     [io](const auto& r) { return r.Get() == io; });
    if (!present)
        nearbyObjects.emplace_back(io);
    RefreshNearbyList();
}

// Applies no filters, so an object that stopped being interactable while inside is still removed.
void PlayerInteractSensor::OnTriggerExit2D(Collider2D& other) {
    InteractiveObjectBase* io = other.gameObject().GetComponentInParent<InteractiveObjectBase>();
    if (io == nullptr)
        return;
    auto it = std::find_if(nearbyObjects.begin(), nearbyObjects.end(),
                           [io](const auto& r) { return r.Get() == io; });
    if (it != nearbyObjects.end())
        nearbyObjects.erase(it);
    RefreshNearbyList();
}

void PlayerInteractSensor::Update() {
    PlayerCharacter* own = playerComponent.Get();
    if (own == nullptr || !own->isMine())
        return;
    t += Time::Main().deltaTime;
    // The timer restarts from zero, so the interval is a minimum: with frames of 0.03 s the
    // refresh comes on the fourth, at 0.12 s.
    if (t >= REFRESH_INTERVAL) {
        t = 0.0f;
        RefreshNearbyList();
    }
}

bool PlayerInteractSensor::InLineOfSight(InteractiveObjectBase& obj, Vec2 from) const {
    Physics2D& physics = Physics2D::Of(gameObject().application());
    const Vec2 to = obj.transform().position().XY();
    RaycastHit2D hit = physics.Linecast(from, to, static_cast<std::uint32_t>(raycastMask));
    if (!hit)
        return true;
    // The ray ends at the object's own position and may strike its collider first. That counts as
    // visible, as does a hit on a collider below it in the hierarchy.
    if (hit.collider == obj.GetComponentInChildren<Collider2D>())
        return true;
    return hit.collider->transform().IsChildOf(obj.transform());
}

void PlayerInteractSensor::RefreshNearbyList() {
    PlayerCharacter* own = playerComponent.Get();
    if (own == nullptr)
        return;
    // Objects destroyed meanwhile leave the list.
    std::erase_if(nearbyObjects, [](const auto& r) { return r.Get() == nullptr; });
    if (nearbyObjects.empty()) {
        own->SetCurrentNearbyObject(nullptr);
        return;
    }
    const Vec2 from = own->mainTransform ? own->mainTransform->transform().position().XY()
                                         : own->transform().position().XY();
    InteractiveObjectBase* best = nullptr;
    float bestD2 = 0.0f;
    for (const auto& ref : nearbyObjects) {
        InteractiveObjectBase* obj = ref.Get();
        if (!obj->gameObject().activeInHierarchy() || !obj->interactable())
            continue;
        if (own->isEnemy() && !obj->interactableByEnemy)
            continue;
        if (!InLineOfSight(*obj, from))
            continue;
        const float d2 = (obj->transform().position().XY() - from).SqrLength();
        // Squared distances give the same order without a square root: candidates 3 and 2 units
        // away compare as 9 and 4, so the second wins. On a tie the earlier entry stays.
        if (best == nullptr || d2 < bestD2) {
            best = obj;
            bestD2 = d2;
        }
    }
    own->SetCurrentNearbyObject(best);
}

}  // namespace hf::player
