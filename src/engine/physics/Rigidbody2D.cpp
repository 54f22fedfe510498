/*
 * Keeps a rigid body's settings in the component and mirrors them into a Box2D body that exists
 * only while it is registered with a world. Most setters store the value and pass it on if there
 * is a body; Register builds the body from the stored values, and Unregister saves its velocities
 * before destroying it. Both also queue the affected colliders for rebuilding, because fixtures
 * belong to a body. Angles are degrees here and radians in Box2D.
 */
#include "engine/physics/Rigidbody2D.h"

#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/physics/internal/PhysicsWorld.h"

namespace hf {

namespace {
// Maps by name because the numbering differs: Box2D counts static as 0 and dynamic as 2, so a
// plain cast would not do. An unknown value becomes dynamic.
b2BodyType ToB2(Rigidbody2D::BodyType type) {
    switch (type) {
        case Rigidbody2D::BodyType::Kinematic:
            return b2_kinematicBody;
        case Rigidbody2D::BodyType::Static:
            return b2_staticBody;
        case Rigidbody2D::BodyType::Dynamic:
        default:
            return b2_dynamicBody;
    }
}
}  // namespace

// The Box2D body holds a pointer to this object, so it must not outlive it.
Rigidbody2D::~Rigidbody2D() {
    if (world_)
        PhysicsAccess::Unregister(*this);
}

void Rigidbody2D::SetBodyType(BodyType type) {
    bodyType_ = type;
    if (!body_)
        return;
    body_->SetType(ToB2(type));
    body_->SetAwake(true);
    // SetType makes Box2D recompute the mass from the fixtures, so the configured mass has to be
    // applied again afterwards.
    PhysicsAccess::ApplyMass(*this);
}

Vec2 Rigidbody2D::velocity() const {
    return body_ ? FromB2(body_->GetLinearVelocity()) : pendingVelocity_;
}

void Rigidbody2D::SetVelocity(Vec2 v) {
    pendingVelocity_ = v;
    if (body_) {
        body_->SetLinearVelocity(ToB2(v));
        // A zero velocity does not wake the body, so stopping a resting body repeatedly lets it
        // sleep on.
        if (v.SqrLength() > 0.0f)
            body_->SetAwake(true);
    }
}

float Rigidbody2D::angularVelocity() const {
    return body_ ? body_->GetAngularVelocity() * RAD2DEG : pendingAngularVelocity_;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
    pendingAngularVelocity_ = degreesPerSecond;
    if (body_) {
        body_->SetAngularVelocity(degreesPerSecond * DEG2RAD);
        body_->SetAwake(true);
    }
}

Vec2 Rigidbody2D::position() const {
    return body_ ? FromB2(body_->GetPosition()) : transform().position().XY();
}

// Only records the target; a later call replaces it and SetPosition cancels it.
void Rigidbody2D::MovePosition(Vec2 p) {
    if (bodyType_ == BodyType::Static)
        return;  // static bodies do not move
    hasMoveTarget_ = true;
    moveTarget_ = p;
}

// Teleports: the transform and the body are both set at once, and z is kept. A waiting move target
// is dropped, as it belongs to the old place.
void Rigidbody2D::SetPosition(Vec2 p) {
    Transform& t = transform();
    t.SetPosition({p.x, p.y, t.position().z});
    hasMoveTarget_ = false;
    if (body_) {
        body_->SetTransform(ToB2(p), body_->GetAngle());
        body_->SetAwake(true);
        // Records the transform values that the body now matches.
        syncedPosition_ = t.position();
        syncedRotation_ = t.rotation();
        syncedAngle_ = body_->GetAngle();
    }
}

void Rigidbody2D::SetGravityScale(float scale) {
    gravityScale_ = scale;
    if (body_)
        body_->SetGravityScale(scale);
}

void Rigidbody2D::SetLinearDrag(float drag) {
    linearDrag_ = drag;
    if (body_)
        body_->SetLinearDamping(drag);
}

void Rigidbody2D::SetFreezeRotation(bool freeze) {
    freezeRotation_ = freeze;
    if (body_)
        body_->SetFixedRotation(freeze);
}

void Rigidbody2D::SetMass(float mass) {
    // Written as a negation so that NaN is refused too; the old mass stays when this throws.
    if (!(mass > 0.0f))
        throw std::invalid_argument("Rigidbody2D::SetMass: mass must be > 0");
    mass_ = mass;
    if (body_)
        PhysicsAccess::ApplyMass(*this);
}

void Rigidbody2D::SetContinuous(bool continuous) {
    continuous_ = continuous;
    if (body_)
        body_->SetBullet(continuous);
}

void Rigidbody2D::OnEnable() {
    PhysicsAccess::Register(Physics2D::Of(gameObject().application()), *this);
}

void Rigidbody2D::OnDisable() {
    if (world_)
        PhysicsAccess::Unregister(*this);
}

// Does nothing if OnDisable already unregistered the body, since world_ is then null.
void Rigidbody2D::OnDestroy() {
    if (world_)
        PhysicsAccess::Unregister(*this);
}

void PhysicsAccess::Register(Physics2D& world, Rigidbody2D& rb) {
    if (rb.world_)
        return;
    Physics2D::Impl& w = world.impl();
    Transform& t = rb.transform();
    b2BodyDef def;
    def.type = ToB2(rb.bodyType_);
    Vec3 p = t.position();
    def.position.Set(p.x, p.y);
    def.angle = t.rotation() * DEG2RAD;
    def.linearVelocity = ToB2(rb.pendingVelocity_);
    def.angularVelocity = rb.pendingAngularVelocity_ * DEG2RAD;
    def.gravityScale = rb.gravityScale_;
    def.linearDamping = rb.linearDrag_;
    def.fixedRotation = rb.freezeRotation_;
    def.bullet = rb.continuous_;
    // Leads from the Box2D body back to the component, whose address must therefore stay the same
    // while registered.
    def.userData.pointer = reinterpret_cast<uintptr_t>(&rb);
    rb.body_ = w.world.CreateBody(&def);
    rb.world_ = &world;
    // Remembers the slot in bodies so that Unregister can remove it without searching.
    rb.worldIndex_ = static_cast<int>(w.bodies.size());
    w.bodies.push_back(&rb);
    rb.syncedPosition_ = p;
    rb.syncedRotation_ = t.rotation();
    rb.syncedAngle_ = rb.body_->GetAngle();
    // Colliders on the object and below it now move with this body.
    for (Collider2D* c : rb.gameObject().GetComponentsInChildren<Collider2D>(true)) {
        if (c->world_ == &world) {
            DestroyFixtures(world, *c);
            MarkDirty(world, *c);
        }
    }
}

void PhysicsAccess::Unregister(Rigidbody2D& rb) {
    Physics2D* world = rb.world_;
    if (!world)
        return;
    Physics2D::Impl& w = world->impl();
    // Must be read before the body is destroyed; the next Register starts from these values.
    rb.pendingVelocity_ = FromB2(rb.body_->GetLinearVelocity());
    rb.pendingAngularVelocity_ = rb.body_->GetAngularVelocity() * RAD2DEG;
    // Its colliders fall back to the next body up, or become static.
    for (Collider2D* c : w.colliders) {
        if (c->rigidbody_ == &rb) {
            c->fixtures_.clear();  // destroyed with the body below
            c->body_ = nullptr;
            c->rigidbody_ = nullptr;
            c->dirty_ = false;
            MarkDirty(*world, *c);
        }
    }
    // Box2D frees the fixtures along with the body, so the colliders had to drop their pointers
    // first. Box2D does not allow this call during a world step.
    w.world.DestroyBody(rb.body_);
    rb.body_ = nullptr;
    const int i = rb.worldIndex_;
    // Fills the gap with the last entry: removing B from A, B, C moves C to slot 1 and updates its
    // index. If rb is itself last, it is briefly given its own index again, so worldIndex_ is
    // reset only afterwards.
    w.bodies[i] = w.bodies.back();
    w.bodies[i]->worldIndex_ = i;
    w.bodies.pop_back();
    rb.world_ = nullptr;
    rb.worldIndex_ = -1;
}

// Gives a dynamic body the configured mass while keeping the distribution that its shapes produce;
// other body types have no mass to set.
void PhysicsAccess::ApplyMass(Rigidbody2D& rb) {
    b2Body* body = rb.body_;
    if (!body || body->GetType() != b2_dynamicBody)
        return;
    // Starts again from the fixtures, so repeated calls do not scale an already scaled inertia.
    body->ResetMassData();
    b2MassData md;
    body->GetMassData(&md);
    if (md.mass > 0.0f) {
        // Inertia grows in step with mass: shapes of mass 4 and inertia 2 with mass_ 10 give k =
        // 2.5 and inertia 5.
        float k = rb.mass_ / md.mass;
        md.I *= k;
        md.mass = rb.mass_;
    } else {
        md.mass = rb.mass_;
    }
    body->SetMassData(&md);
}

}  // namespace hf
