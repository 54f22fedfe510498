// The yardstick for the grid search: A* as a textbook writes it, over the same moves as the
// grid (eight neighbours, a diagonal needs both straight neighbours it passes), with the
// octile distance as heuristic and a binary heap (std::push_heap / std::pop_heap) holding
// duplicate entries that are skipped when they come out closed. Ties of f go to the higher g.
// Storage is kept between queries, so it allocates nothing once warm.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/pathfinding/GridGraph.h"

namespace hf::bench {

class TextbookAStar {
public:
    // Copies the walkability of g (as it is now).
    explicit TextbookAStar(const GridGraph& g)
        : w_(g.Width()),
          d_(g.Depth()),
          walkable_(static_cast<std::size_t>(w_) * d_),
          g_(walkable_.size()),
          parent_(walkable_.size()),
          stamp_(walkable_.size(), 0) {
        for (int z = 0; z < d_; ++z)
            for (int x = 0; x < w_; ++x)
                walkable_[static_cast<std::size_t>(z) * w_ + x] = g.IsWalkable(x, z) ? 1 : 0;
        heap_.reserve(walkable_.size() * 8);
        path_.reserve(walkable_.size());
    }

    // Cost in node units of the cheapest way from node start to node goal (indices
    // z * width + x), or -1 when there is none. The way is in Path() afterwards.
    float Search(int start, int goal) {
        path_.clear();
        stampOpen_ += 2;
        const std::uint32_t open = stampOpen_, closed = stampOpen_ + 1;
        const int gx = goal % w_, gz = goal / w_;
        auto h = [&](int x, int z) {
            const int dx = std::abs(x - gx), dz = std::abs(z - gz);
            return static_cast<float>(std::max(dx, dz) - std::min(dx, dz)) +
                   SQRT2 * static_cast<float>(std::min(dx, dz));
        };
        heap_.clear();
        g_[start] = 0.0f;
        parent_[start] = -1;
        stamp_[start] = open;
        heap_.push_back({h(start % w_, start / w_), 0.0f, start});
        while (!heap_.empty()) {
            std::pop_heap(heap_.begin(), heap_.end(), Later);
            const Entry e = heap_.back();
            heap_.pop_back();
            if (stamp_[e.node] == closed)
                continue;
            stamp_[e.node] = closed;
            ++expanded_;
            if (e.node == goal) {
                for (int n = goal; n >= 0; n = parent_[n])
                    path_.push_back(n);
                std::reverse(path_.begin(), path_.end());
                return e.g;
            }
            const int x = e.node % w_, z = e.node / w_;
            for (int dz = -1; dz <= 1; ++dz) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if ((dx == 0 && dz == 0) || !Walkable(x + dx, z + dz))
                        continue;
                    if (dx != 0 && dz != 0 && !(Walkable(x + dx, z) && Walkable(x, z + dz)))
                        continue;
                    const int m = (z + dz) * w_ + (x + dx);
                    if (stamp_[m] == closed)
                        continue;
                    const float ng = e.g + ((dx != 0 && dz != 0) ? SQRT2 : 1.0f);
                    if (stamp_[m] == open && g_[m] <= ng)
                        continue;
                    stamp_[m] = open;
                    g_[m] = ng;
                    parent_[m] = e.node;
                    heap_.push_back({ng + h(x + dx, z + dz), ng, m});
                    std::push_heap(heap_.begin(), heap_.end(), Later);
                }
            }
        }
        return -1.0f;
    }

    const std::vector<int>& Path() const { return path_; }
    long Expanded() const { return expanded_; }

private:
    static constexpr float SQRT2 = 1.41421356237f;
    struct Entry {
        float f, g;
        int node;
    };
    // Heap order for std::*_heap (a max-heap of "earlier"): lower f first, then higher g.
    static bool Later(const Entry& a, const Entry& b) {
        return a.f > b.f || (a.f == b.f && a.g < b.g);
    }
    bool Walkable(int x, int z) const {
        return x >= 0 && z >= 0 && x < w_ && z < d_ &&
               walkable_[static_cast<std::size_t>(z) * w_ + x] != 0;
    }

    int w_, d_;
    std::vector<std::uint8_t> walkable_;
    std::vector<float> g_;
    std::vector<int> parent_;
    std::vector<std::uint32_t> stamp_;
    std::uint32_t stampOpen_ = 0;
    std::vector<Entry> heap_;
    std::vector<int> path_;
    long expanded_ = 0;
};

}  // namespace hf::bench
