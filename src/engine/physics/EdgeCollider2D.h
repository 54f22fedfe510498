// An open chain of line segments through points (local units); it has no inside.
#pragma once

#include <vector>

#include "engine/physics/Collider2D.h"

namespace hf {

class EdgeCollider2D : public Collider2D {
public:
    // The chain's points in local units (two or more for a shape).
    const std::vector<Vec2>& points() const { return points_; }
    void SetPoints(std::vector<Vec2> points);

protected:
    void BuildShape(LocalShape& shape) const override;

private:
    std::vector<Vec2> points_{{-0.5f, 0.0f}, {0.5f, 0.0f}};
};

}  // namespace hf
