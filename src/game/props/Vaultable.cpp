/*
 * Sends an interactor across an obstacle between two marker points. Interact checks the user and
 * both points, takes the direction from GetAngle, and hands start, end and heading to SetVault.
 * GetAngle reads interactPosition rather than the interactor passed in, so that field must be
 * current before Interact runs.
 */
#include "game/props/Vaultable.h"

#include "engine/core/GameObject.h"

#include "game/audio/AudioManager.h"
#include "game/props/PropFields.h"

namespace hf::props {

void Vaultable::BuildActions() {
    AddAction("Interact", [this](IInteractor* p) { return Interact(p); });
}

int Vaultable::GetAngle() const {
    const Vec2 v = (interactPosition - transform().position().XY()).Normalized();
    const Vec2 up = transform().up();
    const float cross = up.x * v.y - up.y * v.x;
    // The result is never 0: a cross product of exactly zero counts as -1.
    return cross > 0.0f ? 1 : -1;
}

bool Vaultable::Interact(IInteractor* p) {
    if (p == nullptr)
        return false;
    const interaction::InteractorState s = p->GetInteractorState();
    if (!s.isMine || s.isDead || s.hasEscaped)
        return false;
    GameObject* a = vaultPointA.Get();
    GameObject* b = vaultPointB.Get();
    if (a == nullptr || b == nullptr)
        return false;
    const int side = GetAngle();
    // With a rotation of 0, side 1 goes from B to A at -90 degrees, and side -1 goes from A to B
    // at 90.
    float angle = transform().rotation() - 90.0f;
    if (side == -1)
        angle += 180.0f;
    const Vec3 from = side == -1 ? a->transform().position() : b->transform().position();
    const Vec3 to = side == -1 ? b->transform().position() : a->transform().position();
    p->SetVault(ID(), from, to, angle);
    audio::AudioManager::Play("vault", transform().position().XY(), false, false);
    return true;
}

void Vaultable::Register() {
    Reflect<Vaultable> r("Vaultable");
    interaction::InteractiveFields(r)
        .Field("vaultPointA", &Vaultable::vaultPointA)
        .Field("vaultPointB", &Vaultable::vaultPointB)
        .Register();
}

}  // namespace hf::props
