// The result of one path query.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace hf {

// A path from a start point to an end point over one grid graph. Reused between queries:
// Clear() keeps the storage, so a warmed-up query allocates nothing.
struct Path {
    enum class Status : std::uint8_t {
        None,         // no query ran yet
        Found,        // vectorPath holds the way
        NoStartNode,  // no walkable node near the start in the masked graphs
        NoEndNode,    // no walkable node near the end in the masked graphs
        Unreachable,  // the nearest nodes are not connected (or lie on different graphs)
    };

    Status status = Status::None;
    // Index of the graph searched; -1 when none was.
    int graphIndex = -1;
    // World points from the start to the end: the start and end points moved onto their
    // nodes' cells, with the centres of the nodes in between. Empty unless found.
    std::vector<Vec3> vectorPath;
    // Grid node indices (z * width + x) from the start node to the end node.
    std::vector<int> nodes;
    // Cost of the node chain in world units (node size per straight step, node size × √2
    // per diagonal step): what the search minimises.
    float cost = 0.0f;
    // Length of vectorPath in world units.
    float length = 0.0f;
    // Nodes taken from the open list during the search (for profiling).
    int nodesExpanded = 0;
    // Nodes whose walkability the search looked at while moving (equals nodesExpanded for
    // plain A*, which looks at neighbours only from expanded nodes; for profiling).
    int nodesScanned = 0;

    // True when a way was found.
    bool Found() const { return status == Status::Found; }
    // Forgets the result, keeping the storage.
    void Clear() {
        status = Status::None;
        graphIndex = -1;
        vectorPath.clear();
        nodes.clear();
        cost = length = 0.0f;
        nodesExpanded = nodesScanned = 0;
    }
};

}  // namespace hf
