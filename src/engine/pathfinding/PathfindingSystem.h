// The grid path-finding service of one application: its graphs, scans, updates and queries.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/pathfinding/GridCollision.h"
#include "engine/pathfinding/GridGraph.h"
#include "engine/pathfinding/Path.h"

namespace hf {

// Holds up to 32 grid graphs (a graph mask has bit i set for graph i). The newest living
// instance is reachable through Active(), for callers such as doors that update walkability.
class PathfindingSystem {
public:
    static constexpr int MAX_GRAPHS = 32;

    PathfindingSystem();
    ~PathfindingSystem();
    PathfindingSystem(const PathfindingSystem&) = delete;
    PathfindingSystem& operator=(const PathfindingSystem&) = delete;

    // The newest living system, or null when none exists.
    static PathfindingSystem* Active();

    // Sets the obstacle test used by scans and updates (not owned; may be null).
    void SetCollisionTester(IGridCollisionTester* tester) { tester_ = tester; }
    IGridCollisionTester* CollisionTester() const { return tester_; }

    // Adds an unscanned graph with default settings; it gets the next index.
    // Throws std::length_error beyond MAX_GRAPHS.
    GridGraph& AddGridGraph();
    // Removes every graph.
    void ClearGraphs() { graphs_.clear(); }
    int GraphCount() const { return static_cast<int>(graphs_.size()); }
    // Graph by index; throws std::out_of_range.
    GridGraph& Graph(int index);
    const GridGraph& Graph(int index) const;

    // Scans every graph against the obstacles.
    void Scan();

    // Updates the nodes inside bounds on every scanned graph: the obstacle test is redone
    // when redoPhysicsCheck is set, then the nodes take the given walkability.
    void UpdateGraphs(const Bounds2& bounds, bool walkable, bool redoPhysicsCheck);
    // Applies a general update to every scanned graph.
    void UpdateGraphs(const GraphUpdate& update);

    // The nearest walkable node to point over the graphs in graphMask.
    struct NearestNode {
        int graphIndex = -1;
        GridGraph::Nearest node;
        bool Valid() const { return graphIndex >= 0; }
    };
    NearestNode GetNearest(Vec3 point, std::uint32_t graphMask = 0xFFFFFFFFu) const;

    // Finds the way from the nearest walkable node of start to the nearest walkable node of
    // end, both within the graphs of graphMask; the path's first and last points are start
    // and end moved onto their nodes' cells. Returns path.Found().
    bool FindPath(Vec3 start, Vec3 end, std::uint32_t graphMask, Path& path);

private:
    std::vector<std::unique_ptr<GridGraph>> graphs_;
    IGridCollisionTester* tester_ = nullptr;
    PathfindingSystem* previous_ = nullptr;  // the system that was active before this one
};

}  // namespace hf
