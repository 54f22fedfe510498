// Box2D-side state of a Physics2D world and the private hooks between the world, the rigid
// bodies and the colliders. Included only by the physics module's own sources.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <box2d/box2d.h>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"

namespace hf {

inline b2Vec2 ToB2(Vec2 v) {
    return {v.x, v.y};
}
inline Vec2 FromB2(const b2Vec2& v) {
    return {v.x, v.y};
}
inline Collider2D* ColliderOf(const b2Fixture* f) {
    // Box2D keeps user data as an integer; it holds the collider's address.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

// Layers have their own 32-entry matrix (Box2D's filter bits hold only 16 categories).
struct LayerFilter : b2ContactFilter {
    const std::array<std::uint32_t, LayerMask::LAYER_COUNT>* matrix = nullptr;
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

struct Physics2D::Impl {
    explicit Impl(Application& a) : app(&a), world(b2Vec2(0.0f, 0.0f)) {
        filter.matrix = &matrix;
        world.SetContactFilter(&filter);
    }

    Application* app;
    b2World world;
    LayerFilter filter;
    Subscription stepSystem;
    // matrix[i] bit j: layers i and j collide (symmetric).
    std::array<std::uint32_t, LayerMask::LAYER_COUNT> matrix;
    std::vector<Collider2D*> colliders;  // registered; Collider2D::worldIndex_ is the position
    std::vector<Rigidbody2D*> bodies;    // registered; Rigidbody2D::worldIndex_ is the position
    std::vector<Ref<Collider2D>> dirty;  // colliders whose fixtures need building
    // Overlapping pairs with at least one trigger, (lower address, higher address), sorted.
    using Pair = std::pair<Collider2D*, Collider2D*>;
    std::vector<Pair> pairs;
    std::vector<Pair> scratchPairs;
    std::vector<b2Fixture*> scratchFixtures;
    float lastStep = 0.02f;
};

// The world's access to the components' private state.
struct PhysicsAccess {
    static void Register(Physics2D& world, Collider2D& c);
    static void Unregister(Collider2D& c);
    static void Register(Physics2D& world, Rigidbody2D& rb);
    static void Unregister(Rigidbody2D& rb);
    // Builds c's fixtures from its shape, layer and transform (on its rigid body or its own
    // static body).
    static void Build(Physics2D& world, Collider2D& c);
    // Removes c's fixtures and its own body.
    static void DestroyFixtures(Physics2D& world, Collider2D& c);
    // True when c's transform chain, layer or settings changed since it was built.
    static bool NeedsRebuild(const Collider2D& c);
    static void MarkDirty(Physics2D& world, Collider2D& c);
    // Trigger pairs of c end now; both sides hear the exit.
    static void EndPairs(Physics2D& world, Collider2D& c);
    // Calls OnTriggerEnter2D / OnTriggerExit2D(other) on the active components of self's
    // object and, when different, of its rigid body's object.
    static void Deliver(Collider2D& self, Collider2D& other, bool enter);
    // Gives a dynamic body the mass its Rigidbody2D asks for.
    static void ApplyMass(Rigidbody2D& rb);
    // The layer c was built on.
    static int LayerOf(const Collider2D& c) { return c.syncedLayer_; }
    static b2Body* BodyOf(const Rigidbody2D& rb) { return rb.body_; }
    static b2Body* BodyOf(const Collider2D& c) { return c.body_; }
    static const std::vector<b2Fixture*>& Fixtures(const Collider2D& c) { return c.fixtures_; }
};

// Exact overlap of a circle (world centre, radius) with one fixture; touching is not overlap.
bool CircleOverlapsFixture(const b2Fixture& f, b2Vec2 center, float radius);

}  // namespace hf
