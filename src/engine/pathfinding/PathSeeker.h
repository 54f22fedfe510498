// The component that computes paths for its object over the graphs of a graph mask.
#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/pathfinding/Path.h"

namespace hf {

class PathfindingSystem;

class PathSeeker : public Component {
public:
    // Graphs the search may use: bit i for graph i (all by default). Set to 1 << floor to keep
    // an agent on one floor's graph.
    std::uint32_t graphMask = 0xFFFFFFFFu;

    // Uses system instead of PathfindingSystem::Active() (not owned; null returns to Active()).
    void SetSystem(PathfindingSystem* system) { system_ = system; }
    // The system searched: the one set, else the active one (may be null).
    PathfindingSystem* System() const;

    // Computes the path from start to end now; the result stays available as lastPath().
    // With no system the path reports NoStartNode.
    const Path& StartPath(Vec3 start, Vec3 end);
    // The result of the last StartPath.
    const Path& lastPath() const { return path_; }

private:
    PathfindingSystem* system_ = nullptr;
    Path path_;  // reused, so repeated searches do not allocate
};

}  // namespace hf
