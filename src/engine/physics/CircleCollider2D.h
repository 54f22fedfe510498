// A circle collider around the offset; the radius scales with the object's larger scale axis.
#pragma once

#include "engine/physics/Collider2D.h"

namespace hf {

class CircleCollider2D : public Collider2D {
public:
    // Radius in local units (> 0 for a shape).
    float radius() const { return radius_; }
    void SetRadius(float radius);

protected:
    void BuildShape(LocalShape& shape) const override;

private:
    float radius_ = 0.5f;
};

}  // namespace hf
