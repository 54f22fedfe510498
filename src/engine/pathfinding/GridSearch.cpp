// The two searches of GridGraph: plain A* over neighbours, and A* over jump points (for eight
// neighbours without corner cutting). Both use the octile distance as heuristic.
#include <cstdlib>
#include <cstring>

#include "engine/pathfinding/GridGraph.h"
#include "engine/pathfinding/IndexedHeap.h"

namespace hf {

namespace {

constexpr float SQRT2 = 1.41421356237f;

float Octile(int dx, int dz) {
    dx = std::abs(dx);
    dz = std::abs(dz);
    int lo = dx < dz ? dx : dz, hi = dx < dz ? dz : dx;
    return static_cast<float>(hi - lo) + SQRT2 * static_cast<float>(lo);
}

// Heap order: lower f first; on equal f the deeper node (higher g) first, which keeps the
// search from fanning out over the many equally good nodes of open ground. One integer
// comparison, so the heap's branches stay predictable.
std::uint64_t Key(float f, float g) {
    std::uint32_t fb, gb;
    std::memcpy(&fb, &f, sizeof fb);
    std::memcpy(&gb, &g, sizeof gb);
    return (static_cast<std::uint64_t>(fb) << 32) | (0xFFFFFFFFu - gb);
}

}  // namespace

void GridGraph::HeapSiftUp(std::size_t i, HeapItem item) {
    SearchNode* nodes = search_.data();
    indexed_heap::SiftUp(heap_, i, item, [nodes](std::int32_t node, std::size_t at) {
        nodes[node].heapIndex = static_cast<std::int32_t>(at);
    });
}

GridGraph::HeapItem GridGraph::HeapPop() {
    SearchNode* nodes = search_.data();
    return indexed_heap::Pop(heap_, [nodes](std::int32_t node, std::size_t at) {
        nodes[node].heapIndex = static_cast<std::int32_t>(at);
    });
}

GridGraph::SearchStats GridGraph::SearchAStar(int s, int t) {
    const std::uint32_t open = openStamp_, closed = openStamp_ + 1;
    const int stride = stride_;
    const int gx = t % stride, gz = t / stride;
    const std::uint8_t* walk = walkable_.data();
    SearchNode* nodes = search_.data();
    const bool diagonals = neighbours == GridNeighbours::Eight;
    const bool cut = cutCorners;
    // Straight moves (+x, -x, +z, -z), then diagonals as (x step, z step) pairs.
    const int straight[4] = {1, -1, stride, -stride};
    const int sdx[4] = {1, -1, 0, 0}, sdz[4] = {0, 0, 1, -1};
    const int diagX[4] = {1, -1, 1, -1}, diagZ[4] = {1, 1, -1, -1};

    heap_.clear();
    Reach(nodes[s], 0.0f, open, -1, 0, 0);
    heap_.push_back({Key(Octile(s % stride - gx, s / stride - gz), 0.0f), s,
                     static_cast<std::uint16_t>(s % stride),
                     static_cast<std::uint16_t>(s / stride)});
    SearchStats stats;
    while (!heap_.empty()) {
        const HeapItem top = HeapPop();
        const int n = top.node;
        SearchNode& current = nodes[n];
        current.stamp = closed;
        ++stats.expanded;
        if (n == t) {
            stats.found = true;
            break;
        }
        const float g = current.g;
        const int x = top.x, z = top.z;
        auto relax = [&](int m, int mx, int mz, float ng) {
            SearchNode& next = nodes[m];
            if (next.stamp == closed)
                return;
            HeapItem item{Key(ng + Octile(mx - gx, mz - gz), ng), m, static_cast<std::uint16_t>(mx),
                          static_cast<std::uint16_t>(mz)};
            if (next.stamp == open) {
                if (next.g <= ng)
                    return;
                next.g = ng;
                next.parent = n;
                HeapSiftUp(static_cast<std::size_t>(next.heapIndex), item);
                return;
            }
            Reach(next, ng, open, n, 0, 0);
            heap_.push_back(item);
            HeapSiftUp(heap_.size() - 1, item);
        };
        bool free[4];
        for (int d = 0; d < 4; ++d) {
            int m = n + straight[d];
            free[d] = walk[m] != 0;
            if (free[d])
                relax(m, x + sdx[d], z + sdz[d], g + 1.0f);
        }
        if (!diagonals)
            continue;
        for (int d = 0; d < 4; ++d) {
            // Straight neighbours passed by this diagonal: index 0/1 for x, 2/3 for z.
            bool sideX = free[diagX[d] > 0 ? 0 : 1], sideZ = free[diagZ[d] > 0 ? 2 : 3];
            if (cut ? !(sideX || sideZ) : !(sideX && sideZ))
                continue;
            int m = n + diagX[d] + diagZ[d] * stride;
            if (walk[m])
                relax(m, x + diagX[d], z + diagZ[d], g + SQRT2);
        }
    }
    stats.scanned = stats.expanded;
    return stats;
}

GridGraph::SearchStats GridGraph::SearchJumpPoints(int s, int t) {
    const std::uint32_t open = openStamp_, closed = openStamp_ + 1;
    const int stride = stride_;
    const int gx = t % stride, gz = t / stride;
    const std::uint8_t* walk = core_.data();
    SearchNode* nodes = search_.data();
    const std::uint64_t* rows = coreRowBits_.data();
    const std::uint64_t* cols = coreColBits_.data();
    const int rowWords = rowWords_, colWords = colWords_;
    SearchStats stats;
    int scanned = 0;
    const bool landmarks = landmarksReady_;
    int goalLandmark[LANDMARKS];
    for (int k = 0; k < LANDMARKS; ++k)
        goalLandmark[k] = nodes[t].landmark[k];

    // Moves along one line of bits (a row or a column) from pos in direction dir until a node
    // with a neighbour that only this line reaches: one whose side opens where the side
    // behind it was blocked. Returns its position, goalPos when the line meets the goal first,
    // or -1 when a blocked node comes first. Scans 64 nodes at a time.
    auto scanLine = [&](const std::uint64_t* line, int words, int pos, int dir, int goalPos) {
        const std::uint64_t* side1 = line - words;
        const std::uint64_t* side2 = line + words;
        int m = -1;
        if (dir > 0) {
            const int first = pos + 1;
            for (int w = first >> 6;; ++w) {
                // Bit i of "behind" is the side's bit i - 1: the node passed before i.
                std::uint64_t s1 = side1[w], s2 = side2[w];
                std::uint64_t b1 = (s1 << 1) | (w ? side1[w - 1] >> 63 : 0);
                std::uint64_t b2 = (s2 << 1) | (w ? side2[w - 1] >> 63 : 0);
                std::uint64_t events = ~line[w] | (s1 & ~b1) | (s2 & ~b2);
                if (w == first >> 6)
                    events &= ~std::uint64_t{0} << (first & 63);
                if (events) {
                    m = w * 64 + __builtin_ctzll(events);
                    break;
                }
            }
            if (goalPos > pos && goalPos <= m) {
                scanned += goalPos - pos;
                return goalPos;
            }
            scanned += m - pos;
        } else {
            const int first = pos - 1;
            for (int w = first >> 6;; --w) {
                // Moving down, the node passed before i is i + 1.
                std::uint64_t s1 = side1[w], s2 = side2[w];
                std::uint64_t b1 = (s1 >> 1) | (w + 1 < words ? side1[w + 1] << 63 : 0);
                std::uint64_t b2 = (s2 >> 1) | (w + 1 < words ? side2[w + 1] << 63 : 0);
                std::uint64_t events = ~line[w] | (s1 & ~b1) | (s2 & ~b2);
                if (w == first >> 6 && (first & 63) != 63)
                    events &= (std::uint64_t{1} << ((first & 63) + 1)) - 1;
                if (events) {
                    m = w * 64 + 63 - __builtin_clzll(events);
                    break;
                }
            }
            if (goalPos >= 0 && goalPos < pos && goalPos >= m) {
                scanned += pos - goalPos;
                return goalPos;
            }
            scanned += pos - m;
        }
        // The padded border is blocked, so an event is always found inside the line.
        return ((line[m >> 6] >> (m & 63)) & 1) ? m : -1;
    };
    // Straight jumps along x (returns the x reached) and along z (returns the z reached).
    // A blocked first node (common in corridors) is answered from the bytes.
    auto jumpX = [&](int x, int z, int dx) {
        if (!walk[z * stride + x + dx])
            return -1;
        return scanLine(rows + static_cast<std::size_t>(z) * rowWords, rowWords, x, dx,
                        z == gz ? gx : -1);
    };
    auto jumpZ = [&](int x, int z, int dz) {
        if (!walk[(z + dz) * stride + x])
            return -1;
        return scanLine(cols + static_cast<std::size_t>(x) * colWords, colWords, z, dz,
                        x == gx ? gz : -1);
    };
    // Moves diagonally (both straight neighbours of each step must be walkable) until a node
    // from which a straight jump finds something. Diagonals have no forced neighbours when
    // corners cannot be cut. Returns the padded index, or -1.
    auto jumpDiagonal = [&](int x, int z, int dx, int dz, int& ox, int& oz) {
        const int sz = dz * stride;
        int m = z * stride + x;
        for (;;) {
            if (!walk[m + dx] || !walk[m + sz])
                return -1;
            m += dx + sz;
            x += dx;
            z += dz;
            ++scanned;
            if (!walk[m])
                return -1;
            if (m == t || jumpX(x, z, dx) >= 0 || jumpZ(x, z, dz) >= 0) {
                ox = x;
                oz = z;
                return m;
            }
        }
    };

    heap_.clear();
    Reach(nodes[s], 0.0f, open, -1, 0, 0);
    heap_.push_back({Key(Octile(s % stride - gx, s / stride - gz), 0.0f), s,
                     static_cast<std::uint16_t>(s % stride),
                     static_cast<std::uint16_t>(s / stride)});
    while (!heap_.empty()) {
        const HeapItem top = HeapPop();
        const int n = top.node;
        SearchNode& current = nodes[n];
        current.stamp = closed;
        ++stats.expanded;
        if (n == t) {
            stats.found = true;
            break;
        }
        const float g = current.g;
        const int x = top.x, z = top.z;
        auto relax = [&](int m, int mx, int mz) {
            SearchNode& next = nodes[m];
            if (next.stamp == closed)
                return;
            const float ng = g + Octile(mx - x, mz - z);
            if (next.stamp == open && next.g <= ng)
                return;
            float h = Octile(mx - gx, mz - gz);
            if (landmarks) {
                // The landmarks' bound: the largest |d(L, goal) - d(L, m)|.
                int best = 0;
                for (int k = 0; k < LANDMARKS; ++k) {
                    const int a = goalLandmark[k], b = next.landmark[k];
                    if (a != LANDMARK_NONE && b != LANDMARK_NONE)
                        best = std::max(best, std::abs(a - b));
                }
                h = std::max(h, static_cast<float>(best) * (1.0f / LANDMARK_UNIT));
            }
            HeapItem item{Key(ng + h, ng), m, static_cast<std::uint16_t>(mx),
                          static_cast<std::uint16_t>(mz)};
            const auto dirX = static_cast<std::int8_t>((mx > x) - (mx < x));
            const auto dirZ = static_cast<std::int8_t>((mz > z) - (mz < z));
            if (next.stamp == open) {
                if (next.g <= ng)
                    return;
                next.g = ng;
                next.parent = n;
                next.dirX = dirX;
                next.dirZ = dirZ;
                HeapSiftUp(static_cast<std::size_t>(next.heapIndex), item);
                return;
            }
            Reach(next, ng, open, n, dirX, dirZ);
            heap_.push_back(item);
            HeapSiftUp(heap_.size() - 1, item);
        };
        // The jump points found are gathered first and their nodes fetched together, so that
        // the memory waits overlap; then each is relaxed.
        struct Successor {
            int m, mx, mz;
        };
        Successor successors[8];
        int found = 0;
        auto add = [&](int m, int mx, int mz) {
            __builtin_prefetch(&nodes[m]);
            successors[found++] = {m, mx, mz};
        };
        auto followX = [&](int dx) {
            int mx = jumpX(x, z, dx);
            if (mx >= 0)
                add(z * stride + mx, mx, z);
        };
        auto followZ = [&](int dz) {
            int mz = jumpZ(x, z, dz);
            if (mz >= 0)
                add(mz * stride + x, x, mz);
        };
        auto followDiagonal = [&](int dx, int dz) {
            int mx = 0, mz = 0;
            int m = jumpDiagonal(x, z, dx, dz, mx, mz);
            if (m >= 0)
                add(m, mx, mz);
        };

        // Directions to follow, from the direction of arrival: all from the start; from a
        // diagonal its two straight parts and itself; from a straight move forward, plus the
        // side (and the forward diagonal on that side) that opens where the side behind was
        // blocked (the only neighbours no shorter way reaches).
        const int dx = current.dirX, dz = current.dirZ;
        if (dx == 0 && dz == 0) {
            followX(1);
            followX(-1);
            followZ(1);
            followZ(-1);
            followDiagonal(1, 1);
            followDiagonal(-1, 1);
            followDiagonal(1, -1);
            followDiagonal(-1, -1);
        } else if (dx != 0 && dz != 0) {
            followX(dx);
            followZ(dz);
            followDiagonal(dx, dz);
        } else if (dx != 0) {
            followX(dx);
            for (int side : {1, -1}) {
                if (walk[n + side * stride] && !walk[n - dx + side * stride]) {
                    followZ(side);
                    followDiagonal(dx, side);
                }
            }
        } else {
            followZ(dz);
            for (int side : {1, -1}) {
                if (walk[n + side] && !walk[n - dz * stride + side]) {
                    followX(side);
                    followDiagonal(side, dz);
                }
            }
        }
        for (int i = 0; i < found; ++i)
            relax(successors[i].m, successors[i].mx, successors[i].mz);
    }
    stats.scanned = scanned;
    return stats;
}

}  // namespace hf
