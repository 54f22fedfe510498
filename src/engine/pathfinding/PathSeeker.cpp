/*
 * Runs a path query on the chosen system and keeps the result in path_, which the next StartPath
 * overwrites; callers get a reference, not a copy.
 */
#include "engine/pathfinding/PathSeeker.h"

#include "engine/pathfinding/PathfindingSystem.h"

namespace hf {

PathfindingSystem* PathSeeker::System() const {
    return system_ ? system_ : PathfindingSystem::Active();
}

const Path& PathSeeker::StartPath(Vec3 start, Vec3 end) {
    PathfindingSystem* system = System();
    if (!system) {
        path_.Clear();
        path_.status = Path::Status::NoStartNode;
        return path_;
    }
    system->FindPath(start, end, graphMask, path_);
    return path_;
}

}  // namespace hf
