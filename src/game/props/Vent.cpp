/*
 * Moves an interactor from this vent to the linked one, looked up by targetID at the moment of
 * use. Only the peer that owns the interactor performs the move.
 */
#include "game/props/Vent.h"

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include "game/audio/AudioManager.h"
#include "game/mapdata/MapRecords.h"
#include "game/props/PropFields.h"

namespace hf::props {

void Vent::BuildActions() {
    AddAction("Interact", [this](IInteractor* p) { return Interact(p); });
}

bool Vent::Interact(IInteractor* p) {
    Log::Info(fmt::format("INTERACT VENT FROM: {} TO {}", ID(), targetID));
    // The cast yields null both for an unknown id and for an executable of another type, which
    // would have no floorIndex to read.
    auto* target = dynamic_cast<interaction::InteractiveObjectBase*>(FindExecutable(targetID));
    if (target == nullptr || p == nullptr)
        return false;
    const interaction::InteractorState s = p->GetInteractorState();
    if (!s.isMine)
        return false;
    // With this vent at x = 10, the user at x = 9 and the target at x = 40, the offset is 1 and
    // the user arrives at x = 41.
    const Vec3 offset = transform().position() - s.position;
    p->MoveToFloor(target->floorIndex);
    p->Teleport(target->transform().position() + offset);
    audio::AudioManager::Play("vent", transform().position().XY(), false, false);
    return true;
}

bool Vent::ApplyMapData(const mapdata::ObjectData& data) {
    if (data.GetKind() != mapdata::VentData::KIND)
        return false;
    targetID = static_cast<const mapdata::VentData&>(data).targetID;
    return true;
}

void Vent::Register() {
    Reflect<Vent> r("Vent");
    interaction::InteractiveFields(r).Field("targetID", &Vent::targetID).Register();
}

}  // namespace hf::props
