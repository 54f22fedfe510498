// A note whose text is shown to the reader.
#pragma once

#include <string>

#include "game/interaction/Executable.h"
#include "game/interaction/Interfaces.h"

namespace hf::props {

class Note : public interaction::InteractiveObjectBase, public interaction::IMapDataReceiver {
public:
    // The note's text ("" when none).
    std::string noteText;

    Note() { objectType = interaction::InteractiveObjectType::Other; }
    // Takes a NoteData record: the text.
    bool ApplyMapData(const mapdata::ObjectData& data) override;

    // Registers "Note".
    static void Register();
};

}  // namespace hf::props
