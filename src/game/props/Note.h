// A note whose text is shown to its reader.
#pragma once

#include <string>

#include "engine/core/Event.h"

#include "game/interaction/Executable.h"
#include "game/interaction/Interfaces.h"

namespace hf::props {

using interaction::IInteractor;

class Note : public interaction::InteractiveObjectBase, public interaction::IMapDataReceiver {
public:
    // The note's text ("" when none).
    std::string noteText;

    // A local player read a note: its text (the note screen shows it).
    static Event<const std::string&> onShowNote;

    Note() { objectType = interaction::InteractiveObjectType::Other; }
    // The "Interact" action: on the reader's own peer raises onShowNote and returns true.
    bool Interact(IInteractor* p);
    // Takes a NoteData record: the text.
    bool ApplyMapData(const mapdata::ObjectData& data) override;

    // Registers "Note".
    static void Register();

protected:
    void BuildActions() override;
};

}  // namespace hf::props
