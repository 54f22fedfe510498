// The dead-end trees of a grid graph: which walkable nodes lie on loops (the core) and how the
// others hang from it. See GridGraph.h.
#include <algorithm>
#include <limits>

#include "engine/pathfinding/GridGraph.h"

namespace hf {

namespace {

// Directions: the four straight moves, then the four diagonals; OPPOSITE[d] goes back.
constexpr int DX[8] = {1, -1, 0, 0, 1, -1, 1, -1};
constexpr int DZ[8] = {0, 0, 1, -1, 1, 1, -1, -1};
constexpr int OPPOSITE[8] = {1, 0, 3, 2, 7, 6, 5, 4};
// One direction of each pair: every move between two nodes is seen once from the node it
// leaves in one of these.
constexpr int FORWARD[4] = {0, 2, 4, 5};

}  // namespace

std::uint8_t GridGraph::MovesAt(int p) const {
    const std::uint8_t* walk = walkable_.data();
    if (!walk[p])
        return 0;
    std::uint8_t moves = 0;
    for (int d = 0; d < 8; ++d) {
        const int q = p + DX[d] + DZ[d] * stride_;
        if (!walk[q])
            continue;
        if (d >= 4 && !(walk[p + DX[d]] && walk[p + DZ[d] * stride_]))
            continue;
        moves |= static_cast<std::uint8_t>(1u << d);
    }
    return moves;
}

void GridGraph::SetCore(int p, bool core) {
    core_[p] = core ? 1 : 0;
    const int px = p % stride_, pz = p / stride_;
    std::uint64_t& row = coreRowBits_[static_cast<std::size_t>(pz) * rowWords_ + (px >> 6)];
    std::uint64_t& col = coreColBits_[static_cast<std::size_t>(px) * colWords_ + (pz >> 6)];
    const std::uint64_t rowBit = std::uint64_t{1} << (px & 63);
    const std::uint64_t colBit = std::uint64_t{1} << (pz & 63);
    if (core) {
        row |= rowBit;
        col |= colBit;
    } else {
        row &= ~rowBit;
        col &= ~colBit;
    }
}

std::uint32_t GridGraph::NextMark() {
    if (mark_ == std::numeric_limits<std::uint32_t>::max()) {
        std::fill(marks_.begin(), marks_.end(), 0u);
        mark_ = 0;
    }
    return ++mark_;
}

void GridGraph::EnsureTrees() {
    if (treesDirty_)
        RebuildTrees();
}

void GridGraph::RebuildTrees() {
    const std::size_t padded = walkable_.size();
    moves_.assign(padded, 0);
    coreDegree_.assign(padded, 0);
    treeParent_.assign(padded, -1);
    marks_.assign(padded, 0);
    mark_ = 0;
    // Everything walkable starts in the core; the nodes with fewer than two neighbours peel.
    core_ = walkable_;
    coreRowBits_ = rowBits_;
    coreColBits_ = colBits_;
    // A climb or a peel visits each node at most once: with room for all of them, updates and
    // searches never allocate.
    for (auto* scratch : {&peelQueue_, &climbA_, &climbB_, &madeCore_})
        scratch->reserve(padded);
    peelQueue_.clear();
    for (int z = 0; z < gridDepth_; ++z) {
        for (int x = 0; x < gridWidth_; ++x) {
            const int p = Padded(x, z);
            const std::uint8_t moves = MovesAt(p);
            if (!walkable_[p])
                continue;
            moves_[p] = moves;
            const auto degree = static_cast<std::uint8_t>(__builtin_popcount(moves));
            coreDegree_[p] = degree;
            if (degree < 2)
                peelQueue_.push_back(p);
        }
    }
    PeelQueued();
    treesDirty_ = false;
    measuredWalkable_ = walkable_;
    StartLandmarks();
}

void GridGraph::PeelQueued() {
    while (!peelQueue_.empty()) {
        const int w = peelQueue_.back();
        peelQueue_.pop_back();
        if (!core_[w] || coreDegree_[w] >= 2)
            continue;
        SetCore(w, false);
        // At most one core neighbour is left: the tree's node hangs from it.
        int parent = -1;
        for (unsigned bits = moves_[w]; bits; bits &= bits - 1) {
            const int d = __builtin_ctz(bits);
            const int m = w + DX[d] + DZ[d] * stride_;
            if (core_[m]) {
                parent = m;
                break;
            }
        }
        treeParent_[w] = parent;
        coreDegree_[w] = 0;
        if (parent >= 0 && --coreDegree_[parent] < 2)
            peelQueue_.push_back(parent);
    }
}

void GridGraph::RemoveMove(int u, int v) {
    if (core_[u] && core_[v]) {
        if (--coreDegree_[u] < 2)
            peelQueue_.push_back(u);
        if (--coreDegree_[v] < 2)
            peelQueue_.push_back(v);
        return;
    }
    // A move that touches a tree node is a tree link: the lower part becomes a tree of its own.
    if (!core_[u] && treeParent_[u] == v)
        treeParent_[u] = -1;
    else if (!core_[v] && treeParent_[v] == u)
        treeParent_[v] = -1;
}

void GridGraph::Reroot(int p) {
    int previous = -1;
    for (int x = p; x >= 0;) {
        const int next = treeParent_[x];
        treeParent_[x] = previous;
        previous = x;
        x = next;
    }
}

void GridGraph::MakeCore(const std::vector<std::int32_t>& a, std::size_t aCount,
                         const std::vector<std::int32_t>& b, std::size_t bCount) {
    const std::uint32_t mark = NextMark();
    madeCore_.clear();
    auto take = [&](const std::vector<std::int32_t>& chain, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const int x = chain[i];
            if (core_[x])
                continue;
            SetCore(x, true);
            marks_[x] = mark;
            madeCore_.push_back(x);
        }
    };
    take(a, aCount);
    take(b, bCount);
    for (const int x : madeCore_) {
        int degree = 0;
        for (unsigned bits = moves_[x]; bits; bits &= bits - 1) {
            const int d = __builtin_ctz(bits);
            const int m = x + DX[d] + DZ[d] * stride_;
            if (!core_[m])
                continue;
            ++degree;
            if (marks_[m] != mark)
                ++coreDegree_[m];  // an old core node gains a core neighbour
        }
        coreDegree_[x] = static_cast<std::uint8_t>(degree);
        treeParent_[x] = -1;
    }
}

void GridGraph::AddMove(int u, int v) {
    if (core_[u] && core_[v]) {
        ++coreDegree_[u];
        ++coreDegree_[v];
        return;
    }
    // Climb from u to its top, marking the way; then from v until its top or u's way.
    const std::uint32_t mark = NextMark();
    climbA_.clear();
    for (int x = u;; x = treeParent_[x]) {
        climbA_.push_back(x);
        marks_[x] = mark;
        if (AtTreeTop(x))
            break;
    }
    climbB_.clear();
    int meet = -1;
    for (int x = v;; x = treeParent_[x]) {
        if (marks_[x] == mark) {
            meet = x;
            break;
        }
        climbB_.push_back(x);
        if (AtTreeTop(x))
            break;
    }
    const int topU = climbA_.back();
    if (meet >= 0) {
        // A loop through u, v and the node where their ways meet.
        if (core_[topU]) {
            // In a tree hanging from the core: the loop and the way down to the core join it.
            MakeCore(climbA_, climbA_.size(), climbB_, climbB_.size());
            return;
        }
        // In a tree standing alone: the loop becomes the core, and the rest of the way up to
        // the old root now hangs from the meeting node.
        const std::size_t upToMeet =
            static_cast<std::size_t>(std::find(climbA_.begin(), climbA_.end(), meet) -
                                     climbA_.begin()) +
            1;
        int previous = meet;
        for (int x = treeParent_[meet]; x >= 0;) {
            const int next = treeParent_[x];
            treeParent_[x] = previous;
            previous = x;
            x = next;
        }
        MakeCore(climbA_, upToMeet, climbB_, climbB_.size());
        return;
    }
    const int topV = climbB_.back();
    if (core_[topU] && core_[topV]) {
        // Two ways to the core joined: they lie between loops now.
        MakeCore(climbA_, climbA_.size(), climbB_, climbB_.size());
    } else if (core_[topU] || (!core_[topV] && climbB_.size() < climbA_.size())) {
        // v's tree, standing alone, now hangs from u (turned around on the shorter way).
        Reroot(v);
        treeParent_[v] = u;
    } else {
        Reroot(u);
        treeParent_[u] = v;
    }
}

void GridGraph::UpdateTrees(int x0, int z0, int x1, int z1,
                            const std::vector<std::uint8_t>& oldWalkable) {
    // Moves change only between nodes next to a changed node, all within one node of the box.
    const int rx0 = std::max(x0 - 1, 0), rz0 = std::max(z0 - 1, 0);
    const int rx1 = std::min(x1 + 1, gridWidth_ - 1), rz1 = std::min(z1 + 1, gridDepth_ - 1);
    const int rw = rx1 - rx0 + 1;
    updateMoves_.resize(static_cast<std::size_t>(rw) * (rz1 - rz0 + 1));
    for (int z = rz0; z <= rz1; ++z)
        for (int x = rx0; x <= rx1; ++x)
            updateMoves_[static_cast<std::size_t>(z - rz0) * rw + (x - rx0)] =
                MovesAt(Padded(x, z));
    auto newMoves = [&](int x, int z) {
        return updateMoves_[static_cast<std::size_t>(z - rz0) * rw + (x - rx0)];
    };
    // Both ends of a changed move lie in the region; visit each move from one end.
    auto forEachChange = [&](bool appearing, auto&& apply) {
        for (int z = rz0; z <= rz1; ++z) {
            for (int x = rx0; x <= rx1; ++x) {
                const int p = Padded(x, z);
                const std::uint8_t now = newMoves(x, z), before = moves_[p];
                for (const int d : FORWARD) {
                    const bool was = (before >> d) & 1u, is = (now >> d) & 1u;
                    if (was == is || is != appearing)
                        continue;
                    const int q = p + DX[d] + DZ[d] * stride_;
                    const auto bit = static_cast<std::uint8_t>(1u << d);
                    const auto back = static_cast<std::uint8_t>(1u << OPPOSITE[d]);
                    if (appearing) {
                        moves_[p] |= bit;
                        moves_[q] |= back;
                    } else {
                        moves_[p] &= static_cast<std::uint8_t>(~bit);
                        moves_[q] &= static_cast<std::uint8_t>(~back);
                    }
                    apply(p, q);
                }
            }
        }
    };
    forEachChange(false, [&](int p, int q) { RemoveMove(p, q); });
    PeelQueued();
    // Nodes that became walkable start as trees of one node; blocked ones have no moves left.
    const int bw = x1 - x0 + 1;
    for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x) {
            const int p = Padded(x, z);
            if (walkable_[p] && !oldWalkable[static_cast<std::size_t>(z - z0) * bw + (x - x0)]) {
                treeParent_[p] = -1;
                coreDegree_[p] = 0;
            }
        }
    }
    forEachChange(true, [&](int p, int q) { AddMove(p, q); });
}

}  // namespace hf
