// The obstacle test a grid graph runs per node: an interface so that the physics world,
// or a test, decides what blocks a node.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/Math.h"

namespace hf {

// Where the nodes of one grid lie in the 2D world: node (x, z) sits at
// origin + x * stepX + z * stepZ (world units).
struct GridLayout2D {
    Vec2 origin;
    Vec2 stepX;
    Vec2 stepZ;
    int width = 0;
    int depth = 0;

    // World position of node (x, z).
    Vec2 NodePosition(int x, int z) const {
        return origin + stepX * static_cast<float>(x) + stepZ * static_cast<float>(z);
    }
};

// Answers whether a circle at a point touches an obstacle on the given layers.
// Implemented by the physics world (through its overlap queries) and by tests.
class IGridCollisionTester {
public:
    virtual ~IGridCollisionTester() = default;

    // Called once before a grid is scanned (not before updates of a few nodes), so that the
    // tester can bring its obstacles up to date.
    virtual void PrepareScan() {}

    // True when a circle of radius world units at center overlaps a solid (non-trigger)
    // collider whose layer bit is set in layerMask.
    virtual bool IsBlocked(Vec2 center, float radius, std::uint32_t layerMask) = 0;

    // Fills blocked[z * layout.width + x] (1 blocked, 0 free) for the nodes x in [x0, x1],
    // z in [z0, z1] of layout; other entries are left alone. The default asks IsBlocked per
    // node; the physics world overrides it to visit each collider once.
    virtual void TestGrid(const GridLayout2D& layout, int x0, int z0, int x1, int z1, float radius,
                          std::uint32_t layerMask, std::uint8_t* blocked);
};

}  // namespace hf
