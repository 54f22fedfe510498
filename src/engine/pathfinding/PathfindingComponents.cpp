/*
 * Describes the two components to the reflection table by name, each chain ending in Register. The
 * follower's settings are listed, while its running state, such as the held points, is left out.
 */
#include "engine/pathfinding/PathfindingComponents.h"

#include <cstdint>

#include "engine/core/Reflection.h"
#include "engine/pathfinding/PathFollower.h"
#include "engine/pathfinding/PathSeeker.h"

namespace hf {

void RegisterPathfindingComponents() {
    Reflect<PathSeeker>("PathSeeker")
        .Property(
            "graphMask", FieldKind::Int,
            [](const PathSeeker& s) -> FieldValue { return static_cast<int>(s.graphMask); },
            [](PathSeeker& s, const FieldValue& v) {
                // The mask travels as a signed int with its bits unchanged: all 32 bits set reads
                // as -1, and -1 written back sets them all again.
                s.graphMask = static_cast<std::uint32_t>(std::get<int>(v));
            })
        .Tooltip("Graphs the search may use: bit i for graph i (-1 for all)")
        .Register();
    // The enum labels stand in the order of the Forward enumerators, Up and then Right.
    Reflect<PathFollower>("PathFollower")
        .Field("speed", &PathFollower::speed)
        .Field("canMove", &PathFollower::canMove)
        .Field("isStopped", &PathFollower::isStopped)
        .Field("canSearch", &PathFollower::canSearch)
        .Field("repathRate", &PathFollower::repathRate)
        .Field("endReachedDistance", &PathFollower::endReachedDistance)
        .Field("enableRotation", &PathFollower::enableRotation)
        .Field("rotationSpeed", &PathFollower::rotationSpeed)
        .Enum("forward", &PathFollower::forward, {"Up", "Right"})
        .Register();
}

}  // namespace hf
