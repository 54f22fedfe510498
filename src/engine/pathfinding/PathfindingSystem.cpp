/*
 * Owns the grid graphs and answers path queries across them. A query finds the nearest node to
 * each end among the masked graphs, lets the one graph holding both search between them, then
 * moves the outer points from node centres toward the requested positions. Scans and updates go to
 * each graph with the shared tester_.
 */
#include "engine/pathfinding/PathfindingSystem.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace hf {

namespace {
// Systems form a stack: the newest is active; destroying it makes the previous one active.
PathfindingSystem* gActive = nullptr;

// Clamps p into the square cell of side nodeSize around the node at c (2D grids).
Vec3 OntoCell(Vec3 p, Vec3 c, const GridLayout2D& layout) {
    // Work in the node axes so rotated grids clamp correctly.
    Vec2 ax = layout.stepX, az = layout.stepZ;
    // Dividing by the squared step turns the offset into node units. With a step of 2 along x, a
    // point 3 units to the right gives 6 / 4 = 1.5, clamped to 0.5, which lands 1 unit from the
    // centre.
    float s2 = ax.SqrLength();
    Vec2 d = p.XY() - c.XY();
    float u = Clamp(d.Dot(ax) / s2, -0.5f, 0.5f), v = Clamp(d.Dot(az) / s2, -0.5f, 0.5f);
    Vec2 q = c.XY() + ax * u + az * v;
    return {q.x, q.y, c.z};
}
}  // namespace

PathfindingSystem::PathfindingSystem() : previous_(gActive) {
    gActive = this;
}

PathfindingSystem::~PathfindingSystem() {
    if (gActive == this) {
        gActive = previous_;
        return;
    }
    // Not the newest: unlink from the chain.
    for (PathfindingSystem* s = gActive; s; s = s->previous_) {
        // Bridging over this system keeps newer ones from later restoring a destroyed one as
        // active.
        if (s->previous_ == this) {
            s->previous_ = previous_;
            break;
        }
    }
}

PathfindingSystem* PathfindingSystem::Active() {
    return gActive;
}

GridGraph& PathfindingSystem::AddGridGraph() {
    if (GraphCount() >= MAX_GRAPHS) {
        throw std::length_error("PathfindingSystem::AddGridGraph: at most " +
                                std::to_string(MAX_GRAPHS) + " graphs");
    }
    // Graphs are held by pointer, so references handed out earlier stay valid when the list grows.
    graphs_.push_back(std::make_unique<GridGraph>());
    return *graphs_.back();
}

GridGraph& PathfindingSystem::Graph(int index) {
    if (index < 0 || index >= GraphCount())
        throw std::out_of_range("PathfindingSystem::Graph: no graph " + std::to_string(index));
    return *graphs_[index];
}

const GridGraph& PathfindingSystem::Graph(int index) const {
    return const_cast<PathfindingSystem*>(this)->Graph(index);
}

void PathfindingSystem::Scan() {
    for (auto& graph : graphs_)
        graph->Scan(tester_);
}

void PathfindingSystem::UpdateGraphs(const Bounds2& bounds, bool walkable, bool redoPhysicsCheck) {
    GraphUpdate update;
    update.bounds = bounds;
    update.updatePhysics = redoPhysicsCheck;
    update.modifyWalkability = true;
    update.setWalkability = walkable;
    UpdateGraphs(update);
}

void PathfindingSystem::UpdateGraphs(const GraphUpdate& update) {
    for (auto& graph : graphs_)
        graph->Update(update, tester_);
}

PathfindingSystem::NearestNode PathfindingSystem::GetNearest(Vec3 point,
                                                             std::uint32_t graphMask) const {
    NearestNode best;
    for (int i = 0; i < GraphCount(); ++i) {
        if (!(graphMask & (1u << i)))
            continue;
        GridGraph::Nearest n = graphs_[i]->GetNearest(point, true);
        if (!n.Valid())
            continue;
        // The comparison is strict, so of two graphs equally near the one with the lower index
        // wins.
        if (!best.Valid() || n.distance < best.node.distance) {
            best.graphIndex = i;
            best.node = n;
        }
    }
    return best;
}

bool PathfindingSystem::FindPath(Vec3 start, Vec3 end, std::uint32_t graphMask, Path& path) {
    path.Clear();
    NearestNode from = GetNearest(start, graphMask);
    if (!from.Valid()) {
        path.status = Path::Status::NoStartNode;
        return false;
    }
    NearestNode to = GetNearest(end, graphMask);
    if (!to.Valid()) {
        path.status = Path::Status::NoEndNode;
        return false;
    }
    // Graphs are not linked to each other, so ends on different ones fail without a search.
    if (from.graphIndex != to.graphIndex) {
        path.status = Path::Status::Unreachable;
        return false;
    }
    GridGraph& graph = *graphs_[from.graphIndex];
    graph.FindPath(from.node.index, to.node.index, path);
    path.graphIndex = from.graphIndex;
    if (!path.Found())
        return false;

    // The end points move onto their cells; only the first and last segments change.
    const GridLayout2D& layout = graph.Layout();
    std::vector<Vec3>& points = path.vectorPath;
    Vec3 first = OntoCell(start, points.front(), layout);
    Vec3 last = OntoCell(end, points.back(), layout);
    // Start and end share a node: a second point is added so that the path still runs from one
    // position to the other inside the cell.
    if (points.size() == 1) {
        points.front() = first;
        points.push_back(last);
        path.length = Distance(first, last);
        return true;
    }
    const std::size_t n = points.size();
    // Only the outer segments are measured again; the length between them is kept. path.cost stays
    // that of the node chain.
    float length =
        path.length - Distance(points[0], points[1]) - Distance(points[n - 2], points[n - 1]);
    points.front() = first;
    points.back() = last;
    length += Distance(points[0], points[1]) + Distance(points[n - 2], points[n - 1]);
    if (n == 2)  // one segment was subtracted twice and added twice
        length = Distance(points[0], points[1]);
    path.length = length;
    return true;
}

}  // namespace hf
