// Base of the 2D colliders: shape on the object's layer, trigger flag, offset, world bounds.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

class b2Body;
class b2Fixture;

namespace hf {

class Physics2D;
class Rigidbody2D;

// A collider belongs to the nearest enabled Rigidbody2D on its object or an ancestor (and
// moves with it); without one it is static and follows its own transform. Colliders enter
// the physics world while enabled on an active object.
class Collider2D : public Component {
public:
    ~Collider2D() override;

    // Trigger colliders do not block; they report OnTriggerEnter2D / OnTriggerExit2D.
    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger);
    // Shape offset in the object's local space.
    Vec2 offset() const { return offset_; }
    void SetOffset(Vec2 offset);

    // The rigid body this collider moves with, or null for a static collider.
    Rigidbody2D* attachedRigidbody() const;
    // World-space axis-aligned bounds of the shape (from the transform as it is now).
    Bounds2 bounds() const;
    // True when the world point lies inside the shape.
    bool OverlapPoint(Vec2 point) const;

    // Rebuilds the shape from the current settings and transform before the next query or
    // step (setters call it; call it after changing the object's scale by hand).
    void MarkDirty();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    Collider2D() = default;

    // The shape's outline in the object's local space, before offset and transform:
    struct LocalShape {
        enum class Kind { Circle, Polygon, Edges } kind = Kind::Polygon;
        // Circle: centre in points[0]; polygon: convex pieces of up to 8 points each;
        // edges: a chain of points.
        std::vector<std::vector<Vec2>> pieces;
        float radius = 0.0f;
    };
    // Fills shape with the collider's geometry; empty pieces for none.
    virtual void BuildShape(LocalShape& shape) const = 0;

private:
    friend class Physics2D;
    friend struct PhysicsAccess;

    bool isTrigger_ = false;
    Vec2 offset_;

    // Physics-world state, owned by the world (see internal/PhysicsWorld.h).
    Physics2D* world_ = nullptr;        // non-null while registered
    int worldIndex_ = -1;               // position in the world's collider list
    b2Body* body_ = nullptr;            // body the fixtures hang on
    bool ownsBody_ = false;             // body_ is this collider's own static body
    Rigidbody2D* rigidbody_ = nullptr;  // owner of body_ when !ownsBody_
    std::vector<b2Fixture*> fixtures_;
    bool dirty_ = true;  // fixtures must be rebuilt before use
    int syncedLayer_ = -1;
    // Local transform values of the object and its ancestors when the shape was built; a
    // difference means the object moved, turned, scaled or was re-parented.
    struct ChainEntry {
        const void* transform;
        Vec3 position;
        float rotation;
        Vec3 scale;
    };
    std::vector<ChainEntry> chain_;
};

}  // namespace hf
