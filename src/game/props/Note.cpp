/*
 * Lets a player read a note through its "Interact" action, which plays a sound and passes the text
 * to the static onShowNote event. The text comes from a map record or the reflected field.
 */
#include "game/props/Note.h"

#include "engine/core/GameObject.h"

#include "game/audio/AudioManager.h"
#include "game/mapdata/MapRecords.h"
#include "game/props/PropFields.h"

namespace hf::props {

Event<const std::string&> Note::onShowNote;

void Note::BuildActions() {
    AddAction("Interact", [this](IInteractor* p) { return Interact(p); });
}

bool Note::Interact(IInteractor* p) {
    // Without a player, or for one controlled on another peer, nothing is shown and the action
    // counts as refused.
    if (p == nullptr || !p->GetInteractorState().isMine)
        return false;
    audio::AudioManager::Play("note-read", transform().position().XY(), false, false);
    onShowNote.Invoke(noteText);
    return true;
}

bool Note::ApplyMapData(const mapdata::ObjectData& data) {
    if (data.GetKind() != mapdata::NoteData::KIND)
        return false;
    noteText = static_cast<const mapdata::NoteData&>(data).content.value_or("");
    return true;
}

void Note::Register() {
    Reflect<Note> r("Note");
    interaction::InteractiveFields(r).Field("noteText", &Note::noteText).Register();
}

}  // namespace hf::props
