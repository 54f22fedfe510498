/*
 * A one-way toggle that sets off another object's action. ApplyMapData stores the target's id and
 * action, Start shows the position matching isOn, and a successful Interact goes through SwitchOn
 * before InvokeTarget.
 */
#include "game/props/Switch.h"

#include "engine/core/GameObject.h"

#include "game/audio/AudioManager.h"
#include "game/mapdata/MapRecords.h"
#include "game/props/PropFields.h"

namespace hf::props {

void Switch::BuildActions() {
    AddAction("Interact", [this](IInteractor* p) { return Interact(p); });
}

void Switch::Start() {
    RemoteObject::Start();
    // Applies the stored isOn, so a switch whose field is already true at this point starts out
    // used.
    SwitchOn(isOn);
}

bool Switch::Interact(IInteractor* /*p*/) {
    if (isOn)
        return false;
    // On before the target runs: a chain of switches that leads back here finds it used.
    SwitchOn(true);
    audio::AudioManager::Play("switch-toggle", transform().position().XY(), true, false);
    InvokeTarget(nullptr);
    return true;
}

void Switch::SwitchOn(bool b) {
    isOn = b;
    if (GameObject* on = onTransform.Get())
        on->SetActive(b);
    if (GameObject* off = offTransform.Get())
        off->SetActive(!b);
    // Only the on state touches the interactable flag; SwitchOn(false) swaps the children but
    // leaves the flag as it was.
    if (b)
        SetInteractable(false);
}

bool Switch::ApplyMapData(const mapdata::ObjectData& data) {
    if (data.GetKind() != mapdata::RemoteData::KIND)
        return false;
    // The kind check above is what makes this downcast valid.
    const auto& d = static_cast<const mapdata::RemoteData&>(data);
    targetID = d.targetID;
    targetAction = d.targetAction.value_or("");
    return true;
}

void Switch::Register() {
    Reflect<Switch> r("Switch");
    RemoteFields(r)
        .Field("isOn", &Switch::isOn)
        .Field("onTransform", &Switch::onTransform)
        .Field("offTransform", &Switch::offTransform)
        .Register();
}

}  // namespace hf::props
