// Moves the props ask of the character: the vent's teleport and the obstacle's vault.
#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"

#include "game/player/PlayerCharacter.h"
#include "game/world/WorldManager.h"

namespace hf::player {

// Does nothing on peers that do not own the character, so another player's move leaves their floor
// as it is.
void PlayerCharacter::MoveToFloor(int floor) {
    if (isMine())
        world::WorldManager::SetFloorIndex(floor, false);
}

void PlayerCharacter::Teleport(Vec3 pos) {
    StartCoroutine(TeleportRoutine(pos));
}

Task<void> PlayerCharacter::TeleportRoutine(Vec3 pos) {
    // The detector's collider goes off before the jump, so it cannot register overlaps while the
    // character is being moved.
    if (GameObject* d = ambientZoneDetector.Get()) {
        if (Collider2D* c = d->GetComponent<Collider2D>(); c != nullptr && c->IsEnabled())
            c->SetEnabled(false);
    }
    // The body and the transform are both set so that they agree on the position. The z of pos is
    // ignored and the character keeps its own.
    if (Rigidbody2D* rb = rigidbodyComponent.Get())
        rb->SetPosition(pos.XY());
    const Vec3 at = transform().position();
    transform().SetPosition({pos.x, pos.y, at.z});
    co_await WaitForSeconds(TELEPORT_SETTLE);
    RefreshMainTransformVisibility();
}

void PlayerCharacter::SetVault(int id, Vec3 from, Vec3 to, float angle) {
    if (!isMine())
        return;
    // The path is stored before the request, because without a view the vault starts inside that
    // call. The request carries only the id, so other peers never get the path.
    vaultingAngle = angle;
    vaultFrom = from;
    vaultTo = to;
    RPCSetVaultID(id);
}

void PlayerCharacter::StartVault() {
    vaultTimer = 0.0f;
    isVaulting = true;
    RefreshMainTransformVisibility();
}

void PlayerCharacter::EndVault() {
    vaultTimer = 0.0f;
    isVaulting = false;
    RefreshMainTransformVisibility();
}

void PlayerCharacter::UpdateVault() {
    if (!isVaulting)
        return;
    // The timer runs on every peer so that each copy leaves the vault by itself; only the owner
    // moves the body.
    vaultTimer += Time::Main().deltaTime;
    const float t = std::clamp(vaultTimer / VAULT_DURATION, 0.0f, 1.0f);
    if (isMine()) {
        // Ease in and out along the straight line over the obstacle.
        const float p = t * t * (3.0f - 2.0f * t);
        // At t = 0.25, p = 0.0625 * 2.5, about 0.16; at 0.5 it is 0.5. The clamp on t makes a long
        // last frame land exactly on vaultTo.
        const Vec3 at = vaultFrom + (vaultTo - vaultFrom) * p;
        if (Rigidbody2D* rb = rigidbodyComponent.Get())
            rb->SetPosition(at.XY());
        const Vec3 cur = transform().position();
        transform().SetPosition({at.x, at.y, cur.z});
        if (GameObject* m = mainTransform.Get())
            m->transform().SetRotation(vaultingAngle);
    }
    if (t >= 1.0f)
        EndVault();
}

}  // namespace hf::player
