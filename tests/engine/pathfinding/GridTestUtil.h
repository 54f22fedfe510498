// Helpers for path-finding tests: grids drawn as text, an obstacle world of boxes and a
// reference shortest-path search to compare against.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>
#include <random>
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

// Makes graph a scanned unit grid (node size 1, node (x, z) at world (x, z)) of w x d nodes,
// all walkable.
inline void UnitGrid(GridGraph& graph, int w, int d) {
    graph.SetDimensions(w, d, 1.0f);
    graph.center = {w * 0.5f - 0.5f, d * 0.5f - 0.5f, 0.0f};
    graph.collision.collisionCheck = false;
    graph.Scan(nullptr);
}

// Carves a maze into graph: cells `corridor` nodes wide behind walls one node thick, joined by
// a depth-first walk (one way between any two cells); with loops > 0 that share of the other
// walls between two cells is opened too.
inline void CarveMaze(GridGraph& graph, int corridor, unsigned seed, double loops = 0.0) {
    const int pitch = corridor + 1;
    const int cw = (graph.Width() - 1) / pitch, cd = (graph.Depth() - 1) / pitch;
    for (int z = 0; z < graph.Depth(); ++z)
        for (int x = 0; x < graph.Width(); ++x)
            graph.SetWalkable(x, z, false);
    auto carve = [&](int x0, int z0, int w, int d) {
        for (int z = z0; z < z0 + d; ++z)
            for (int x = x0; x < x0 + w; ++x)
                graph.SetWalkable(x, z, true);
    };
    const int dx[4] = {1, -1, 0, 0}, dz[4] = {0, 0, 1, -1};
    auto join = [&](int cx, int cz, int d) {
        const int nx = cx + dx[d], nz = cz + dz[d];
        if (dx[d])
            carve(1 + std::min(cx, nx) * pitch, 1 + cz * pitch, corridor * 2 + 1, corridor);
        else
            carve(1 + cx * pitch, 1 + std::min(cz, nz) * pitch, corridor, corridor * 2 + 1);
    };
    std::mt19937 rng(seed);
    std::vector<char> seen(static_cast<std::size_t>(cw) * cd, 0);
    std::vector<int> stack{0};
    seen[0] = 1;
    carve(1, 1, corridor, corridor);
    while (!stack.empty()) {
        const int c = stack.back(), cx = c % cw, cz = c / cw;
        int options[4], n = 0;
        for (int d = 0; d < 4; ++d) {
            const int nx = cx + dx[d], nz = cz + dz[d];
            if (nx >= 0 && nz >= 0 && nx < cw && nz < cd && !seen[nz * cw + nx])
                options[n++] = d;
        }
        if (n == 0) {
            stack.pop_back();
            continue;
        }
        const int d = options[std::uniform_int_distribution<int>(0, n - 1)(rng)];
        seen[(cz + dz[d]) * cw + cx + dx[d]] = 1;
        stack.push_back((cz + dz[d]) * cw + cx + dx[d]);
        join(cx, cz, d);
    }
    std::bernoulli_distribution open(loops);
    for (int cz = 0; cz < cd; ++cz)
        for (int cx = 0; cx < cw; ++cx)
            for (int d : {0, 2})
                if (cx + dx[d] < cw && cz + dz[d] < cd && loops > 0 && open(rng))
                    join(cx, cz, d);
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
