/*
 * Builds a contraction hierarchy over the open nodes of a padded grid and answers cheapest-way
 * searches from it. Start() lays out the graph; repeated Advance() calls rate the nodes outside
 * the core and contract them one by one, adding shortcuts that keep the costs between those left.
 * Finish() then renumbers the nodes by rank and writes out every edge's grid moves. Search() works
 * only after that, running from both ends up the ranks and testing doors against the walkability
 * it is given.
 */
#include "engine/pathfinding/GridHierarchy.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "engine/pathfinding/IndexedHeap.h"

namespace hf {

namespace {

constexpr std::uint32_t UNREACHED = std::numeric_limits<std::uint32_t>::max();
// Settled nodes allowed to a witness search when a node's priority is estimated, and when it
// is contracted. A search cut short adds a shortcut that may not be needed, never a wrong one.
constexpr int ESTIMATE_SETTLE_LIMIT = 20;
constexpr int CONTRACT_SETTLE_LIMIT = 100;

}  // namespace

// Returns to Idle and empties the building state. moves_, reached_, heap_ and chain_ are left as
// they are, since Finish() sets them up again before the phase becomes Ready.
void GridHierarchy::Reset() {
    phase_ = Phase::Idle;
    workDone_ = 0;
    idOf_.clear();
    paddedOf_.clear();
    core_.clear();
    dynamicNode_.clear();
    coreCount_ = 0;
    adjacency_.pool.clear();
    adjacency_.slots.clear();
    contracted_.clear();
    contractedNeighbours_.clear();
    priority_.clear();
    changed_.clear();
    queue_.clear();
    nextPriority_ = 0;
    order_.clear();
    upPool_.clear();
    upFirst_.clear();
    upCount_.clear();
    witnessDist_.clear();
    witnessStamp_.clear();
    witnessTarget_.clear();
    witnessHeap_.clear();
    firstUp_.clear();
    upEdges_.clear();
}

// Both arrays are padded, stride * rows long, and must be 0 along the border: neighbours are
// looked up by plain offsets with no bounds test, so an open border node would read outside idOf_.
void GridHierarchy::Start(const std::uint8_t* walkable, const std::uint8_t* dynamic, int stride,
                          int rows) {
    Reset();
    stride_ = stride;
    const int padded = stride * rows;
    // A dynamic node joins the graph even while it is blocked, so that opening it needs no new
    // build; Search() looks up its present walkability.
    auto open = [&](int p) { return walkable[p] != 0 || dynamic[p] != 0; };
    idOf_.assign(static_cast<std::size_t>(padded), -1);
    for (int p = 0; p < padded; ++p) {
        if (open(p)) {
            idOf_[p] = static_cast<std::int32_t>(paddedOf_.size());
            paddedOf_.push_back(p);
        }
    }
    const std::size_t n = paddedOf_.size();
    core_.assign(n, 0);
    dynamicNode_.assign(n, 0);
    const int straight[4] = {1, -1, stride, -stride};
    for (std::size_t id = 0; id < n; ++id) {
        const int p = paddedOf_[id];
        if (!dynamic[p])
            continue;
        dynamicNode_[id] = 1;
        core_[id] = 1;
        // A diagonal past a dynamic node joins two of that node's straight neighbours. With those
        // in the core, which is never contracted, conditional edges join core nodes only and no
        // shortcut is built over one.
        for (int off : straight)
            if (idOf_[p + off] >= 0)
                core_[idOf_[p + off]] = 1;
    }
    coreCount_ = static_cast<int>(std::count(core_.begin(), core_.end(), 1));

    adjacency_.Reset(n, 8);
    // Each move once, from the node it leaves towards +x, +z and the two diagonals up in z.
    const int dxs[4] = {1, 0, 1, -1}, dzs[4] = {0, 1, 1, 1};
    for (std::size_t id = 0; id < n; ++id) {
        const int p = paddedOf_[id];
        for (int d = 0; d < 4; ++d) {
            const int q = p + dxs[d] + dzs[d] * stride;
            if (idOf_[q] < 0)
                continue;
            bool conditional = false;
            std::uint32_t weight = STRAIGHT;
            if (dxs[d] != 0 && dzs[d] != 0) {
                const int sideX = p + dxs[d], sideZ = p + dzs[d] * stride;
                if (!open(sideX) || !open(sideZ))
                    continue;
                conditional = dynamic[sideX] != 0 || dynamic[sideZ] != 0;
                weight = DIAGONAL;
            }
            AddBuildEdge(static_cast<int>(id), idOf_[q], weight, -1, conditional);
        }
    }
    contracted_.assign(n, 0);
    contractedNeighbours_.assign(n, 0);
    priority_.assign(n, 0);
    changed_.assign(n, 0);
    witnessDist_.assign(n, 0);
    witnessStamp_.assign(n, 0);
    witnessTarget_.assign(n, 0);
    witnessRound_ = 0;
    upPool_.reserve(n * 4);
    upFirst_.assign(n, 0);
    upCount_.assign(n, 0);
    order_.reserve(n);
    workDone_ += static_cast<long>(n);
    phase_ = Phase::Priorities;
}

// Stores the edge in both nodes' lists, which must stay mirror images of each other. middle is the
// contracted node a shortcut bypasses, or -1 for a single grid move.
void GridHierarchy::AddBuildEdge(int a, int b, std::uint32_t weight, int middle, bool conditional) {
    adjacency_.Push(a, {b, weight, middle, conditional});
    adjacency_.Push(b, {a, weight, middle, conditional});
}

void GridHierarchy::EdgeLists::Reset(std::size_t nodes, int room) {
    pool.assign(nodes * static_cast<std::size_t>(room), BuildEdge{});
    slots.resize(nodes);
    for (std::size_t v = 0; v < nodes; ++v)
        slots[v] = {static_cast<std::int32_t>(v) * room, 0, room};
}

void GridHierarchy::EdgeLists::Push(int v, const BuildEdge& e) {
    Slot& slot = slots[v];
    // A full run moves to the pool's end with twice the room, and its old places stay unused. The
    // resize may move the whole pool, so spans into the lists do not survive a Push().
    if (slot.size == slot.capacity) {
        const auto first = static_cast<std::int32_t>(pool.size());
        pool.resize(pool.size() + static_cast<std::size_t>(slot.capacity) * 2);
        std::copy_n(pool.begin() + slot.first, slot.size, pool.begin() + first);
        slot.first = first;
        slot.capacity *= 2;
    }
    pool[static_cast<std::size_t>(slot.first) + static_cast<std::size_t>(slot.size)] = e;
    ++slot.size;
}

// Adds a shortcut, or lowers the unconditional edge the two nodes already have, so that a pair
// keeps at most one. A conditional edge stays beside it, since it may be shut while the shortcut
// is open.
void GridHierarchy::AddShortcut(int a, int b, std::uint32_t weight, int middle) {
    for (BuildEdge& e : adjacency_[a]) {
        if (e.to != b || e.conditional)
            continue;
        if (e.weight <= weight)
            return;
        e.weight = weight;
        e.middle = middle;
        for (BuildEdge& back : adjacency_[b]) {
            if (back.to == a && !back.conditional) {
                back.weight = weight;
                back.middle = middle;
                break;
            }
        }
        return;
    }
    AddBuildEdge(a, b, weight, middle, false);
}

// Dijkstra's search from source that stays off avoid. It leaves its results in witnessDist_,
// stamped with witnessRound_; the caller must first begin a new round and mark as many nodes in
// witnessTarget_ as targets says. Distances left open by an early stop are still lengths of real
// ways, so they count as witnesses too.
void GridHierarchy::WitnessSearch(int source, int avoid, std::uint32_t limit, int settleLimit,
                                  int targets) {
    const auto later = std::greater<>();
    witnessHeap_.clear();
    witnessDist_[source] = 0;
    witnessStamp_[source] = witnessRound_;
    witnessHeap_.emplace_back(0u, source);
    int settled = 0;
    while (!witnessHeap_.empty()) {
        std::pop_heap(witnessHeap_.begin(), witnessHeap_.end(), later);
        const auto [d, x] = witnessHeap_.back();
        witnessHeap_.pop_back();
        if (d > witnessDist_[x])
            continue;
        if (d > limit || ++settled > settleLimit)
            break;
        ++workDone_;
        // Done once every neighbour asked about is settled.
        if (witnessTarget_[x] == witnessRound_ && --targets == 0)
            break;
        // Ways through a dynamic node may close: they witness nothing.
        if (x != source && dynamicNode_[x])
            continue;
        // The source gets here even when it is dynamic, because the shortcut in question starts
        // there as well.
        for (const BuildEdge& e : adjacency_[x]) {
            if (e.to == avoid || e.conditional)
                continue;
            const std::uint32_t nd = d + e.weight;
            if (nd > limit)
                continue;
            if (witnessStamp_[e.to] != witnessRound_ || nd < witnessDist_[e.to]) {
                witnessStamp_[e.to] = witnessRound_;
                witnessDist_[e.to] = nd;
                witnessHeap_.emplace_back(nd, e.to);
                std::push_heap(witnessHeap_.begin(), witnessHeap_.end(), later);
            }
        }
        workDone_ += static_cast<long>(adjacency_[x].size() / 4);
    }
}

// Counts the shortcuts that removing v would need, and adds them when add is true. Each pair of
// neighbours is asked about once: one search per neighbour covers all those after it. around_
// keeps v's edges afterwards for Priority() and Contract().
int GridHierarchy::Shortcuts(int v, int settleLimit, bool add) {
    // The adjacency lists hold only nodes still in the graph (contracting removes the node
    // from its neighbours' lists), and a node outside the core has no conditional edges and
    // at most one edge to each neighbour.
    const std::span<BuildEdge> edges = adjacency_[v];
    // This must be a copy, because AddShortcut() may grow the pool and leave the span pointing at
    // freed storage.
    around_.assign(edges.begin(), edges.end());
    std::uint32_t heaviest = 0;
    for (const BuildEdge& e : around_)
        heaviest = std::max(heaviest, e.weight);
    int count = 0;
    for (std::size_t i = 0; i + 1 < around_.size(); ++i) {
        const BuildEdge& u = around_[i];
        // The ways to the neighbours after this one: their targets and the longest bound.
        if (++witnessRound_ == 0) {
            std::fill(witnessStamp_.begin(), witnessStamp_.end(), 0u);
            std::fill(witnessTarget_.begin(), witnessTarget_.end(), 0u);
            witnessRound_ = 1;
        }
        heaviest = 0;
        for (std::size_t j = i + 1; j < around_.size(); ++j) {
            heaviest = std::max(heaviest, around_[j].weight);
            witnessTarget_[around_[j].to] = witnessRound_;
        }
        // The limit is the longest way through v in this round: with an edge of 2 to u and later
        // edges of 2 and 3 it is 5.
        WitnessSearch(u.to, v, u.weight + heaviest, settleLimit,
                      static_cast<int>(around_.size() - i - 1));
        for (std::size_t j = i + 1; j < around_.size(); ++j) {
            const BuildEdge& w = around_[j];
            const std::uint32_t through = u.weight + w.weight;
            // A way of equal cost is enough, since the costs between the remaining nodes must
            // survive, not each way.
            if (witnessStamp_[w.to] == witnessRound_ && witnessDist_[w.to] <= through)
                continue;
            ++count;
            if (add)
                AddShortcut(u.to, w.to, through, v);
        }
    }
    return count;
}

// Nodes with lower values are contracted earlier. With 4 neighbours, 2 shortcuts needed and 3
// neighbours already contracted, the result is 2 * (2 - 4) + 3 = -1.
int GridHierarchy::Priority(int v) {
    const int shortcuts = Shortcuts(v, ESTIMATE_SETTLE_LIMIT, false);
    const int degree = static_cast<int>(around_.size());
    // Edge difference, and spread: nodes next to many contracted ones wait.
    return 2 * (shortcuts - degree) + contractedNeighbours_[v];
}

// Takes v out of the graph. Shortcuts() must run first, while v's edges are still listed; they are
// then saved in upPool_ and v is struck from its neighbours' lists, so later searches meet only
// remaining nodes.
void GridHierarchy::Contract(int v) {
    Shortcuts(v, CONTRACT_SETTLE_LIMIT, true);
    // around_ holds v's edges to the nodes still in the graph: its edges upwards.
    upFirst_[v] = static_cast<std::int32_t>(upPool_.size());
    upCount_[v] = static_cast<std::int32_t>(around_.size());
    upPool_.insert(upPool_.end(), around_.begin(), around_.end());
    contracted_[v] = 1;
    order_.push_back(v);
    for (const BuildEdge& e : around_) {
        ++contractedNeighbours_[e.to];
        changed_[e.to] = 1;
        const std::span<BuildEdge> list = adjacency_[e.to];
        const auto kept =
            std::remove_if(list.begin(), list.end(), [v](const BuildEdge& x) { return x.to == v; });
        adjacency_.Resize(e.to, static_cast<std::size_t>(kept - list.begin()));
        workDone_ += static_cast<long>(list.size() / 4);
    }
    adjacency_.Resize(v, 0);
}

// Continues the build where the last call stopped and returns true once it is ready. The budget is
// tested before each node, so the last one may overrun it, and Finish() runs whole in the call
// that empties the queue.
bool GridHierarchy::Advance(long budget) {
    const long stop = workDone_ + budget;
    const int n = NodeCount();
    const auto later = std::greater<>();
    if (phase_ == Phase::Priorities) {
        while (nextPriority_ < n && workDone_ < stop) {
            const int v = nextPriority_++;
            if (core_[v])
                continue;
            priority_[v] = Priority(v);
            queue_.emplace_back(priority_[v], v);
        }
        if (nextPriority_ < n)
            return false;
        std::make_heap(queue_.begin(), queue_.end(), later);
        phase_ = Phase::Contracting;
    }
    if (phase_ == Phase::Contracting) {
        while (!queue_.empty() && workDone_ < stop) {
            std::pop_heap(queue_.begin(), queue_.end(), later);
            const auto [p, v] = queue_.back();
            queue_.pop_back();
            if (contracted_[v] || p != priority_[v])
                continue;
            // Priorities go stale as neighbours go: look again before contracting.
            const int now = changed_[v] ? Priority(v) : p;
            changed_[v] = 0;
            // The node waits if its fresh priority is worse than the next entry's. Popped with 3
            // and now rated 7, it goes back when the next entry has 5, but is contracted at once
            // when that has 7 or more.
            if (now > p && !queue_.empty() && now > queue_.front().first) {
                priority_[v] = now;
                queue_.emplace_back(now, v);
                std::push_heap(queue_.begin(), queue_.end(), later);
                continue;
            }
            // The neighbours' priorities are looked at again when they come up (above):
            // updating them all here costs twice the building for no better hierarchy.
            Contract(v);
        }
        if (!queue_.empty())
            return false;
        Finish();
    }
    return Ready();
}

// Turns the build into the arrays Search() reads. Each node's edges form one consecutive range,
// and each edge holds its complete run of moves, so a way is unpacked without recursion.
void GridHierarchy::Finish() {
    const int n = NodeCount();
    // Ranks: the contraction order, then the core.
    std::vector<std::int32_t> rankOf(static_cast<std::size_t>(n), -1);
    // byRank gives the old id for a rank, rankOf the reverse. With 5 nodes, contraction order 4, 2
    // and the rest core, byRank is 4, 2, 0, 1, 3 and node 0 gets rank 2.
    std::vector<std::int32_t> byRank = order_;
    for (int v = 0; v < n; ++v)
        if (!contracted_[v])
            byRank.push_back(v);
    for (int r = 0; r < n; ++r)
        rankOf[byRank[r]] = r;

    firstUp_.assign(static_cast<std::size_t>(n) + 1, 0);
    upEdges_.clear();
    moves_.clear();
    const int s = stride_;
    const int steps[8] = {1, -1, s, -s, 1 + s, -1 + s, 1 - s, -1 - s};
    std::copy(std::begin(steps), std::end(steps), step_);
    auto codeOf = [&](int delta) {
        return static_cast<std::uint8_t>(std::find(std::begin(steps), std::end(steps), delta) -
                                         std::begin(steps));
    };
    // The code of the same step taken backwards: code 5, which is -1 + s, pairs with code 6, 1 -
    // s.
    constexpr std::uint8_t OPPOSITE[8] = {1, 0, 3, 2, 7, 6, 5, 4};
    std::vector<std::int32_t> padded(static_cast<std::size_t>(n));
    std::vector<std::uint8_t> core(static_cast<std::size_t>(n)), dynamicNode(core.size());
    for (int r = 0; r < n; ++r)
        padded[r] = paddedOf_[byRank[r]];
    // In rank order, so that a shortcut's two halves (edges of the lower node it bypasses)
    // are unpacked before it.
    for (int r = 0; r < n; ++r) {
        const int old = byRank[r];
        core[r] = core_[old];
        dynamicNode[r] = dynamicNode_[old];
        // This also closes the range of the node before. LightestEdge() relies on that within this
        // loop, where it is asked only about ranks below r.
        firstUp_[r] = static_cast<std::int32_t>(upEdges_.size());
        // A contracted node has only its edges upwards. A core node's list holds its edges to
        // other core nodes, stored at both ends, so the core can be crossed in either direction.
        const std::span<const BuildEdge> edges =
            contracted_[old] ? std::span<const BuildEdge>(upPool_.data() + upFirst_[old],
                                                          static_cast<std::size_t>(upCount_[old]))
                             : std::span<const BuildEdge>(adjacency_[old]);
        for (const BuildEdge& e : edges) {
            const int to = rankOf[e.to];
            UpEdge up{to, e.weight, -1, static_cast<std::int32_t>(moves_.size()), 0};
            if (e.middle < 0) {
                const int delta = padded[to] - padded[r];
                moves_.push_back(codeOf(delta));
                if (e.conditional) {
                    // Splits the delta into dx and dz. With stride 10, going from padded 23 to 32
                    // gives 9, which is above 5, so dz is 1, dx is -1 and side is 22.
                    const int dz = delta > s / 2 ? 1 : (delta < -(s / 2) ? -1 : 0);
                    up.side = padded[r] + (delta - dz * s);
                }
            } else {
                // Back along the middle's edge to this node, then along its edge to `to`.
                const int m = rankOf[e.middle];
                // The middle was contracted before both ends, so its two edges are already
                // unpacked. The pointers hold until upEdges_ grows, which happens only after their
                // moves are copied.
                const UpEdge* back = LightestEdge(m, r);
                const UpEdge* ahead = LightestEdge(m, to);
                for (int k = back->moveCount - 1; k >= 0; --k)
                    moves_.push_back(OPPOSITE[moves_[back->firstMove + k]]);
                for (int k = 0; k < ahead->moveCount; ++k)
                    moves_.push_back(moves_[ahead->firstMove + k]);
            }
            up.moveCount = static_cast<std::int32_t>(moves_.size()) - up.firstMove;
            upEdges_.push_back(up);
        }
    }
    firstUp_[n] = static_cast<std::int32_t>(upEdges_.size());
    paddedOf_ = std::move(padded);
    core_ = std::move(core);
    dynamicNode_ = std::move(dynamicNode);
    for (int r = 0; r < n; ++r)
        idOf_[paddedOf_[r]] = r;

    // The building's storage is not needed any more.
    std::vector<BuildEdge>().swap(adjacency_.pool);
    std::vector<EdgeLists::Slot>().swap(adjacency_.slots);
    std::vector<BuildEdge>().swap(upPool_);
    std::vector<std::int32_t>().swap(upFirst_);
    std::vector<std::int32_t>().swap(upCount_);
    std::vector<std::pair<std::int32_t, std::int32_t>>().swap(queue_);
    std::vector<std::int32_t>().swap(order_);
    std::vector<std::int32_t>().swap(priority_);
    std::vector<std::uint8_t>().swap(changed_);
    std::vector<std::int32_t>().swap(contractedNeighbours_);
    std::vector<std::uint8_t>().swap(contracted_);
    std::vector<std::uint32_t>().swap(witnessDist_);
    std::vector<std::uint32_t>().swap(witnessStamp_);
    std::vector<std::uint32_t>().swap(witnessTarget_);
    std::vector<std::pair<std::uint32_t, std::int32_t>>().swap(witnessHeap_);
    std::vector<BuildEdge>().swap(around_);

    // Side 0 searches from the start, side 1 from the goal. A node is open at most once per side,
    // so room for n items is enough for any search.
    for (int d = 0; d < 2; ++d) {
        reached_[d].assign(static_cast<std::size_t>(n), Reached{0, 0, -1, -1, -1});
        heap_[d].clear();
        heap_[d].reserve(static_cast<std::size_t>(n));
    }
    round_ = 0;
    chain_.clear();
    chain_.reserve(static_cast<std::size_t>(n) + 1);
    phase_ = Phase::Ready;
}

void GridHierarchy::HeapPush(int dir, int node, std::uint32_t key) {
    heap_[dir].push_back({key, node});
    HeapDecrease(dir, node, key, heap_[dir].size() - 1);
}

// i must be the item's present place and key no higher than its old one, as the item only moves
// up. The callback records new places in heapIndex, from which the next decrease starts.
void GridHierarchy::HeapDecrease(int dir, int node, std::uint32_t key, std::size_t i) {
    Reached* reached = reached_[dir].data();
    indexed_heap::SiftUp(heap_[dir], i, HeapItem{key, node},
                         [reached](std::int32_t n, std::size_t at) {
                             reached[n].heapIndex = static_cast<std::int32_t>(at);
                         });
}

GridHierarchy::HeapItem GridHierarchy::HeapPop(int dir) {
    Reached* reached = reached_[dir].data();
    const HeapItem top = indexed_heap::Pop(heap_[dir], [reached](std::int32_t n, std::size_t at) {
        reached[n].heapIndex = static_cast<std::int32_t>(at);
    });
    // Marks the node as settled, so that Search() no longer lowers its distance.
    reached[top.node].heapIndex = -1;
    return top;
}

// Joins two Dijkstra searches at the node where their costs add up to the least. s and t are
// padded indices and are not tested against walkable here. The way is appended with both ends
// included; it is untouched when the result is false: not ready, an end outside the graph, or no
// way.
bool GridHierarchy::Search(int s, int t, const std::uint8_t* walkable, std::vector<int>& way,
                           int& settled) {
    settled = 0;
    if (!Ready())
        return false;
    const int a = idOf_[s], b = idOf_[t];
    if (a < 0 || b < 0)
        return false;
    if (a == b) {
        way.push_back(s);
        return true;
    }
    if (++round_ == 0) {
        for (auto& r : reached_)
            for (Reached& x : r)
                x.stamp = 0;
        round_ = 1;
    }
    const std::uint32_t round = round_;
    for (int d = 0; d < 2; ++d)
        heap_[d].clear();
    reached_[0][a] = {0, round, -1, -1, -1};
    reached_[1][b] = {0, round, -1, -1, -1};
    HeapPush(0, a, 0);
    HeapPush(1, b, 0);
    std::uint32_t best = UNREACHED;
    int meet = -1;
    bool done[2] = {false, false};
    const UpEdge* edges = upEdges_.data();
    const std::int32_t* first = firstUp_.data();
    while (!done[0] || !done[1]) {
        int dir;
        if (done[0])
            dir = 1;
        else if (done[1])
            dir = 0;
        else
            dir = heap_[1].front().key < heap_[0].front().key ? 1 : 0;
        // A side is finished once its cheapest open node costs at least the best sum, as nothing
        // it has yet to settle can improve on that. The first meeting does not end the search,
        // because a later one may be cheaper.
        if (heap_[dir].empty() || heap_[dir].front().key >= best) {
            done[dir] = true;
            continue;
        }
        const HeapItem top = HeapPop(dir);
        const int x = top.node;
        ++settled;
        Reached* mine = reached_[dir].data();
        const Reached* theirs = reached_[1 - dir].data();
        const std::uint32_t dx = mine[x].dist;
        // Stalling: a node some higher neighbour reaches more cheaply is on no cheapest way
        // upwards, so its edges need no look.
        bool stalled = false;
        // Core nodes are left out: their edges can be conditional, and this test does not look at
        // side nodes.
        if (!core_[x]) {
            for (int e = first[x]; e < first[x + 1]; ++e) {
                const Reached& r = mine[edges[e].to];
                if (r.stamp == round && r.dist + edges[e].weight < dx) {
                    stalled = true;
                    break;
                }
            }
        }
        if (stalled)
            continue;
        for (int e = first[x]; e < first[x + 1]; ++e) {
            const UpEdge& edge = edges[e];
            const int u = edge.to;
            if (dynamicNode_[u] && !walkable[paddedOf_[u]])
                continue;
            // A diagonal's ends add up to the same as its two side nodes, so only one side is
            // stored. From 23 to 32 with side 22, the other is 23 + 32 - 22 = 33.
            if (edge.side >= 0 &&
                (!walkable[edge.side] || !walkable[paddedOf_[x] + paddedOf_[u] - edge.side])) {
                continue;
            }
            const std::uint32_t nd = dx + edge.weight;
            Reached& r = mine[u];
            if (r.stamp != round) {
                r = {nd, round, x, e, -1};
                HeapPush(dir, u, nd);
            } else if (nd < r.dist && r.heapIndex >= 0) {
                r.dist = nd;
                r.parent = x;
                r.parentEdge = e;
                HeapDecrease(dir, u, nd, static_cast<std::size_t>(r.heapIndex));
            } else {
                continue;
            }
            if (theirs[u].stamp == round && nd + theirs[u].dist < best) {
                best = nd + theirs[u].dist;
                meet = u;
            }
        }
        if (theirs[x].stamp == round && dx + theirs[x].dist < best) {
            best = dx + theirs[x].dist;
            meet = x;
        }
    }
    if (meet < 0)
        return false;

    // Up from s to the meeting node, then down to t, each edge copied out as its moves.
    way.push_back(s);
    chain_.clear();
    for (int c = meet; reached_[0][c].parent >= 0; c = reached_[0][c].parent)
        chain_.push_back(c);
    for (auto it = chain_.rbegin(); it != chain_.rend(); ++it)
        AppendMoves(edges[reached_[0][*it].parentEdge], true, way.back(), way);
    // On this side the parents already lead towards t. Each edge is stored from the parent
    // upwards, so its moves are taken backwards.
    for (int c = meet; reached_[1][c].parent >= 0; c = reached_[1][c].parent)
        AppendMoves(edges[reached_[1][c].parentEdge], false, way.back(), way);
    return true;
}

// Returns null when low has no unconditional edge to high. Finish() asks only about a bypassed
// node and the two neighbours it linked, whose edges were saved when it was contracted.
const GridHierarchy::UpEdge* GridHierarchy::LightestEdge(int low, int high) const {
    const UpEdge* best = nullptr;
    for (int e = firstUp_[low]; e < firstUp_[low + 1]; ++e) {
        const UpEdge& edge = upEdges_[e];
        if (edge.to == high && edge.side < 0 && (!best || edge.weight < best->weight))
            best = &edge;
    }
    return best;
}

// Walks the edge from at, which is already in way and is not added again. With stride 10, codes 0
// and 2 lead from 23 to 24 and 34; backwards from 34, the steps are subtracted last first, giving
// 24 and 23.
void GridHierarchy::AppendMoves(const UpEdge& e, bool forward, int at,
                                std::vector<int>& way) const {
    const std::uint8_t* codes = moves_.data() + e.firstMove;
    if (forward) {
        for (int k = 0; k < e.moveCount; ++k) {
            at += step_[codes[k]];
            way.push_back(at);
        }
    } else {
        for (int k = e.moveCount - 1; k >= 0; --k) {
            at -= step_[codes[k]];
            way.push_back(at);
        }
    }
}

}  // namespace hf
