// A contraction hierarchy over the moves of a grid graph (eight neighbours, no corner cutting):
// exact cheapest ways in a time that hardly depends on their length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hf {

// Nodes are contracted one by one, cheapest first: a contracted node's neighbours get a
// shortcut between them wherever the way through it was the only cheapest one, so a search
// only ever climbs to nodes contracted later and meets itself near the top (a search from
// each end). Nodes whose walkability may change (the ones doors have changed) stay
// uncontracted at the top with their straight neighbours, in the core: no shortcut passes
// through a core node and no shortcut was left out because of a way through one, so closing
// and opening them needs no rebuilding; the search reads their walkability as it goes.
// Built a slice at a time (Advance), so that no one search pays for all of it.
class GridHierarchy {
public:
    // Step costs in integer units: 19601 / 13860 is within 2e-9 of the square root of two.
    static constexpr std::uint32_t STRAIGHT = 13860, DIAGONAL = 19601;

    // Forgets the hierarchy and starts building one for the grid `walkable` (padded: `stride`
    // bytes per row, `rows` rows, a blocked border around). Nodes with dynamic[p] != 0 may
    // change walkability later and count as walkable for the building.
    void Start(const std::uint8_t* walkable, const std::uint8_t* dynamic, int stride, int rows);
    // Goes on building for about `budget` units of work (one unit is about one node visit);
    // true once the hierarchy is ready.
    bool Advance(long budget);
    bool Ready() const { return phase_ == Phase::Ready; }
    // True when Start ran and the hierarchy is not ready yet.
    bool Building() const { return phase_ != Phase::Idle && phase_ != Phase::Ready; }
    // Forgets everything (Start builds again).
    void Reset();

    // Cheapest way from padded node s to padded node t, both walkable, over the walkability
    // in `walkable` (the grid's as it is now: only core nodes may differ from the building's).
    // Appends the padded nodes of the way from s to t to `way`; false when there is none.
    // `settled` receives the nodes the search took from its queues. Allocation-free once ready.
    bool Search(int s, int t, const std::uint8_t* walkable, std::vector<int>& way, int& settled);

    // Sizes, for profiling.
    int NodeCount() const { return static_cast<int>(paddedOf_.size()); }
    int CoreCount() const { return coreCount_; }
    std::size_t EdgeCount() const { return upEdges_.size(); }
    std::size_t MoveCount() const { return moves_.size(); }
    long WorkDone() const { return workDone_; }

private:
    enum class Phase : std::uint8_t { Idle, Priorities, Contracting, Ready };

    struct BuildEdge {
        std::int32_t to;
        std::uint32_t weight;
        std::int32_t middle;  // the node a shortcut bypasses; -1 for a move of the grid
        bool conditional;     // a diagonal passing a dynamic node: may be closed later
    };
    // An edge of the finished hierarchy, from a node to one ranked above it (or, between core
    // nodes, to any other core node), with the grid moves it stands for.
    struct UpEdge {
        std::int32_t to;
        std::uint32_t weight;
        // Padded index of one side of a conditional diagonal (the other side is the sum of the
        // ends' padded indices less this one), else -1.
        std::int32_t side;
        // moves_[firstMove, firstMove + moveCount): the moves from the node that holds the edge
        // to `to`, as direction codes.
        std::int32_t firstMove;
        std::int32_t moveCount;
    };

    void AddBuildEdge(int a, int b, std::uint32_t weight, int middle, bool conditional);
    // A shortcut between a and b through middle, unless an unconditional edge between them is
    // as light (a heavier one takes its weight and middle).
    void AddShortcut(int a, int b, std::uint32_t weight, int middle);
    // Shortcuts needed around v; with `add` they are added. Counts work.
    int Shortcuts(int v, int settleLimit, bool add);
    // Cheapest ways from `source` over the remaining nodes other than `avoid`, through
    // unconditional edges and no dynamic node, up to `limit` cost or `settleLimit` nodes, or
    // until the `targets` nodes marked in witnessTarget_ with this round are settled. The
    // caller starts the round.
    void WitnessSearch(int source, int avoid, std::uint32_t limit, int settleLimit, int targets);
    int Priority(int v);
    void Contract(int v);
    void Finish();
    // The unconditional edge from `low` to `high` of the finished hierarchy with the least
    // weight (there is one whenever a shortcut bypasses low between high and another node).
    const UpEdge* LightestEdge(int low, int high) const;

    Phase phase_ = Phase::Idle;
    int stride_ = 0;
    long workDone_ = 0;

    // Node ids: the walkable (or dynamic) nodes in padded order while building; ranks (the
    // contraction order, core last) once finished.
    std::vector<std::int32_t> idOf_;         // padded -> id, -1 for none
    std::vector<std::int32_t> paddedOf_;     // id -> padded
    std::vector<std::uint8_t> core_;         // by id
    std::vector<std::uint8_t> dynamicNode_;  // by id: walkability read at search time
    int coreCount_ = 0;

    // Building. Every node's edges to the nodes still in the graph, all in one pool: a list
    // that outgrows its room moves to the pool's end with twice the room.
    struct EdgeLists {
        struct Slot {
            std::int32_t first, size, capacity;
        };
        std::vector<BuildEdge> pool;
        std::vector<Slot> slots;
        void Reset(std::size_t nodes, int room);
        std::span<BuildEdge> operator[](int v) {
            return {pool.data() + slots[v].first, static_cast<std::size_t>(slots[v].size)};
        }
        void Push(int v, const BuildEdge& e);
        void Resize(int v, std::size_t size) { slots[v].size = static_cast<std::int32_t>(size); }
    };
    EdgeLists adjacency_;
    std::vector<std::uint8_t> contracted_;
    std::vector<std::int32_t> contractedNeighbours_;
    std::vector<std::int32_t> priority_;  // the priority of a node's live queue entry
    std::vector<std::uint8_t> changed_;   // a neighbour went since the priority was taken
    std::vector<std::pair<std::int32_t, std::int32_t>> queue_;  // (priority, id), min-heap
    int nextPriority_ = 0;                                      // Priorities phase: next id
    std::vector<std::int32_t> order_;
    // A contracted node's edges upwards (to the nodes left when it went), by building id.
    std::vector<BuildEdge> upPool_;
    std::vector<std::int32_t> upFirst_, upCount_;
    // Witness searches.
    std::vector<std::uint32_t> witnessDist_;
    std::vector<std::uint32_t> witnessStamp_;
    std::vector<std::uint32_t> witnessTarget_;
    std::uint32_t witnessRound_ = 0;
    std::vector<std::pair<std::uint32_t, std::int32_t>> witnessHeap_;
    std::vector<BuildEdge> around_;

    // Finished: edges by node in one array.
    std::vector<std::int32_t> firstUp_;  // by id, NodeCount() + 1 entries
    std::vector<UpEdge> upEdges_;
    // Every edge's moves, a direction code (index into the step offsets) each: shortcuts are
    // unpacked once, here, so a search only copies them out.
    std::vector<std::uint8_t> moves_;
    int step_[8] = {};  // padded offset of each direction code

    // Search state, by id and direction (0 from s, 1 from t).
    struct Reached {
        std::uint32_t dist;
        std::uint32_t stamp;
        std::int32_t parent;      // the node it was reached from, or -1
        std::int32_t parentEdge;  // index into upEdges_ of the edge that reached it
        std::int32_t heapIndex;
    };
    struct HeapItem {
        std::uint32_t key;
        std::int32_t node;
    };
    std::vector<Reached> reached_[2];
    std::vector<HeapItem> heap_[2];
    std::uint32_t round_ = 0;
    void HeapPush(int dir, int node, std::uint32_t key);
    // Moves node, at heap position i, up to its place for the lower key.
    void HeapDecrease(int dir, int node, std::uint32_t key, std::size_t i);
    HeapItem HeapPop(int dir);
    std::vector<std::int32_t> chain_;
    // Appends the nodes after the start of edge e, walked from its holder to its `to`
    // (forward) or back, to way; `at` is the padded node the walk starts from.
    void AppendMoves(const UpEdge& e, bool forward, int at, std::vector<int>& way) const;
};

}  // namespace hf
