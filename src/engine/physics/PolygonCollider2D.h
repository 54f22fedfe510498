// A filled simple polygon (convex or not) through points in local units.
#pragma once

#include <vector>

#include "engine/physics/Collider2D.h"

namespace hf {

class PolygonCollider2D : public Collider2D {
public:
    // The outline in order (either winding), three or more points, not self-intersecting.
    const std::vector<Vec2>& points() const { return points_; }
    void SetPoints(std::vector<Vec2> points);

protected:
    void BuildShape(LocalShape& shape) const override;

private:
    std::vector<Vec2> points_{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

}  // namespace hf
