// The 2D physics world of one application (Box2D underneath): stepping, the layer collision
// matrix, trigger delivery and the queries. One world unit is one tile.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/physics/LayerMask.h"

namespace hf {

class Application;
class Collider2D;
class Rigidbody2D;

// The first thing a line cast met.
struct RaycastHit2D {
    // Null when nothing was hit.
    Collider2D* collider = nullptr;
    // World point where the line entered the collider.
    Vec2 point;
    // Surface normal there (unit length, pointing out of the collider).
    Vec2 normal;
    // Fraction of the way from the start to the end, 0..1.
    float fraction = 0.0f;
    // Distance from the start in world units.
    float distance = 0.0f;

    explicit operator bool() const { return collider != nullptr; }
};

// Created on first use by Physics2D::Of(app) and destroyed with the application. The world
// steps once per fixed step, after the FixedUpdate hooks; trigger enter and exit are
// delivered after each step.
class Physics2D {
public:
    // The world of app, created (and hooked into its fixed step) on first use.
    static Physics2D& Of(Application& app);
    // The world of the current application (Application::Require()).
    static Physics2D& Main();
    // The world of app if it was created, else null.
    static Physics2D* Find(const Application& app);

    ~Physics2D();
    Physics2D(const Physics2D&) = delete;
    Physics2D& operator=(const Physics2D&) = delete;

    // Gravity in world units per second squared; zero by default (a top-down world).
    Vec2 gravity() const;
    void SetGravity(Vec2 g);

    // Whether queries (line casts and overlaps) report trigger colliders. Off by default;
    // the map editor turns it on to pick trigger areas.
    bool queriesHitTriggers = false;
    // Whether a line cast that starts inside a collider reports it (at fraction 0).
    bool queriesStartInColliders = true;

    // Whether colliders on layers a and b collide and report triggers to each other.
    bool GetIgnoreLayerCollision(int a, int b) const;
    // Makes layers a and b ignore (or meet) each other; symmetric. Throws std::out_of_range.
    void IgnoreLayerCollision(int a, int b, bool ignore = true);
    // The layers that layer collides with.
    std::uint32_t GetLayerCollisionMask(int layer) const;

    // Advances the simulation by seconds (normally the fixed step, called by the main loop)
    // and delivers trigger enter/exit afterwards.
    void Step(float seconds);
    // Pushes moved transforms and changed colliders into the simulation now (also done at
    // the start of every step). Call before querying objects moved in the same frame.
    void SyncTransforms();

    // The first collider on the segment from..to whose layer is in mask.
    RaycastHit2D Linecast(Vec2 from, Vec2 to, std::uint32_t mask = LayerMask::EVERYTHING);
    // Every collider on the segment, nearest first.
    std::vector<RaycastHit2D> LinecastAll(Vec2 from, Vec2 to,
                                          std::uint32_t mask = LayerMask::EVERYTHING);
    // A collider containing point, or null.
    Collider2D* OverlapPoint(Vec2 point, std::uint32_t mask = LayerMask::EVERYTHING);
    // Every collider containing point.
    std::vector<Collider2D*> OverlapPointAll(Vec2 point,
                                             std::uint32_t mask = LayerMask::EVERYTHING);
    // A collider overlapping the circle, or null.
    Collider2D* OverlapCircle(Vec2 center, float radius,
                              std::uint32_t mask = LayerMask::EVERYTHING);
    // Every collider overlapping the circle.
    std::vector<Collider2D*> OverlapCircleAll(Vec2 center, float radius,
                                              std::uint32_t mask = LayerMask::EVERYTHING);
    // A collider overlapping the box (full size, rotated by angle degrees), or null.
    Collider2D* OverlapBox(Vec2 center, Vec2 size, float angle = 0.0f,
                           std::uint32_t mask = LayerMask::EVERYTHING);
    // Every collider overlapping the box.
    std::vector<Collider2D*> OverlapBoxAll(Vec2 center, Vec2 size, float angle = 0.0f,
                                           std::uint32_t mask = LayerMask::EVERYTHING);

    // Colliders currently registered (enabled, on active objects).
    int ColliderCount() const;
    // Pairs currently overlapping with at least one trigger.
    int TriggerPairCount() const;

    // Box2D-side state; defined in internal/PhysicsWorld.h.
    struct Impl;
    Impl& impl() { return *impl_; }

    // Builds the colliders enabled or changed (by their setters) since the last build; every
    // query does this first. Cheaper than SyncTransforms: moved transforms wait for it.
    void BuildPending();

private:
    explicit Physics2D(Application& app);

    std::unique_ptr<Impl> impl_;
};

}  // namespace hf
