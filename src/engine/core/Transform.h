// Position, rotation (degrees about z) and scale of a GameObject, and its place in the hierarchy.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace hf {

class GameObject;

// Every GameObject has exactly one Transform, owned by it. World values are computed from the
// chain of parents on demand: world = parent(local), local = translate(position) ∘
// rotate(rotation) ∘ scale(scale). Rotation does not affect z.
class Transform {
public:
    explicit Transform(GameObject& owner) : gameObject_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    // The owning object.
    GameObject& gameObject() const { return *gameObject_; }

    // Local values, relative to the parent.
    Vec3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 p) { localPosition_ = p; }
    // Local rotation in degrees counter-clockwise about z.
    float localRotation() const { return localRotation_; }
    void SetLocalRotation(float degrees) { localRotation_ = degrees; }
    Vec3 localScale() const { return localScale_; }
    void SetLocalScale(Vec3 s) { localScale_ = s; }

    // World position (origin of this transform in world space).
    Vec3 position() const;
    // Moves the object so that its world position becomes p.
    void SetPosition(Vec3 p);
    // World rotation in degrees (sum of the chain; a mirrored parent flips the sign).
    float rotation() const;
    // Rotates the object so that its world rotation becomes degrees.
    void SetRotation(float degrees);
    // Product of the scales of the chain (exact without rotation-induced shear).
    Vec3 lossyScale() const;

    // Local point -> world point.
    Vec3 TransformPoint(Vec3 local) const;
    // World point -> local point (inverse of TransformPoint; a zero scale axis maps to 0).
    Vec3 InverseTransformPoint(Vec3 world) const;
    // Local direction -> world direction (rotation only, no scale, no translation).
    Vec2 TransformDirection(Vec2 local) const;
    // World direction -> local direction (rotation only).
    Vec2 InverseTransformDirection(Vec2 world) const;
    // Local +x / +y axes in world space (unit vectors).
    Vec2 right() const { return TransformDirection({1, 0}); }
    Vec2 up() const { return TransformDirection({0, 1}); }
    // Moves by delta in world space.
    void Translate(Vec3 delta) { SetPosition(position() + delta); }

    // The parent, or null for a root.
    Transform* parent() const { return parent_; }
    // The topmost ancestor (this when a root).
    Transform& root();
    // Re-parents under parent (null makes a root). With worldPositionStays the world position,
    // rotation and scale are kept; otherwise the local values are. Cycles are rejected (throws
    // std::invalid_argument). The object moves to the parent's scene.
    void SetParent(Transform* parent, bool worldPositionStays = true);

    // Direct children in order.
    const std::vector<Transform*>& children() const { return children_; }
    std::size_t childCount() const { return children_.size(); }
    // The i-th direct child (throws std::out_of_range).
    Transform& GetChild(std::size_t i) const { return *children_.at(i); }
    // Index among the parent's children (or among the scene roots: 0).
    std::size_t GetSiblingIndex() const;
    // Moves this transform to position index among its siblings (clamped).
    void SetSiblingIndex(std::size_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // The first direct child named exactly name, or a path "a/b/c" of such names; null if none.
    Transform* Find(std::string_view path) const;
    // True when this is t or a descendant of t.
    bool IsChildOf(const Transform& t) const;

private:
    friend class GameObject;
    friend class Application;

    GameObject* gameObject_;
    Transform* parent_ = nullptr;       // null for a root
    std::vector<Transform*> children_;  // non-owning; each child's parent_ is this
    Vec3 localPosition_{};
    float localRotation_ = 0.0f;
    Vec3 localScale_{1, 1, 1};
};

}  // namespace hf
