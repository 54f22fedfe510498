// An obstacle survivors vault over (windows, low fences).
#pragma once

#include "game/interaction/Executable.h"

namespace hf::props {

class Vaultable : public interaction::InteractiveObjectBase {
public:
    // Seconds a vault takes.
    float vaultTime = 0.8f;

    Vaultable() { objectType = interaction::InteractiveObjectType::Other; }

    // Registers "Vaultable".
    static void Register();
};

}  // namespace hf::props
