// Registration of every prop component with the reflection table.
#pragma once

namespace hf::props {

// Registers "Door", "ExitDoor", "Generator", "Note", "Vent", "TriggerArea", "Switch",
// "HidingSpot" and "Vaultable" (and the interaction framework's own types). Safe to call more
// than once.
void RegisterPropComponents();

}  // namespace hf::props
