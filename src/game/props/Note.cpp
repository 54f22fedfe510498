#include "game/props/Note.h"

#include "game/mapdata/MapRecords.h"
#include "game/props/PropFields.h"

namespace hf::props {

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
