/*
 * Connects colliders to a Box2D world: registers them while enabled, turns their outlines into
 * fixtures, and ends their trigger pairs when they leave. Register puts a collider in the world's
 * list and queues it; its fixtures appear when Build runs, which drops the old ones, picks the
 * body and converts the outline into that body's frame. Setters only mark the collider dirty, so
 * several changes cost one rebuild. NeedsRebuild compares the transforms recorded by Build with
 * the present ones. Unregister must end pairs before it destroys fixtures, because Deliver still
 * reads the attached rigid body.
 */
#include "engine/physics/Collider2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/physics/internal/PhysicsWorld.h"

namespace hf {

namespace {

// Box2D merges points closer than half its linear slop; shorter sides make no shape.
constexpr float MIN_SIDE = 0.005f;

// The nearest enabled rigid body with a simulated body on c's object or an ancestor.
Rigidbody2D* FindBody(const Collider2D& c) {
    // The walk starts at the collider's own object, so a body there wins over one on a parent. A
    // disabled body is passed over and the search goes on upwards.
    for (const Transform* t = &c.transform(); t; t = t->parent()) {
        for (Rigidbody2D* rb : t->gameObject().GetComponents<Rigidbody2D>()) {
            if (rb->IsActiveAndEnabled() && PhysicsAccess::BodyOf(*rb))
                return rb;
        }
    }
    return nullptr;
}

}  // namespace

Collider2D::~Collider2D() {
    if (world_)
        PhysicsAccess::Unregister(*this);
}

void Collider2D::SetIsTrigger(bool trigger) {
    if (isTrigger_ == trigger)
        return;
    // The flag is baked into the fixtures as isSensor, so a change needs a rebuild.
    isTrigger_ = trigger;
    MarkDirty();
}

void Collider2D::SetOffset(Vec2 offset) {
    offset_ = offset;
    MarkDirty();
}

// A registered collider is also queued in its world; an unregistered one only keeps the flag,
// since Register queues it anyway.
void Collider2D::MarkDirty() {
    if (world_)
        PhysicsAccess::MarkDirty(*world_, *this);
    else
        dirty_ = true;
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
    // The cached body is valid only while the fixtures are up to date; otherwise the hierarchy is
    // searched afresh.
    if (world_ && !dirty_)
        return rigidbody_;
    return FindBody(*this);
}

// Works from the outline and the live transform rather than from fixtures, so it also answers for
// a collider that is disabled or waiting for a rebuild.
Bounds2 Collider2D::bounds() const {
    LocalShape shape;
    BuildShape(shape);
    const Transform& t = transform();
    float inf = std::numeric_limits<float>::infinity();
    // Inverted infinities make the first point set both corners; if no point is added, lo.x stays
    // above hi.x and the result is a zero-size box at the object.
    Vec2 lo{inf, inf}, hi{-inf, -inf};
    auto add = [&](Vec2 p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    };
    if (shape.kind == LocalShape::Kind::Circle) {
        if (shape.pieces.empty())
            return Bounds2{t.position().XY(), {0, 0}};
        Vec3 s = t.lossyScale();
        // A circle stays a circle under uneven scale: radius 0.5 with scale (2, -3) gives 1.5, and
        // so a box 3 units wide.
        float r = shape.radius * std::max(std::fabs(s.x), std::fabs(s.y));
        Vec2 c = t.TransformPoint(Vec3(shape.pieces[0][0])).XY();
        return Bounds2{c, {2 * r, 2 * r}};
    }
    for (const auto& piece : shape.pieces)
        for (Vec2 p : piece)
            add(t.TransformPoint(Vec3(p)).XY());
    if (lo.x > hi.x)
        return Bounds2{t.position().XY(), {0, 0}};
    return Bounds2::FromMinMax(lo, hi);
}

// A pending rebuild is done first, so the answer reflects the latest settings. An unregistered
// collider has no fixtures and gives false, as do edges, which have no interior in Box2D.
bool Collider2D::OverlapPoint(Vec2 point) const {
    if (world_ && dirty_)
        PhysicsAccess::Build(*world_, const_cast<Collider2D&>(*this));
    for (b2Fixture* f : fixtures_) {
        if (f->TestPoint(ToB2(point)))
            return true;
    }
    return false;
}

void Collider2D::OnEnable() {
    PhysicsAccess::Register(Physics2D::Of(gameObject().application()), *this);
}

void Collider2D::OnDisable() {
    if (world_)
        PhysicsAccess::Unregister(*this);
}

// Does nothing when OnDisable has already unregistered the collider, because world_ is null by
// then.
void Collider2D::OnDestroy() {
    if (world_)
        PhysicsAccess::Unregister(*this);
}

// ----- world hooks -----

void PhysicsAccess::Register(Physics2D& world, Collider2D& c) {
    if (c.world_)
        return;
    Physics2D::Impl& w = world.impl();
    c.world_ = &world;
    c.worldIndex_ = static_cast<int>(w.colliders.size());
    w.colliders.push_back(&c);
    // MarkDirty returns early for a collider that is already dirty, so the flag is cleared first
    // to make sure it gets queued.
    c.dirty_ = false;
    MarkDirty(world, c);
}

void PhysicsAccess::Unregister(Collider2D& c) {
    Physics2D* world = c.world_;
    if (!world)
        return;
    EndPairs(*world, c);
    if (!c.world_)
        return;  // an exit hook unregistered it already
    DestroyFixtures(*world, c);
    Physics2D::Impl& w = world->impl();
    const int i = c.worldIndex_;
    // Removal swaps in the last entry: taking A out of {A, B, C} moves C to slot 0 and leaves {C,
    // B}. When c is itself the last entry it is assigned to itself, so its index must be reset
    // after this, not before.
    w.colliders[i] = w.colliders.back();
    w.colliders[i]->worldIndex_ = i;
    w.colliders.pop_back();
    c.world_ = nullptr;
    c.worldIndex_ = -1;
    c.dirty_ = true;
}

void PhysicsAccess::MarkDirty(Physics2D& world, Collider2D& c) {
    // The flag doubles as a "queued" mark, which keeps a collider from being added again on each
    // setter call.
    if (c.dirty_)
        return;
    c.dirty_ = true;
    world.impl().dirty.emplace_back(c);
}

// Takes c's pairs out of the list first and only then reports the exits, so hooks that change
// colliders work on a list that no longer holds them.
void PhysicsAccess::EndPairs(Physics2D& world, Collider2D& c) {
    auto& pairs = world.impl().pairs;
    std::vector<Ref<Collider2D>> others;
    auto end = std::remove_if(pairs.begin(), pairs.end(), [&](const Physics2D::Impl::Pair& p) {
        if (p.first != &c && p.second != &c)
            return false;
        others.emplace_back(p.first == &c ? *p.second : *p.first);
        return true;
    });
    pairs.erase(end, pairs.end());
    // Hooks may destroy either collider, so both are held through Ref and looked up again before
    // each of the two deliveries.
    Ref<Collider2D> self(c);
    for (Ref<Collider2D>& o : others) {
        if (Collider2D* other = o.Get(); other && self)
            Deliver(*other, c, false);
        if (Collider2D* other = o.Get(); other && self)
            Deliver(c, *other, false);
    }
}

// Calls the hook on the components of the collider's own object and, when its rigid body sits on
// another object, on that object's components too.
void PhysicsAccess::Deliver(Collider2D& self, Collider2D& other, bool enter) {
    GameObject& go = self.gameObject();
    std::vector<Component*> targets = go.GetAllComponents();
    if (Rigidbody2D* rb = self.rigidbody_; rb && &rb->gameObject() != &go) {
        std::vector<Component*> more = rb->gameObject().GetAllComponents();
        targets.insert(targets.end(), more.begin(), more.end());
    }
    // The component list is copied into Refs because a hook may destroy components that are still
    // to be called. Each one is checked just before its turn.
    std::vector<Ref<Component>> refs(targets.begin(), targets.end());
    Ref<Collider2D> otherRef(other);
    for (Ref<Component>& ref : refs) {
        Component* comp = ref.Get();
        Collider2D* o = otherRef.Get();
        if (!comp || !o || !comp->IsActiveAndEnabled() || comp->IsDestroyRequested())
            continue;
        if (enter)
            comp->OnTriggerEnter2D(*o);
        else
            comp->OnTriggerExit2D(*o);
    }
}

void PhysicsAccess::DestroyFixtures(Physics2D& world, Collider2D& c) {
    b2World& w = world.impl().world;
    if (c.ownsBody_ && c.body_) {
        // Destroying a Box2D body frees its fixtures with it, so the own static body needs no
        // loop. On a shared body only this collider's fixtures may go.
        w.DestroyBody(c.body_);
    } else if (c.body_) {
        for (b2Fixture* f : c.fixtures_)
            c.body_->DestroyFixture(f);
        // Box2D recomputes a body's mass when a fixture with density is removed, so the rigid
        // body's own mass is applied again.
        if (c.rigidbody_)
            ApplyMass(*c.rigidbody_);
    }
    c.fixtures_.clear();
    c.body_ = nullptr;
    c.ownsBody_ = false;
    c.rigidbody_ = nullptr;
}

// Walks the hierarchy in step with the recorded chain; a changed entry or a different length means
// the fixtures no longer fit.
bool PhysicsAccess::NeedsRebuild(const Collider2D& c) {
    if (c.dirty_ || c.syncedLayer_ != c.gameObject().layer())
        return true;
    std::size_t i = 0;
    const Transform* stop = c.rigidbody_ ? &c.rigidbody_->transform() : nullptr;
    for (const Transform* t = &c.transform(); t; t = t->parent(), ++i) {
        if (i >= c.chain_.size())
            return true;
        const Collider2D::ChainEntry& e = c.chain_[i];
        if (e.transform != t || !(e.scale == t->localScale()))
            return true;
        // At the body's own object only scale counts, since the fixtures move and turn with the
        // body. With the body on a parent, moving the parent needs no rebuild, but moving the
        // child does.
        if (t == stop)
            return i + 1 != c.chain_.size();
        if (!(e.position == t->localPosition()) || e.rotation != t->localRotation())
            return true;
    }
    // A static collider's chain reaches the root; a leftover entry means it now has fewer
    // ancestors.
    return i != c.chain_.size();
}

void PhysicsAccess::Build(Physics2D& world, Collider2D& c) {
    DestroyFixtures(world, c);
    c.dirty_ = false;
    if (!c.world_)
        return;
    b2World& w = world.impl().world;
    const Transform& own = c.transform();
    c.syncedLayer_ = c.gameObject().layer();

    Rigidbody2D* rb = FindBody(c);
    if (rb) {
        c.body_ = BodyOf(*rb);
        c.rigidbody_ = rb;
        c.ownsBody_ = false;
    } else {
        // With no rigid body the collider gets a static body of its own at its world position and
        // angle; it follows the object by being rebuilt.
        b2BodyDef def;
        def.type = b2_staticBody;
        Vec3 p = own.position();
        def.position.Set(p.x, p.y);
        def.angle = own.rotation() * DEG2RAD;
        c.body_ = w.CreateBody(&def);
        c.ownsBody_ = true;
    }

    // Records what NeedsRebuild will compare, from this object up to the body's object or the
    // root.
    c.chain_.clear();
    const Transform* stop = rb ? &rb->transform() : nullptr;
    for (const Transform* t = &own; t; t = t->parent()) {
        c.chain_.push_back({t, t->localPosition(), t->localRotation(), t->localScale()});
        if (t == stop)
            break;
    }

    Collider2D::LocalShape shape;
    c.BuildShape(shape);
    const b2Transform frame = c.body_->GetTransform();
    // Goes from local space to world, then into the body's frame, which bakes scale and child
    // offsets into the points. With an unturned body at (10, 0), world point (12, 1) becomes (2,
    // 1).
    auto toBody = [&](Vec2 local) {
        Vec3 p = own.TransformPoint(Vec3(local));
        return b2MulT(frame, b2Vec2(p.x, p.y));
    };
    b2FixtureDef def;
    def.isSensor = c.isTrigger_;
    def.density = 1.0f;
    def.friction = 0.0f;
    def.restitution = 0.0f;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    auto add = [&](const b2Shape& s) {
        // CreateFixture clones the shape, so the callers may pass shapes that live on the stack.
        def.shape = &s;
        c.fixtures_.push_back(c.body_->CreateFixture(&def));
    };

    switch (shape.kind) {
        case Collider2D::LocalShape::Kind::Circle: {
            if (shape.pieces.empty() || shape.pieces[0].empty())
                break;
            Vec3 s = own.lossyScale();
            float r = shape.radius * std::max(std::fabs(s.x), std::fabs(s.y));
            // Written as a negated test so that a NaN radius is rejected along with zero and
            // negative ones.
            if (!(r > 0.0f) || !std::isfinite(r))
                break;
            b2CircleShape circle;
            circle.m_p = toBody(shape.pieces[0][0]);
            circle.m_radius = r;
            add(circle);
            break;
        }
        case Collider2D::LocalShape::Kind::Polygon:
            for (const auto& piece : shape.pieces) {
                if (piece.size() < 3 || piece.size() > b2_maxPolygonVertices)
                    continue;
                b2Vec2 v[b2_maxPolygonVertices];
                const int n = static_cast<int>(piece.size());
                for (int i = 0; i < n; ++i)
                    v[i] = toBody(piece[i]);
                // Skip slivers Box2D would reject (it asserts on degenerate hulls).
                float area = 0.0f;
                bool ok = true;
                for (int i = 0; i < n; ++i) {
                    // The sum of cross products is twice the signed area, 2 for a unit square. A
                    // mirrored scale makes it negative, hence the fabs below.
                    area += b2Cross(v[i], v[(i + 1) % n]);
                    ok = ok && b2Distance(v[i], v[(i + 1) % n]) > MIN_SIDE && v[i].IsValid();
                }
                if (!ok || std::fabs(area) * 0.5f < MIN_SIDE * MIN_SIDE)
                    continue;
                b2PolygonShape polygon;
                polygon.Set(v, n);
                add(polygon);
            }
            break;
        case Collider2D::LocalShape::Kind::Edges:
            for (const auto& chain : shape.pieces) {
                // A chain of n points gives up to n - 1 separate edges; one that is too short or
                // not finite is left out without dropping the rest.
                for (std::size_t i = 1; i < chain.size(); ++i) {
                    b2Vec2 a = toBody(chain[i - 1]), b = toBody(chain[i]);
                    if (!(b2Distance(a, b) > MIN_SIDE) || !a.IsValid() || !b.IsValid())
                        continue;
                    b2EdgeShape edge;
                    edge.SetTwoSided(a, b);
                    add(edge);
                }
            }
            break;
    }
    // New fixtures with density make Box2D recompute the mass, so the rigid body's mass is applied
    // after the last one.
    if (rb)
        ApplyMass(*rb);
}

// Moves the centre into the body's frame, where the shape's points are stored, and compares
// squared distances. The tests are strict: two circles that exactly touch do not overlap.
bool CircleOverlapsFixture(const b2Fixture& f, b2Vec2 center, float radius) {
    const b2Transform& xf = f.GetBody()->GetTransform();
    const b2Vec2 p = b2MulT(xf, center);
    auto segmentDistance2 = [](b2Vec2 q, b2Vec2 a, b2Vec2 b) {
        b2Vec2 ab = b - a;
        float len2 = b2Dot(ab, ab);
        // Clamping t keeps the nearest point on the segment: for a (0,0), b (4,0) and q (6,1), t
        // is 1.5, clamped to 1, and the squared distance is 5. A zero-length segment counts as
        // point a.
        float t = len2 > 0.0f ? b2Clamp(b2Dot(q - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
        b2Vec2 d = q - (a + t * ab);
        return b2Dot(d, d);
    };
    const float r2 = radius * radius;
    switch (f.GetType()) {
        case b2Shape::e_circle: {
            auto* c = static_cast<const b2CircleShape*>(f.GetShape());
            float sum = c->m_radius + radius;
            b2Vec2 d = p - c->m_p;
            return b2Dot(d, d) < sum * sum;
        }
        case b2Shape::e_polygon: {
            auto* poly = static_cast<const b2PolygonShape*>(f.GetShape());
            // The centre is inside when it lies in front of no face; this catches a small circle
            // deep within the polygon, far from every side.
            bool inside = true;
            float best = std::numeric_limits<float>::infinity();
            for (int i = 0; i < poly->m_count; ++i) {
                b2Vec2 a = poly->m_vertices[i], b = poly->m_vertices[(i + 1) % poly->m_count];
                if (b2Dot(poly->m_normals[i], p - a) > 0.0f)
                    inside = false;
                best = std::min(best, segmentDistance2(p, a, b));
            }
            return inside || best < r2;
        }
        case b2Shape::e_edge: {
            auto* e = static_cast<const b2EdgeShape*>(f.GetShape());
            return segmentDistance2(p, e->m_vertex1, e->m_vertex2) < r2;
        }
        default:
            return false;
    }
}

}  // namespace hf
