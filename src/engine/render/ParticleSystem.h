#pragma once
// A simple particle emitter: bursts and continuous emission, lifetime, speed, colour over life.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Renderer2D.h"
#include "engine/render/Sprite.h"

namespace hf {

class ParticleSystem : public Renderer2D {
public:
    // Seconds a particle lives (> 0).
    float lifetime = 1.0f;
    // Start speed in world units per second, picked in [speedMin, speedMax].
    float speedMin = 1.0f, speedMax = 2.0f;
    // Emission direction in degrees (0 = +x, counter-clockwise) and the spread around it.
    float direction = 90.0f;
    float spread = 360.0f;
    // World units per second squared added to the velocity (e.g. {0, -9.8}).
    Vec2 gravity{0, 0};
    // Velocity multiplier per second (1 = no drag).
    float damping = 1.0f;
    // Diameter in world units at birth and at death.
    float startSize = 0.2f, endSize = 0.05f;
    // Colour at birth and at death (interpolated linearly over the life).
    Color startColor = Color::White();
    Color endColor{1, 1, 1, 0};
    // Particles per second while playing (0 = bursts only).
    float emissionRate = 0.0f;
    // Upper bound of live particles; further emissions are dropped.
    int maxParticles = 500;
    // Emit continuously from the first frame.
    bool playOnAwake = true;
    // Particles are drawn additively (sparks, glow) instead of alpha blended.
    bool additive = false;
    // Seed of the emitter's random numbers (same seed, same particles).
    std::uint32_t seed = 12345;

    // Emits count particles now at the object's position.
    void Emit(int count);
    // Starts or stops continuous emission (live particles finish their life).
    void Play() { playing = true; }
    void Stop() { playing = false; }
    // True while continuous emission runs.
    bool IsPlaying() const { return playing; }
    // Removes every live particle.
    void Clear() { particles.clear(); }
    // Advances the simulation by dt seconds (Update calls it with the frame time).
    void Simulate(float dt);
    // Live particles.
    int ParticleCount() const { return static_cast<int>(particles.size()); }

    // Shape sprite of each particle; none draws a filled square of the colour.
    void SetSpriteName(std::string name) {
        spriteName_ = std::move(name);
        sprite_.reset();
    }
    // Sets the shape sprite directly.
    void SetSprite(SpritePtr s) {
        sprite_ = std::move(s);
        spriteName_ = sprite_ ? sprite_->name : std::string();
    }

    void Awake() override;
    void Update() override;
    Rect WorldBounds() const override;
    void Draw(DrawContext& ctx) override;

    struct Particle {
        Vec2 position, velocity;
        float age = 0;
    };
    // The live particles (world positions), oldest first.
    const std::vector<Particle>& Particles() const { return particles; }

private:
    float Random01();
    std::vector<Particle> particles;
    bool playing = false;
    // Fractional particles owed by continuous emission.
    float emitDebt = 0.0f;
    std::uint32_t rng = 0;
    SpritePtr sprite_;
    std::string spriteName_;
};

}  // namespace hf
