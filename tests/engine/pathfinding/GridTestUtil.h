// Helpers for path-finding tests: grids drawn as text, an obstacle world of boxes and a
// reference shortest-path search to compare against.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/pathfinding/GridCollision.h"
#include "engine/pathfinding/GridGraph.h"

namespace hf::test {

// Obstacles as axis-aligned boxes, each on one layer.
class BoxWorld : public IGridCollisionTester {
public:
    struct Box {
        Rect rect;
        std::uint32_t layer;
    };
    std::vector<Box> boxes;
    int queries = 0;

    void Add(Rect r, std::uint32_t layer = 1) { boxes.push_back({r, layer}); }

    bool IsBlocked(Vec2 c, float radius, std::uint32_t mask) override {
        ++queries;
        for (const Box& b : boxes) {
            if (!(b.layer & mask))
                continue;
            float dx = std::max({b.rect.x - c.x, 0.0f, c.x - (b.rect.x + b.rect.w)});
            float dy = std::max({b.rect.y - c.y, 0.0f, c.y - (b.rect.y + b.rect.h)});
            if (dx * dx + dy * dy < radius * radius)
                return true;
        }
        return false;
    }
};

// Makes graph a scanned unit grid (node size 1, node (x, z) at world (x, z)) from rows of
// text, row i being z = i: '#' blocked, anything else walkable.
inline void DrawGrid(GridGraph& graph, const std::vector<std::string>& rows) {
    int w = static_cast<int>(rows.front().size()), d = static_cast<int>(rows.size());
    graph.SetDimensions(w, d, 1.0f);
    graph.center = {w * 0.5f - 0.5f, d * 0.5f - 0.5f, 0.0f};
    graph.collision.collisionCheck = false;
    graph.Scan(nullptr);
    for (int z = 0; z < d; ++z)
        for (int x = 0; x < w; ++x)
            graph.SetWalkable(x, z, rows[z][x] != '#');
}

// Position of the first occurrence of ch in the rows as a node index, -1 if absent.
inline int Find(const std::vector<std::string>& rows, char ch) {
    for (size_t z = 0; z < rows.size(); ++z) {
        auto x = rows[z].find(ch);
        if (x != std::string::npos)
            return static_cast<int>(z * rows[z].size() + x);
    }
    return -1;
}

// Dijkstra over the same moves (8 neighbours, diagonals need both straight neighbours
// unless cutCorners); returns the cost in node units, infinity when unreachable.
inline double ReferenceCost(const GridGraph& g, int start, int goal, bool cutCorners = false) {
    const int w = g.Width(), d = g.Depth();
    std::vector<double> dist(static_cast<size_t>(w) * d, std::numeric_limits<double>::infinity());
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    dist[start] = 0;
    open.push({0, start});
    while (!open.empty()) {
        auto [c, n] = open.top();
        open.pop();
        if (c > dist[n])
            continue;
        if (n == goal)
            return c;
        int x = n % w, z = n / w;
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (!dx && !dz)
                    continue;
                if (!g.IsWalkable(x + dx, z + dz))
                    continue;
                if (dx && dz) {
                    bool a = g.IsWalkable(x + dx, z), b = g.IsWalkable(x, z + dz);
                    if (cutCorners ? !(a || b) : !(a && b))
                        continue;
                }
                double nc = c + ((dx && dz) ? std::sqrt(2.0) : 1.0);
                int m = (z + dz) * w + (x + dx);
                if (nc < dist[m]) {
                    dist[m] = nc;
                    open.push({nc, m});
                }
            }
        }
    }
    return std::numeric_limits<double>::infinity();
}

}  // namespace hf::test
