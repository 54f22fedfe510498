// A rigid body: makes its object (and the colliders on it and below it) move by physics.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

class b2Body;

namespace hf {

class Physics2D;
class Collider2D;

class Rigidbody2D : public Component {
public:
    enum class BodyType {
        Dynamic,    // moved by forces, velocity and contacts
        Kinematic,  // moved only by its velocity and MovePosition; pushes dynamic bodies
        Static,     // does not move
    };

    ~Rigidbody2D() override;

    BodyType bodyType() const { return bodyType_; }
    // Switches the kind of body, also while simulated (velocity is kept for moving kinds).
    void SetBodyType(BodyType type);
    bool isKinematic() const { return bodyType_ == BodyType::Kinematic; }

    // Linear velocity in world units per second.
    Vec2 velocity() const;
    void SetVelocity(Vec2 v);
    // Angular velocity in degrees per second.
    float angularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);

    // World position of the body (the object's x and y).
    Vec2 position() const;
    // Moves the body to p during the next step (sweeping through, so contacts and triggers
    // on the way are seen); the velocity is restored afterwards.
    void MovePosition(Vec2 p);
    // Places the body at p now (a teleport), also moving the object.
    void SetPosition(Vec2 p);

    // Multiplier of the world's gravity.
    float gravityScale() const { return gravityScale_; }
    void SetGravityScale(float scale);
    // Linear and angular damping.
    float linearDrag() const { return linearDrag_; }
    void SetLinearDrag(float drag);
    // No turning from contacts when set.
    bool freezeRotation() const { return freezeRotation_; }
    void SetFreezeRotation(bool freeze);
    // Mass in kilograms (dynamic bodies), > 0.
    float mass() const { return mass_; }
    void SetMass(float mass);
    // Continuous collision detection for fast bodies.
    bool continuous() const { return continuous_; }
    void SetContinuous(bool continuous);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class Physics2D;
    friend struct PhysicsAccess;

    BodyType bodyType_ = BodyType::Dynamic;
    float gravityScale_ = 1.0f;
    float linearDrag_ = 0.0f;
    bool freezeRotation_ = false;
    float mass_ = 1.0f;
    bool continuous_ = false;
    // Values set before the body exists, applied when it is created.
    Vec2 pendingVelocity_;
    float pendingAngularVelocity_ = 0.0f;

    // Physics-world state (see internal/PhysicsWorld.h).
    Physics2D* world_ = nullptr;
    int worldIndex_ = -1;
    b2Body* body_ = nullptr;
    bool hasMoveTarget_ = false;
    Vec2 moveTarget_;
    // The world pose the world last wrote to (or read from) the transform; a different
    // transform pose means someone moved the object, and the body follows it.
    Vec3 syncedPosition_;
    float syncedRotation_ = 0.0f;
    float syncedAngle_ = 0.0f;  // the body's angle (radians) when last synchronised
};

}  // namespace hf
