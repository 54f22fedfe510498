// The grid graphs' obstacle test answered by a physics world: solid colliders on a layer mask.
#pragma once

#include <vector>

#include "engine/pathfinding/GridCollision.h"

class b2Fixture;

namespace hf {

class Physics2D;

class PhysicsGridCollision : public IGridCollisionTester {
public:
    // Tests against world (not owned; must outlive this object).
    explicit PhysicsGridCollision(Physics2D& world) : world_(&world) {}

    // Pushes every moved collider into the simulation before a scan.
    void PrepareScan() override;
    // True when a solid collider on layerMask overlaps the circle (triggers never block).
    // Colliders moved since the last physics step are seen after PrepareScan or the step.
    bool IsBlocked(Vec2 center, float radius, std::uint32_t layerMask) override;
    // Visits each collider near the nodes once and marks the nodes its shape touches.
    void TestGrid(const GridLayout2D& layout, int x0, int z0, int x1, int z1, float radius,
                  std::uint32_t layerMask, std::uint8_t* blocked) override;

private:
    Physics2D* world_;
    std::vector<b2Fixture*> fixtures_;  // scratch
};

}  // namespace hf
