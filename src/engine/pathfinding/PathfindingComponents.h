// Registers the path-finding components with the core's reflection table.
#pragma once

namespace hf {

// Adds "PathSeeker" and "PathFollower" with their fields. Safe to call more than once.
void RegisterPathfindingComponents();

}  // namespace hf
