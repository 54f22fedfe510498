/*
 * Falls back to one overlap query per node, for testers without a faster bulk scan.
 */
#include "engine/pathfinding/GridCollision.h"

namespace hf {

void IGridCollisionTester::TestGrid(const GridLayout2D& layout, int x0, int z0, int x1, int z1,
                                    float radius, std::uint32_t layerMask, std::uint8_t* blocked) {
    for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x) {
            // Rows are a full grid width apart, even for a partial rectangle: at width 10, node
            // (3, 2) is entry 23.
            blocked[static_cast<std::size_t>(z) * layout.width + x] =
                IsBlocked(layout.NodePosition(x, z), radius, layerMask) ? 1 : 0;
        }
    }
}

}  // namespace hf
