/*
 * Runs one Box2D world per application: it steps the simulation, keeps objects and bodies in
 * agreement, reports trigger overlaps and answers line and overlap queries. Of creates a world on
 * demand and ties its life to the application's shutdown. Each Step copies hand-made transform
 * changes into the bodies, simulates, writes the results back, then compares the trigger pairs
 * found now with those of the previous step and delivers the differences as enter and exit events.
 * Queries do not sync transforms; they only rebuild colliders queued as dirty, then filter what
 * Box2D finds by layer mask and trigger setting.
 */
#include "engine/physics/Physics2D.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/physics/internal/PhysicsWorld.h"

namespace hf {

namespace {

// Solver passes per step; more passes resolve contacts and joints more accurately but take more
// time.
constexpr int VELOCITY_ITERATIONS = 8;
constexpr int POSITION_ITERATIONS = 3;
// Box2D moves a body at most b2_maxTranslation per step; MovePosition beyond that teleports.
constexpr float MAX_SWEEP = 0.95f * b2_maxTranslation;

// The application pointer serves as the lookup key, compared by address; the entry owns the world.
struct WorldEntry {
    const Application* app;
    std::unique_ptr<Physics2D> world;
};
std::vector<WorldEntry>& Worlds() {
    static std::vector<WorldEntry> worlds;
    return worlds;
}

// Guards the matrix index and the bit shifts, which are undefined for a layer outside 0..31. The
// what argument names the calling method in the message.
void CheckLayer(int layer, const char* what) {
    if (layer < 0 || layer >= LayerMask::LAYER_COUNT)
        throw std::out_of_range(std::string("Physics2D::") + what + ": layer " +
                                std::to_string(layer));
}

// Fixtures in an AABB, gathered into a reused vector.
struct GatherFixtures : b2QueryCallback {
    std::vector<b2Fixture*>* out;
    bool ReportFixture(b2Fixture* fixture) override {
        out->push_back(fixture);
        return true;
    }
};

}  // namespace

// One direction is enough, because IgnoreLayerCollision writes both halves of the matrix and so
// keeps it symmetric.
bool LayerFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    const int la = PhysicsAccess::LayerOf(*ColliderOf(a));
    const int lb = PhysicsAccess::LayerOf(*ColliderOf(b));
    return ((*matrix)[la] >> lb) & 1u;
}

Physics2D& Physics2D::Of(Application& app) {
    if (Physics2D* existing = Find(app))
        return *existing;
    std::unique_ptr<Physics2D> world(new Physics2D(app));
    Physics2D& ref = *world;
    Worlds().push_back({&app, std::move(world)});
    // The world dies with the application, before its objects: they find no world then.
    app.onShutdown.SubscribeForever([appPtr = &app] {
        auto& worlds = Worlds();
        auto it = std::find_if(worlds.begin(), worlds.end(),
                               [&](const WorldEntry& e) { return e.app == appPtr; });
        if (it != worlds.end()) {
            // The world leaves the list before it is destroyed, so Find already returns null while
            // its destructor runs.
            std::unique_ptr<Physics2D> dying = std::move(it->world);
            worlds.erase(it);
            dying.reset();
        }
    });
    return ref;
}

Physics2D& Physics2D::Main() {
    return Of(Application::Require());
}

Physics2D* Physics2D::Find(const Application& app) {
    for (const WorldEntry& e : Worlds()) {
        if (e.app == &app)
            return e.world.get();
    }
    return nullptr;
}

Physics2D::Physics2D(Application& app) : impl_(std::make_unique<Impl>(app)) {
    // All bits set: every layer collides with every other until told otherwise.
    impl_->matrix.fill(LayerMask::EVERYTHING);
    // The fixed time step is read on each run, so a change to it takes effect at the next step.
    impl_->stepSystem = app.AddSystem(FramePhase::FixedUpdate, 0, "Physics2D step",
                                      [this] { Step(impl_->app->time.fixedDeltaTime); });
}

Physics2D::~Physics2D() {
    // Colliders and bodies outlive the world at shutdown: leave them with nothing to free.
    for (Collider2D* c : impl_->colliders) {
        // With world_ null, the collider's later OnDisable, OnDestroy and destructor skip
        // Unregister, so none of them touches the freed Box2D world. No exit hooks are called
        // here.
        c->world_ = nullptr;
        c->worldIndex_ = -1;
        c->body_ = nullptr;
        c->ownsBody_ = false;
        c->rigidbody_ = nullptr;
        c->fixtures_.clear();
    }
    for (Rigidbody2D* rb : impl_->bodies) {
        rb->world_ = nullptr;
        rb->worldIndex_ = -1;
        rb->body_ = nullptr;
    }
}

Vec2 Physics2D::gravity() const {
    return FromB2(impl_->world.GetGravity());
}
void Physics2D::SetGravity(Vec2 g) {
    impl_->world.SetGravity(ToB2(g));
}

bool Physics2D::GetIgnoreLayerCollision(int a, int b) const {
    CheckLayer(a, "GetIgnoreLayerCollision");
    CheckLayer(b, "GetIgnoreLayerCollision");
    // The matrix stores "collides", so the bit is inverted to answer "ignored".
    return !((impl_->matrix[a] >> b) & 1u);
}

void Physics2D::IgnoreLayerCollision(int a, int b, bool ignore) {
    CheckLayer(a, "IgnoreLayerCollision");
    CheckLayer(b, "IgnoreLayerCollision");
    if (ignore) {
        // Both halves are written to keep the matrix symmetric: ignoring layers 2 and 5 clears bit
        // 5 of row 2 and bit 2 of row 5.
        impl_->matrix[a] &= ~(1u << b);
        impl_->matrix[b] &= ~(1u << a);
    } else {
        impl_->matrix[a] |= 1u << b;
        impl_->matrix[b] |= 1u << a;
    }
    // Contacts are filtered when fixtures start to touch: let every fixture be judged again.
    for (Collider2D* c : impl_->colliders) {
        for (b2Fixture* f : PhysicsAccess::Fixtures(*c))
            f->Refilter();
    }
}

std::uint32_t Physics2D::GetLayerCollisionMask(int layer) const {
    CheckLayer(layer, "GetLayerCollisionMask");
    return impl_->matrix[layer];
}

int Physics2D::ColliderCount() const {
    return static_cast<int>(impl_->colliders.size());
}
// Counts the pairs found by the last step, less those ended since by colliders that left the
// world.
int Physics2D::TriggerPairCount() const {
    return static_cast<int>(impl_->pairs.size());
}

// Bodies go first because Build converts points into the body's current frame; rebuilding
// colliders before that would fit them to the old pose.
void Physics2D::SyncTransforms() {
    Impl& w = *impl_;
    // Bodies whose object was moved by hand follow it.
    for (Rigidbody2D* rb : w.bodies) {
        if (!rb->body_)
            continue;
        const Transform& t = rb->transform();
        Vec3 p = t.position();
        float r = t.rotation();
        // The synced values are what the last sync or step left in the transform, so an exact
        // match means nobody has moved the object since.
        if (p == rb->syncedPosition_ && r == rb->syncedRotation_)
            continue;
        rb->body_->SetTransform(b2Vec2(p.x, p.y), r * DEG2RAD);
        rb->body_->SetAwake(true);
        // Read back from the body so that the step's test for a changed angle compares like with
        // like.
        rb->syncedAngle_ = rb->body_->GetAngle();
        rb->syncedPosition_ = p;
        rb->syncedRotation_ = r;
    }
    // Colliders that moved, turned, changed layer or settings are rebuilt.
    for (std::size_t i = 0; i < w.colliders.size(); ++i) {
        Collider2D* c = w.colliders[i];
        if (PhysicsAccess::NeedsRebuild(*c))
            PhysicsAccess::Build(*this, *c);
    }
    // Dirty colliders count as needing a rebuild, so the loop above has dealt with whatever was
    // queued.
    w.dirty.clear();
}

// The light version of SyncTransforms used by queries: it visits only queued colliders. An object
// merely moved by hand is not noticed here until the next sync or a MarkDirty call.
void Physics2D::BuildPending() {
    Impl& w = *impl_;
    for (std::size_t i = 0; i < w.dirty.size(); ++i) {
        // A queued collider may since have been destroyed, have left this world, or have been
        // built already by its own OverlapPoint.
        if (Collider2D* c = w.dirty[i].Get(); c && c->world_ == this && c->dirty_)
            PhysicsAccess::Build(*this, *c);
    }
    w.dirty.clear();
}

void Physics2D::Step(float seconds) {
    Impl& w = *impl_;
    // Also rejects NaN, and keeps the division by seconds below from dividing by zero.
    if (!(seconds > 0.0f))
        return;
    SyncTransforms();
    w.lastStep = seconds;

    // MovePosition: sweep to the target within this step, then restore the velocity.
    struct Moved {
        Rigidbody2D* rb;
        b2Vec2 velocity;
    };
    std::vector<Moved> moved;
    for (Rigidbody2D* rb : w.bodies) {
        if (!rb->hasMoveTarget_ || !rb->body_)
            continue;
        // The target is used up by this step; a body without a new MovePosition moves by its own
        // velocity next time.
        rb->hasMoveTarget_ = false;
        b2Body* body = rb->body_;
        b2Vec2 delta = ToB2(rb->moveTarget_) - body->GetPosition();
        // Box2D does not move a sleeping body, so it must be awake for the sweep to happen.
        body->SetAwake(true);
        if (delta.Length() > MAX_SWEEP) {
            // Further than one step may carry a body: jump there instead.
            body->SetTransform(ToB2(rb->moveTarget_), body->GetAngle());
            continue;
        }
        moved.push_back({rb, body->GetLinearVelocity()});
        // The velocity that covers the distance in exactly one step: 0.1 units in 0.02 s needs 5
        // units per second. The body still collides on its way, unlike after SetTransform.
        body->SetLinearVelocity(b2Vec2(delta.x / seconds, delta.y / seconds));
    }

    w.world.Step(seconds, VELOCITY_ITERATIONS, POSITION_ITERATIONS);

    // Without this the sweep velocity would stay and the body would fly on past its target.
    for (const Moved& m : moved) {
        if (m.rb->body_)
            m.rb->body_->SetLinearVelocity(m.velocity);
    }
    // Moving bodies carry their objects.
    for (Rigidbody2D* rb : w.bodies) {
        b2Body* body = rb->body_;
        // Static bodies are not moved by the simulation, so their objects have nothing to take
        // over.
        if (!body || body->GetType() == b2_staticBody)
            continue;
        Transform& t = rb->transform();
        // The simulation is flat, so the object's z is carried over unchanged.
        Vec3 old = t.position();
        b2Vec2 p = body->GetPosition();
        if (p.x != old.x || p.y != old.y)
            t.SetPosition({p.x, p.y, old.z});
        // Degrees to radians and back is not exact: write the angle only when it changed.
        if (!rb->freezeRotation_ && body->GetAngle() != rb->syncedAngle_)
            t.SetRotation(body->GetAngle() * RAD2DEG);
        rb->syncedAngle_ = body->GetAngle();
        // Read back from the transform after writing, so rounding in the write is not mistaken for
        // a move by hand at the next sync.
        rb->syncedPosition_ = t.position();
        rb->syncedRotation_ = t.rotation();
    }

    // Trigger overlaps of moving colliders (attached to a dynamic or kinematic body).
    std::vector<Impl::Pair>& now = w.scratchPairs;
    // The scratch vectors live in the world and are reused, which spares allocations on every
    // step.
    now.clear();
    GatherFixtures gather;
    gather.out = &w.scratchFixtures;
    // Only colliders on moving bodies search, but they can find static ones. Two static colliders
    // therefore never form a pair here.
    for (Collider2D* c : w.colliders) {
        Rigidbody2D* rb = c->rigidbody_;
        if (!rb || !rb->body_ || rb->body_->GetType() == b2_staticBody)
            continue;
        const int layer = PhysicsAccess::LayerOf(*c);
        for (b2Fixture* f : c->fixtures_) {
            w.scratchFixtures.clear();
            // Build makes only circles, polygons and single edges, which have one child each, so
            // child index 0 covers the whole fixture.
            w.world.QueryAABB(&gather, f->GetAABB(0));
            for (b2Fixture* g : w.scratchFixtures) {
                Collider2D* other = ColliderOf(g);
                // Parts of one body do not trigger each other, even when they belong to different
                // colliders.
                if (other == c || g->GetBody() == f->GetBody())
                    continue;
                // At least one side must be a trigger; two solid colliders are left to Box2D's
                // contacts.
                if (!c->isTrigger_ && !other->isTrigger_)
                    continue;
                if (!((w.matrix[layer] >> PhysicsAccess::LayerOf(*other)) & 1u))
                    continue;
                // The query only compares bounding boxes, which are larger than the shapes, so the
                // exact shapes are tested here.
                if (!b2TestOverlap(f->GetShape(), 0, g->GetShape(), 0, f->GetBody()->GetTransform(),
                                   g->GetBody()->GetTransform())) {
                    continue;
                }
                // The lower address goes first, so a pair found from both sides, or through
                // several fixtures, comes out equal and is reduced to one entry below.
                now.push_back(c < other ? Impl::Pair{c, other} : Impl::Pair{other, c});
            }
        }
    }
    // Sorted order is needed three times: by unique, by the merge with the previous pairs and by
    // the binary search during delivery.
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());

    // The Refs tell whether the colliders still live; the raw pointers serve only as the key for
    // finding the pair again.
    struct Event {
        Ref<Collider2D> a, b;
        Collider2D* pa;
        Collider2D* pb;
        bool enter;
    };
    std::vector<Event> events;
    {
        // Merges two sorted lists: with {P, Q} before and {Q, R} now, P gives an exit, R gives an
        // enter and Q, present in both, gives nothing.
        std::size_t i = 0, j = 0;
        const auto& before = w.pairs;
        while (i < before.size() || j < now.size()) {
            if (j == now.size() || (i < before.size() && before[i] < now[j])) {
                events.push_back(
                    {before[i].first, before[i].second, before[i].first, before[i].second, false});
                ++i;
            } else if (i == before.size() || now[j] < before[i]) {
                events.push_back({now[j].first, now[j].second, now[j].first, now[j].second, true});
                ++j;
            } else {
                ++i;
                ++j;
            }
        }
    }
    // Swapped only after the merge, since before refers to w.pairs, and ahead of the hooks, so
    // that EndPairs edits the new list.
    w.pairs.swap(now);
    if (events.empty())
        return;

    // Deliver after the step. Hooks may disable or destroy colliders (their pairs then end at
    // once, with their own exits), so each event is checked against the current pairs.
    for (const Event& e : events) {
        Collider2D* a = e.a.Get();
        Collider2D* b = e.b.Get();
        if (!a || !b)
            continue;
        // An enter still holds if the pair is in the list, an exit if it is not.
        bool present = std::binary_search(w.pairs.begin(), w.pairs.end(), Impl::Pair{e.pa, e.pb});
        if (present != e.enter)
            continue;  // a hook changed it meanwhile
        PhysicsAccess::Deliver(*a, *b, e.enter);
        // Looked up again because the first delivery may have destroyed either collider.
        if (Collider2D* a2 = e.a.Get(), *b2 = e.b.Get(); a2 && b2)
            PhysicsAccess::Deliver(*b2, *a2, e.enter);
    }
}

namespace {

// The layer's bit must be in the mask, and triggers count only when the query asks for them.
bool Accept(const Collider2D& c, std::uint32_t mask, bool hitTriggers) {
    return ((mask >> PhysicsAccess::LayerOf(c)) & 1u) && (hitTriggers || !c.isTrigger());
}

// Steers Box2D's ray through its return value: it gathers either all hits or, by shortening the
// ray at each one, just the nearest.
struct RayCollector : b2RayCastCallback {
    const Physics2D* physics;
    std::uint32_t mask;
    bool hitTriggers;
    bool all;
    std::vector<RaycastHit2D>* hits;
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override {
        Collider2D* c = ColliderOf(fixture);
        if (!Accept(*c, mask, hitTriggers))
            return -1.0f;
        RaycastHit2D hit;
        hit.collider = c;
        hit.point = FromB2(point);
        hit.normal = FromB2(normal);
        hit.fraction = fraction;
        if (all) {
            hits->push_back(hit);
            // One keeps the ray at full length, so farther fixtures are reported too.
            return 1.0f;
        }
        if (hits->empty())
            hits->push_back(hit);
        else if (fraction < hits->front().fraction)
            hits->front() = hit;
        // Clips the ray to this hit, so that Box2D need not look at anything beyond it.
        return fraction;
    }
};

}  // namespace

// Collects colliders holding the start point first, then ray hits, and returns each collider once,
// nearest first.
std::vector<RaycastHit2D> Physics2D::LinecastAll(Vec2 from, Vec2 to, std::uint32_t mask) {
    std::vector<RaycastHit2D> hits;
    BuildPending();
    Impl& w = *impl_;
    const float length = Distance(from, to);
    if (queriesStartInColliders) {
        for (Collider2D* c : OverlapPointAll(from, mask)) {
            RaycastHit2D hit;
            hit.collider = c;
            hit.point = from;
            // Inside a shape there is no surface to take a normal from, so it points back along
            // the line: from (0, 0) to (3, 4) gives (-0.6, -0.8). A zero-length line gets a zero
            // normal.
            hit.normal = length > 0.0f ? (from - to) / length : Vec2{};
            hits.push_back(hit);
        }
    }
    // Box2D asserts on a ray without length, so such a line finds only the colliders at its start.
    if (length > 0.0f) {
        RayCollector collector;
        collector.physics = this;
        collector.mask = mask;
        collector.hitTriggers = queriesHitTriggers;
        collector.all = true;
        collector.hits = &hits;
        // Marks where the start hits end and the ray hits begin, for the removal below.
        std::size_t inside = hits.size();
        w.world.RayCast(&collector, ToB2(from), ToB2(to));
        // A collider the line starts in is reported once, at the start.
        hits.erase(std::remove_if(hits.begin() + static_cast<std::ptrdiff_t>(inside), hits.end(),
                                  [&](const RaycastHit2D& h) {
                                      for (std::size_t k = 0; k < inside; ++k)
                                          if (hits[k].collider == h.collider)
                                              return true;
                                      return false;
                                  }),
                   hits.end());
    }
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) {
        return a.fraction < b.fraction;
    });
    // A polygon collider is several fixtures: keep its nearest hit only.
    std::vector<RaycastHit2D> unique;
    // The list is sorted by now, so the first entry met for a collider is its nearest.
    for (const RaycastHit2D& h : hits) {
        bool seen = false;
        for (const RaycastHit2D& u : unique)
            seen = seen || u.collider == h.collider;
        if (!seen)
            unique.push_back(h);
    }
    for (RaycastHit2D& h : unique)
        h.distance = h.fraction * length;
    return unique;
}

// Returns a collider that holds the start point at once, without casting; otherwise the ray is
// clipped at each hit until the nearest one is left.
RaycastHit2D Physics2D::Linecast(Vec2 from, Vec2 to, std::uint32_t mask) {
    BuildPending();
    Impl& w = *impl_;
    const float length = Distance(from, to);
    if (queriesStartInColliders) {
        if (Collider2D* inside = OverlapPoint(from, mask)) {
            RaycastHit2D hit;
            hit.collider = inside;
            hit.point = from;
            hit.normal = length > 0.0f ? (from - to) / length : Vec2{};
            return hit;
        }
    }
    if (!(length > 0.0f))
        return {};
    std::vector<RaycastHit2D> hits;
    hits.reserve(1);
    RayCollector collector;
    collector.physics = this;
    collector.mask = mask;
    collector.hitTriggers = queriesHitTriggers;
    collector.all = false;
    collector.hits = &hits;
    w.world.RayCast(&collector, ToB2(from), ToB2(to));
    if (hits.empty())
        return {};
    hits.front().distance = hits.front().fraction * length;
    return hits.front();
}

namespace {

// Colliders whose fixtures satisfy test, over the fixtures in aabb; unique, in query order.
template <typename Test>
void CollectOverlaps(Physics2D::Impl& w, const b2AABB& aabb, std::uint32_t mask, bool hitTriggers,
                     bool firstOnly, Test test, std::vector<Collider2D*>& out) {
    // The bounding-box query gives candidates; layer mask, trigger setting and the caller's exact
    // test then decide.
    GatherFixtures gather;
    std::vector<b2Fixture*> fixtures;
    gather.out = &fixtures;
    w.world.QueryAABB(&gather, aabb);
    for (b2Fixture* f : fixtures) {
        Collider2D* c = ColliderOf(f);
        if (!Accept(*c, mask, hitTriggers))
            continue;
        // A collider may own several fixtures. Checking for it before the exact test avoids both
        // duplicates and needless shape tests.
        if (std::find(out.begin(), out.end(), c) != out.end())
            continue;
        if (!test(*f))
            continue;
        out.push_back(c);
        if (firstOnly)
            return;
    }
}

}  // namespace

std::vector<Collider2D*> Physics2D::OverlapPointAll(Vec2 point, std::uint32_t mask) {
    BuildPending();
    Impl& w = *impl_;
    std::vector<Collider2D*> out;
    b2Vec2 p = ToB2(point);
    b2AABB box;
    // A tiny margin turns the point into a box for the tree search; TestPoint on the exact point
    // still decides, so the margin admits no extra colliders.
    box.lowerBound = p - b2Vec2(1e-4f, 1e-4f);
    box.upperBound = p + b2Vec2(1e-4f, 1e-4f);
    CollectOverlaps(
        w, box, mask, queriesHitTriggers, false, [&](b2Fixture& f) { return f.TestPoint(p); }, out);
    return out;
}

Collider2D* Physics2D::OverlapPoint(Vec2 point, std::uint32_t mask) {
    std::vector<Collider2D*> all = OverlapPointAll(point, mask);
    // The first in Box2D's query order, which says nothing about nearness or drawing order.
    return all.empty() ? nullptr : all.front();
}

std::vector<Collider2D*> Physics2D::OverlapCircleAll(Vec2 center, float radius,
                                                     std::uint32_t mask) {
    BuildPending();
    Impl& w = *impl_;
    std::vector<Collider2D*> out;
    // Negative and NaN radii find nothing. Zero is allowed and still matches a polygon that
    // contains the centre.
    if (!(radius >= 0.0f))
        return out;
    b2Vec2 c = ToB2(center);
    b2AABB box;
    box.lowerBound = c - b2Vec2(radius, radius);
    box.upperBound = c + b2Vec2(radius, radius);
    CollectOverlaps(
        w, box, mask, queriesHitTriggers, false,
        [&](b2Fixture& f) { return CircleOverlapsFixture(f, c, radius); }, out);
    return out;
}

Collider2D* Physics2D::OverlapCircle(Vec2 center, float radius, std::uint32_t mask) {
    std::vector<Collider2D*> all = OverlapCircleAll(center, radius, mask);
    return all.empty() ? nullptr : all.front();
}

std::vector<Collider2D*> Physics2D::OverlapBoxAll(Vec2 center, Vec2 size, float angle,
                                                  std::uint32_t mask) {
    BuildPending();
    Impl& w = *impl_;
    std::vector<Collider2D*> out;
    // An empty, negative or NaN side finds nothing, which also keeps a degenerate polygon from
    // reaching Box2D.
    if (!(size.x > 0.0f) || !(size.y > 0.0f))
        return out;
    b2PolygonShape box;
    // SetAsBox takes half sizes, so a 4 by 2 box passes 2 and 1.
    box.SetAsBox(size.x * 0.5f, size.y * 0.5f);
    // Box2D gives polygons a thin skin that widens overlap tests; removing it keeps the query box
    // at the size asked for.
    box.m_radius = 0.0f;
    b2Transform xf(ToB2(center), b2Rot(angle * DEG2RAD));
    b2AABB aabb;
    // A turned box needs larger upright bounds for the tree search, so they are computed from its
    // transform rather than from size.
    box.ComputeAABB(&aabb, xf, 0);
    CollectOverlaps(
        w, aabb, mask, queriesHitTriggers, false,
        [&](b2Fixture& f) {
            return b2TestOverlap(&box, 0, f.GetShape(), 0, xf, f.GetBody()->GetTransform());
        },
        out);
    return out;
}

Collider2D* Physics2D::OverlapBox(Vec2 center, Vec2 size, float angle, std::uint32_t mask) {
    std::vector<Collider2D*> all = OverlapBoxAll(center, size, angle, mask);
    return all.empty() ? nullptr : all.front();
}

}  // namespace hf
