// What the monster is doing, and the points it walks to.
#pragma once

#include "engine/core/Math.h"

namespace hf::ai {

// The behaviour state the monster announces to every peer; the values travel in "_SetState".
enum class AIStates : int { Patrol = 0, Chase = 1, Search = 2, Attack = 3 };

// "Patrol", "Chase", "Search", "Attack"; "Unknown" for any other value.
const char* AIStateName(AIStates s);
// The state of a received value; false for a value outside the four.
bool AIStateFromInt(int v, AIStates& out);

// A position on one floor.
struct TargetPoint {
    Vec2 position;
    int floor = 0;
};

}  // namespace hf::ai
