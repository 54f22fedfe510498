// Registers the monster's component types with the reflection table.
#pragma once

namespace hf::ai {

// The enemy, its data, sensors, behaviour machine and animation (safe to call more than once).
void RegisterAiComponents();

}  // namespace hf::ai
