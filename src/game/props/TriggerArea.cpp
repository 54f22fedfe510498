/*
 * Turns walking into a collider into an action on another object. OnTriggerEnter2D does not fire
 * the target itself: it has the interactor send "ExecTrigger" to this object's id, and ExecTrigger
 * then does the work. ApplyMapData supplies the target and the size.
 */
#include "game/props/TriggerArea.h"

#include "engine/core/GameObject.h"
#include "engine/core/Strings.h"
#include "engine/physics/BoxCollider2D.h"

#include "game/core/Engine.h"
#include "game/mapdata/MapRecords.h"
#include "game/props/PropFields.h"

namespace hf::props {

void TriggerArea::BuildActions() {
    AddAction("ExecTrigger", [this](IInteractor* p) { return ExecTrigger(p); });
}

bool TriggerArea::ExecTrigger(IInteractor* p) {
    if (oneTime && triggered)
        return false;
    // Latched before the target runs, so a one-time area reached again through its own target's
    // action refuses the second run.
    triggered = true;
    InvokeTarget(p);
    Trigger(p);
    return true;
}

void TriggerArea::Trigger(IInteractor* /*p*/) {}

bool TriggerArea::AcceptsRelayedAction(std::string_view actionName) const {
    return interactable() || EqualsIgnoreCase(actionName, "ExecTrigger");
}

void TriggerArea::OnTriggerEnter2D(Collider2D& other) {
    // The collider may sit on a child of the character, hence the search through the parents.
    IInteractor* p = other.gameObject().GetComponentInParent<IInteractor>();
    if (p == nullptr)
        return;
    const interaction::InteractorState s = p->GetInteractorState();
    // The isMine test keeps peers that merely see someone else's character enter from sending the
    // action too.
    if (s.isMine && s.canInteract)
        p->SendInteract(ID(), "ExecTrigger");
}

bool TriggerArea::ApplyMapData(const mapdata::ObjectData& data) {
    if (data.GetKind() != mapdata::TriggerData::KIND)
        return false;
    const auto& d = static_cast<const mapdata::TriggerData&>(data);
    oneTime = d.oneTime;
    // A record without remote data clears the target: id 0 and an empty action.
    targetID = d.remoteData ? d.remoteData->targetID : 0;
    targetAction = d.remoteData ? d.remoteData->targetAction.value_or("") : "";
    size = {d.size.x, d.size.y};
    if (!core::Engine::isMapEditorActive) {
        if (BoxCollider2D* box = GetComponent<BoxCollider2D>())
            box->SetSize(size);
    }
    return true;
}

void TriggerArea::Register() {
    Reflect<TriggerArea> r("TriggerArea");
    RemoteFields(r)
        .Field("oneTime", &TriggerArea::oneTime)
        .Field("triggered", &TriggerArea::triggered)
        .Field("size", &TriggerArea::size)
        .Register();
}

}  // namespace hf::props
