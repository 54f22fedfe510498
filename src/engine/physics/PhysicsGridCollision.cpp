/*
 * Tests whether circles around points or grid nodes touch solid colliders. Both tests let Box2D
 * gather the fixtures whose bounding boxes meet an area, then settle each candidate with
 * CircleOverlapsFixture. IsBlocked queries around one circle, while TestGrid queries once for the
 * whole node range and visits only the nodes near each fixture. They share fixtures_ as scratch,
 * so two tests must not run on one object at the same time.
 */
#include "engine/physics/PhysicsGridCollision.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/physics/internal/PhysicsWorld.h"

namespace hf {

namespace {

// Only collects candidates. Both out and mask have no defaults and must be set before the query.
struct Gather : b2QueryCallback {
    std::vector<b2Fixture*>* out;
    std::uint32_t mask;
    bool ReportFixture(b2Fixture* f) override {
        const Collider2D* c = ColliderOf(f);
        // Bit n of the mask stands for layer n: a mask of 8 accepts layer 3 only.
        if (!c->isTrigger() && ((mask >> PhysicsAccess::LayerOf(*c)) & 1u))
            out->push_back(f);
        // Returning false would end the query after the first fixture.
        return true;
    }
};

}  // namespace

void PhysicsGridCollision::PrepareScan() {
    world_->SyncTransforms();
}

bool PhysicsGridCollision::IsBlocked(Vec2 center, float radius, std::uint32_t layerMask) {
    world_->BuildPending();
    fixtures_.clear();
    Gather gather;
    gather.out = &fixtures_;
    gather.mask = layerMask;
    b2AABB box;
    box.lowerBound = ToB2(center) - b2Vec2(radius, radius);
    box.upperBound = ToB2(center) + b2Vec2(radius, radius);
    world_->impl().world.QueryAABB(&gather, box);
    for (b2Fixture* f : fixtures_) {
        if (CircleOverlapsFixture(*f, ToB2(center), radius))
            return true;
    }
    return false;
}

void PhysicsGridCollision::TestGrid(const GridLayout2D& layout, int x0, int z0, int x1, int z1,
                                    float radius, std::uint32_t layerMask, std::uint8_t* blocked) {
    // An empty range leaves blocked untouched.
    if (x0 > x1 || z0 > z1)
        return;
    world_->BuildPending();
    // Clears first, since the loop below only ever writes 1. Rows are indexed by the full layout
    // width: with width 10, x 2..4 and z 3, bytes 32..34 are cleared.
    for (int z = z0; z <= z1; ++z)
        std::fill_n(blocked + static_cast<std::size_t>(z) * layout.width + x0, x1 - x0 + 1,
                    std::uint8_t{0});

    // World box of the nodes, grown by the circle.
    float inf = std::numeric_limits<float>::infinity();
    // Starts inside out, so the first corner sets both bounds. All four corners count because the
    // grid may be rotated.
    b2AABB region;
    region.lowerBound.Set(inf, inf);
    region.upperBound.Set(-inf, -inf);
    for (Vec2 p : {layout.NodePosition(x0, z0), layout.NodePosition(x1, z0),
                   layout.NodePosition(x0, z1), layout.NodePosition(x1, z1)}) {
        region.lowerBound = b2Min(region.lowerBound, ToB2(p));
        region.upperBound = b2Max(region.upperBound, ToB2(p));
    }
    region.lowerBound -= b2Vec2(radius, radius);
    region.upperBound += b2Vec2(radius, radius);

    fixtures_.clear();
    Gather gather;
    gather.out = &fixtures_;
    gather.mask = layerMask;
    world_->impl().world.QueryAABB(&gather, region);

    // Node coordinates of a world point (the steps are orthogonal and equally long).
    const float s2x = layout.stepX.SqrLength(), s2z = layout.stepZ.SqrLength();
    // Avoids dividing by zero below; the negated comparison also catches NaN. The range stays
    // cleared.
    if (!(s2x > 0.0f) || !(s2z > 0.0f))
        return;
    // Projects onto the steps, so whole numbers fall on nodes: with origin (0, 0) and stepX (2,
    // 0), the point (5, 0) gives u = 10 / 4 = 2.5.
    auto toNode = [&](b2Vec2 p, float& u, float& v) {
        Vec2 d = Vec2{p.x, p.y} - layout.origin;
        u = d.Dot(layout.stepX) / s2x;
        v = d.Dot(layout.stepZ) / s2z;
    };
    for (b2Fixture* f : fixtures_) {
        b2AABB box = f->GetAABB(0);
        box.lowerBound -= b2Vec2(radius, radius);
        box.upperBound += b2Vec2(radius, radius);
        float umin = inf, vmin = inf, umax = -inf, vmax = -inf;
        for (b2Vec2 c : {box.lowerBound, box.upperBound, b2Vec2(box.lowerBound.x, box.upperBound.y),
                         b2Vec2(box.upperBound.x, box.lowerBound.y)}) {
            float u, v;
            toNode(c, u, v);
            umin = std::min(umin, u);
            umax = std::max(umax, u);
            vmin = std::min(vmin, v);
            vmax = std::max(vmax, v);
        }
        // Converting a non-finite float to int is undefined, so such a box is skipped.
        if (!std::isfinite(umin) || !std::isfinite(vmin) || !std::isfinite(umax) ||
            !std::isfinite(vmax)) {
            continue;
        }
        // Keeps only nodes inside the box: umin 1.3 and umax 3.8 leave columns 2 and 3, then
        // clamped to the requested range.
        const int ux0 = std::max(x0, static_cast<int>(std::ceil(umin)));
        const int ux1 = std::min(x1, static_cast<int>(std::floor(umax)));
        const int vz0 = std::max(z0, static_cast<int>(std::ceil(vmin)));
        const int vz1 = std::min(z1, static_cast<int>(std::floor(vmax)));
        for (int z = vz0; z <= vz1; ++z) {
            std::uint8_t* row = blocked + static_cast<std::size_t>(z) * layout.width;
            for (int x = ux0; x <= ux1; ++x) {
                // Another fixture already blocks this node, so the exact test can be spared.
                if (row[x])
                    continue;
                if (CircleOverlapsFixture(*f, ToB2(layout.NodePosition(x, z)), radius))
                    row[x] = 1;
            }
        }
    }
}

}  // namespace hf
