// A box collider: a rectangle of the given size around the offset, turned with the object.
#pragma once

#include "engine/physics/Collider2D.h"

namespace hf {

class BoxCollider2D : public Collider2D {
public:
    // Full size in local units (>= 0; a zero side gives no shape).
    Vec2 size() const { return size_; }
    void SetSize(Vec2 size);

protected:
    void BuildShape(LocalShape& shape) const override;

private:
    Vec2 size_{1.0f, 1.0f};
};

}  // namespace hf
