// A rectangular grid of walkable and blocked nodes over one part of the world, searched with A*.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/pathfinding/GridCollision.h"
#include "engine/pathfinding/GridHierarchy.h"
#include "engine/pathfinding/Path.h"

namespace hf {

// Which moves leave a node.
enum class GridNeighbours : std::uint8_t {
    Four,   // straight moves only
    Eight,  // straight and diagonal moves
};

// How a grid tests its nodes for obstacles when scanned.
struct GridCollisionSettings {
    // Off: every node is walkable after a scan (until updated).
    bool collisionCheck = true;
    // Diameter of the test circle in node sizes (0.3 with a 0.4 node size is 0.12 units).
    float diameter = 1.0f;
    // Layers whose solid colliders block a node.
    std::uint32_t mask = 0xFFFFFFFFu;
    // Test in the 2D physics world (the only kind this engine has); kept for the settings.
    bool use2D = true;
    // Height testing is not supported by 2D grids; must stay off.
    bool heightCheck = false;
};

// Change of the nodes inside a box: optionally redo the obstacle test, then optionally force
// every node of the box to one walkability.
struct GraphUpdate {
    // World box; only its x and y extent matter. Nodes whose centres lie inside (edges
    // included) are updated; a box thinner than one node spacing takes the row or column of
    // nodes nearest to its centre, so a thin door still covers its doorway.
    Bounds2 bounds;
    // Redo the obstacle test for those nodes (their walkability becomes its result).
    bool updatePhysics = true;
    // Afterwards set those nodes' walkability to setWalkability.
    bool modifyWalkability = false;
    bool setWalkability = true;
};

// A grid graph. The public settings are read by Scan(); everything else describes the grid
// as last scanned, so changing a setting takes effect at the next scan.
class GridGraph {
public:
    // The rotation that lays the grid on the 2D world's x-y plane: node x runs along world x,
    // node z along world y.
    static constexpr Vec3 ROTATION_2D{-90.0f, 270.0f, 90.0f};

    std::string name;
    // World position of the grid's centre.
    Vec3 center;
    // Euler angles in degrees (applied about z, then x, then y) turning the grid's x-z plane
    // into the world; ROTATION_2D for 2D worlds.
    Vec3 rotation = ROTATION_2D;
    // Diagonal moves that pass a blocked straight neighbour are allowed when true; when false
    // a diagonal needs both straight neighbours it passes to be walkable.
    bool cutCorners = false;
    GridNeighbours neighbours = GridNeighbours::Eight;
    // Search with jump points (same paths' cost as plain A*, far fewer open-list operations)
    // where the moves allow it: eight neighbours without corner cutting. Plain A* otherwise.
    bool useJumpPoints = true;
    // With jump points on, answer from a contraction hierarchy once one is built (built a
    // slice per search; see GridHierarchy.h): the same ways' costs in a time that hardly
    // grows with their length.
    bool useHierarchy = true;
    // Grids with fewer nodes search with jump points alone: they answer in a few tens of
    // microseconds there, and building a hierarchy would cost more than it saves.
    int hierarchyMinNodes = 128 * 128;
    GridCollisionSettings collision;

    // Sets the size in nodes and the node spacing in world units used by the next scan.
    // Throws std::invalid_argument for sizes below 1, over 4096 per side or a spacing <= 0.
    void SetDimensions(int width, int depth, float nodeSize);
    int width() const { return width_; }
    int depth() const { return depth_; }
    float nodeSize() const { return nodeSize_; }

    // Lays out the nodes from the settings and tests each against the obstacles through
    // tester (may be null: every node is then walkable). Allocates the search storage.
    void Scan(IGridCollisionTester* tester);
    // True once scanned.
    bool IsScanned() const { return !walkable_.empty(); }

    // Size of the grid as scanned.
    int Width() const { return gridWidth_; }
    int Depth() const { return gridDepth_; }
    int NodeCount() const { return gridWidth_ * gridDepth_; }
    // Where the nodes lie, as scanned (what the tester was given).
    const GridLayout2D& Layout() const { return layout_; }

    // True when (x, z) is inside the grid.
    bool Contains(int x, int z) const {
        return x >= 0 && z >= 0 && x < gridWidth_ && z < gridDepth_;
    }
    // Walkability of node (x, z); false outside the grid.
    bool IsWalkable(int x, int z) const { return Contains(x, z) && walkable_[Padded(x, z)] != 0; }
    // Sets one node's walkability directly (no obstacle test). Meant for building a grid:
    // the search's dead-end trees are rebuilt by the next search (Update keeps them instead).
    void SetWalkable(int x, int z, bool walkable);
    // World position of node (x, z) (z of the world = the grid centre's for 2D grids).
    Vec3 NodePosition(int x, int z) const;
    // World position of node index z * Width() + x.
    Vec3 NodePosition(int index) const {
        return NodePosition(index % gridWidth_, index / gridWidth_);
    }

    // The node nearest to a world point, measured in the grid's plane.
    struct Nearest {
        int x = -1, z = -1;
        // z * Width() + x, or -1 when there is none.
        int index = -1;
        // Distance in world units from the point to the node's centre.
        float distance = 0.0f;
        bool Valid() const { return index >= 0; }
    };
    // Nearest walkable node (or nearest node when walkableOnly is false); none when the
    // grid is not scanned or has no walkable node.
    Nearest GetNearest(Vec3 point, bool walkableOnly = true) const;

    // Applies an update to the nodes inside its box (see GraphUpdate); returns how many nodes
    // lay inside. tester is used when the update redoes the obstacle test (null: free). The
    // search's dead-end trees are brought up to date around the box.
    int Update(const GraphUpdate& update, IGridCollisionTester* tester);

    // Searches the cheapest way from node start to node goal (indices z * Width() + x) and
    // writes it into path (status, nodes, vectorPath through the node centres, cost).
    // Both nodes must be walkable. Allocation-free once the path's storage has grown (the
    // first search after a scan or SetWalkable prepares the dead-end trees, see below).
    bool FindPath(int start, int goal, Path& path);

    // True when both nodes are walkable and connected.
    bool AreConnected(int a, int b);

    // True when searches are answered by the contraction hierarchy (built and up to date).
    bool HierarchyReady() const { return !hierarchyStale_ && hierarchy_.Ready(); }
    // Sizes of the hierarchy, for profiling: nodes, core nodes, edges and stored moves.
    const GridHierarchy& Hierarchy() const { return hierarchy_; }

    // Nodes expanded by all searches since the scan (profiling).
    std::uint64_t TotalNodesExpanded() const { return totalExpanded_; }

private:
    // Distances to the landmarks (see below) are kept with each node's search state, so that
    // the search reads one cache line per node it reaches (64 bytes: 23 landmarks).
    static constexpr int LANDMARKS = 23;
    struct alignas(64) SearchNode {
        float g;
        std::uint32_t stamp;     // == openStamp_: g is valid (open); == openStamp_ + 1: closed
        std::int32_t parent;     // padded index of the node it was reached from
        std::int32_t heapIndex;  // position in heap_ while open
        std::int8_t dirX, dirZ;  // step direction of the move that reached it (-1, 0, 1)
        // Distance to landmark k in LANDMARK_UNIT steps: LANDMARK_FAR and more far away,
        // LANDMARK_NONE not reachable.
        std::uint16_t landmark[LANDMARKS];
    };
    // Opens a node reached with cost g from parent by a step (dirX, dirZ); its landmark
    // distances stay.
    static void Reach(SearchNode& node, float g, std::uint32_t stamp, std::int32_t parent,
                      std::int8_t dirX, std::int8_t dirZ) {
        node.g = g;
        node.stamp = stamp;
        node.parent = parent;
        node.heapIndex = 0;
        node.dirX = dirX;
        node.dirZ = dirZ;
    }
    struct HeapItem {
        // f's bits above the complement of g's: ordering by key is lower f first and, on
        // equal f, higher g first (both are >= 0, whose float bits order like integers).
        std::uint64_t key;
        std::int32_t node;
        std::uint16_t x, z;  // padded coordinates of node (no division on the way out)
    };

    int Padded(int x, int z) const { return (z + 1) * stride_ + (x + 1); }
    int Unpadded(int p) const { return (p / stride_ - 1) * gridWidth_ + (p % stride_ - 1); }
    void WorldToGrid(Vec3 point, float& u, float& v) const;
    void EnsureLabels();
    struct SearchStats {
        bool found = false;
        int expanded = 0;
        int scanned = 0;
    };
    // Both run on the padded indices, with openStamp_ already advanced; they leave g and
    // parent set on the nodes of the way (GridSearch.cpp).
    SearchStats SearchAStar(int start, int goal);
    // Runs between core nodes over the core (see the dead-end trees below).
    SearchStats SearchJumpPoints(int start, int goal);
    // FindPath's two kinds: plain A* over every node, and the jump-point search with the
    // dead-end trees. Both get padded start and goal nodes, both walkable.
    bool FindPathAStar(int s, int t, Path& path);
    bool FindPathJumpPoints(int s, int t, Path& path);
    bool FindPathHierarchy(int s, int t, Path& path);
    // The hierarchy's ways take their moves in any order among equally cheap ones, so they
    // zigzag over open ground. Each stretch that mixes one diagonal with a straight move along
    // it is walked as all its diagonals, then all its straight moves (or the other way round
    // where walls forbid that; unchanged where both are), as jump points would: the same
    // cost with one turn. `way` holds padded indices.
    void StraightenWay(std::vector<int>& way) const;
    // Appends the padded nodes of the searched way (parents from t back to s) to path.nodes,
    // in order from s.
    void AppendSearchedWay(int s, int t, Path& path);
    // Turns path.nodes from padded indices into node indices and fills vectorPath, cost and
    // length; the path is found.
    void FinishPath(Path& path);
    // Binary heap of the open nodes, each at most once; positions kept in search_.
    void HeapSiftUp(std::size_t i, HeapItem item);
    HeapItem HeapPop();

    int width_ = 1, depth_ = 1;
    float nodeSize_ = 1.0f;

    // As scanned:
    int gridWidth_ = 0, gridDepth_ = 0;
    float gridNodeSize_ = 1.0f;
    int stride_ = 0;           // gridWidth_ + 2: the node arrays carry a blocked border
    bool axisAligned_ = true;  // node x and z run along world x and y (either sign)
    GridLayout2D layout_;
    Vec3 origin3_, stepX3_, stepZ3_;  // node (0, 0) and the per-node steps in 3D
    float radius_ = 0.0f;             // obstacle test radius, world units
    std::uint32_t mask_ = 0;
    bool collisionCheck_ = true;

    // Sets one padded cell and its bits in rowBits_ and colBits_.
    void SetCell(int p, std::uint8_t value);

    std::vector<std::uint8_t> walkable_;  // padded; the border is always 0
    // The same walkability as bits: row z (padded) holds bit x for padded x, rowWords_ words
    // per row; column x holds bit z, colWords_ words per column. Bits past the border are 0.
    std::vector<std::uint64_t> rowBits_, colBits_;
    int rowWords_ = 0, colWords_ = 0;
    std::vector<std::uint32_t> labels_;  // padded; connected-area id, 0 for blocked nodes
    bool labelsDirty_ = true;
    std::vector<std::int32_t> floodStack_;
    std::vector<std::uint8_t> blocked_;  // scratch for obstacle tests, unpadded

    // Dead-end trees (GridTrees.cpp). The walkable nodes outside the 2-core of the move graph
    // (eight neighbours, no corner cutting) form trees: each hangs from one core node, or
    // stands alone where an area has no loop at all. Between two nodes of one tree the only
    // way is the tree's, and any way out of a tree passes the node it hangs from. So a search
    // climbs from its ends to their core nodes and runs between those over the core only,
    // with the dead ends as walls (a diagonal between two core nodes never passes a dead end:
    // a node next to both of them has two core neighbours). In a maze without loops no
    // search runs at all.
    void EnsureTrees();
    // Recomputes the moves, the core and the trees of the whole grid.
    void RebuildTrees();
    // The moves allowed from padded node p by the walkability: bit d for direction d.
    std::uint8_t MovesAt(int p) const;
    // Sets one padded node's core flag and its bits in coreRowBits_ and coreColBits_.
    void SetCore(int p, bool core);
    bool AtTreeTop(int p) const { return core_[p] != 0 || treeParent_[p] < 0; }
    // Keeps the core and the trees right when the move between u and v (padded) appears or
    // disappears; moves_ already shows the change. Removals queue core nodes to peel.
    void AddMove(int u, int v);
    void RemoveMove(int u, int v);
    // Peels the queued core nodes that have fewer than two core neighbours left, and the
    // nodes this leaves with fewer than two.
    void PeelQueued();
    // Turns the nodes of chains (tree nodes or core nodes) into core nodes.
    void MakeCore(const std::vector<std::int32_t>& a, std::size_t aCount,
                  const std::vector<std::int32_t>& b, std::size_t bCount);
    // Reverses the parent links from p to its tree's root, making p the root.
    void Reroot(int p);
    std::uint32_t NextMark();
    // Brings the trees up to date after the walkability of the nodes in [x0, x1] x [z0, z1]
    // (unpadded) changed; oldWalkable holds their walkability before, row by row.
    void UpdateTrees(int x0, int z0, int x1, int z1, const std::vector<std::uint8_t>& oldWalkable);

    // Landmarks (GridLandmarks.cpp): the shortest distances from LANDMARKS nodes, spread far
    // apart, to every node. For any node x and goal t, |d(L, t) - d(L, x)| <= d(x, t) by the
    // triangle rule, which bounds the search much better than the straight distance where
    // walls make detours. The distances are measured over measuredWalkable_: the nodes
    // walkable when the measuring started and every node made walkable since. Closing nodes
    // only lengthens ways, so the bounds stay true while doors close and open again; a node
    // outside that set becoming walkable starts a new measurement. Measuring runs a little at
    // each search (a bucket queue over the integer distances); until it is complete the
    // search uses the straight distance alone.
    static constexpr std::uint16_t LANDMARK_NONE = 0xFFFF;
    static constexpr std::uint16_t LANDMARK_FAR = 0xFFFE;
    // A straight step is 17 units, a diagonal 24 (just under 17 * sqrt(2), so that every
    // measured distance is at most the true one).
    static constexpr std::uint32_t LANDMARK_UNIT = 17, LANDMARK_DIAGONAL = 24;
    static constexpr int LANDMARK_BUCKETS = 25;  // > the largest step
    // Starts measuring afresh over measuredWalkable_.
    void StartLandmarks();
    // Continues measuring for up to budget settled nodes.
    void AdvanceLandmarks(int budget);
    // Chooses landmark k: the first measured node, then the one farthest from those before.
    bool ChooseLandmark(int k);
    void BucketLink(int p, std::uint32_t distance);
    void BucketUnlink(int p, std::uint32_t distance);
    // Nodes settled by the measuring at each search while it runs.
    static constexpr int LANDMARK_BUDGET = 4096;
    std::vector<std::uint8_t> measuredWalkable_;  // padded
    bool landmarksReady_ = false;
    bool restartLandmarks_ = false;  // measure again at the next search
    int measuring_ = -1;             // the landmark being measured; -1 when no measuring runs
    std::uint32_t bucketDistance_ = 0;
    std::int64_t bucketCount_ = 0;
    std::int32_t buckets_[LANDMARK_BUCKETS] = {};
    std::vector<std::int32_t> bucketNext_, bucketPrev_;  // padded; links of the bucket lists
    std::vector<std::uint16_t> nearestLandmark_;         // padded; least distance to those measured

    bool treesDirty_ = true;
    std::vector<std::uint8_t> moves_;         // padded; bit d: the move in direction d
    std::vector<std::uint8_t> core_;          // padded; 1 for core nodes
    std::vector<std::uint8_t> coreDegree_;    // padded; core neighbours of a core node
    std::vector<std::int32_t> treeParent_;    // padded; a tree node's next node towards its top
    std::vector<std::uint64_t> coreRowBits_;  // the core as bits, laid out as rowBits_
    std::vector<std::uint64_t> coreColBits_;  // and as colBits_
    std::vector<std::uint32_t> marks_;        // padded; stamps of the climbs
    std::uint32_t mark_ = 0;
    std::vector<std::int32_t> peelQueue_, climbA_, climbB_, madeCore_;
    std::vector<std::uint8_t> updateMoves_, updateOld_;  // scratch of UpdateTrees

    // The contraction hierarchy (GridHierarchy.h). The nodes of door-sized update boxes are
    // dynamic: they stay in its core, so doors close and open without rebuilding it. A node
    // made dynamic, a larger update that changes nodes, or a SetWalkable that does makes it
    // stale: the next search starts building it again.
    static constexpr int MAX_HIERARCHY_NODES = 512 * 512;
    // Update boxes of up to this many nodes are doors. Past MAX_DYNAMIC_NODES dynamic nodes
    // the hierarchy is built afresh with none.
    static constexpr int MAX_DOOR_NODES = 256;
    static constexpr int MAX_DYNAMIC_NODES = 4096;
    // Work (about one node visit each) each search spends building the hierarchy: about a
    // millisecond. A 200 x 200 grid with 30 % random obstacles takes some 200 searches.
    static constexpr long HIERARCHY_BUDGET = 25000;
    GridHierarchy hierarchy_;
    std::vector<std::uint8_t> dynamic_;  // padded
    int dynamicCount_ = 0;
    bool hierarchyStale_ = true;

    std::vector<SearchNode> search_;  // padded
    std::vector<HeapItem> heap_;
    std::uint32_t openStamp_ = 0;
    std::uint64_t totalExpanded_ = 0;
};

}  // namespace hf
