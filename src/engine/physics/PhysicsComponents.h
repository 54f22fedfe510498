// Registers the physics components with the core's reflection table (templates, inspector).
#pragma once

namespace hf {

// Adds "Rigidbody2D", "BoxCollider2D", "CircleCollider2D", "EdgeCollider2D" and
// "PolygonCollider2D" with their fields. Safe to call more than once.
void RegisterPhysicsComponents();

}  // namespace hf
