/*
 * Simulates particles in world space and draws each as one sprite piece. Update passes the frame
 * time to Simulate, which ages and moves the live particles, removes expired ones and then emits
 * new ones; Emit also serves direct bursts. The object's position is read only at birth, so
 * particles do not follow it afterwards. Size and colour are derived from age when drawing.
 */
#include "engine/render/ParticleSystem.h"

#include <cmath>

#include <SDL2/SDL.h>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/DrawContext.h"
#include "engine/render/SpriteLibrary.h"

namespace hf {

float ParticleSystem::Random01() {
    // Seeding waits for the first number, so a seed set before then takes effect. The state must
    // not be 0, because xorshift would stay there.
    if (rng == 0)
        rng = seed ? seed : 1u;
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    // 24 bits fit a float exactly, so the result stays below 1.
    return static_cast<float>(rng & 0xFFFFFF) / static_cast<float>(0x1000000);
}

void ParticleSystem::Awake() {
    if (playOnAwake)
        playing = true;
}

void ParticleSystem::Emit(int count) {
    const Vec2 origin = transform().position().XY();
    for (int i = 0; i < count && static_cast<int>(particles.size()) < maxParticles; ++i) {
        // Direction 90 with spread 60 gives angles from 60 up to 120.
        const float angle = direction + (Random01() - 0.5f) * spread;
        const float speed = speedMin + (speedMax - speedMin) * Random01();
        particles.push_back({origin, Vec2{1, 0}.Rotated(angle) * speed, 0.0f});
    }
}

void ParticleSystem::Simulate(float dt) {
    if (dt <= 0)
        return;
    const float life = lifetime > 1e-4f ? lifetime : 1e-4f;
    // The power makes drag independent of the frame rate: damping 0.5 over two steps of 0.5 s
    // gives 0.707 * 0.707 = 0.5.
    const float drag = damping >= 1.0f ? 1.0f : std::pow(std::max(0.0f, damping), dt);
    for (Particle& p : particles) {
        p.age += dt;
        p.velocity = (p.velocity + gravity * dt) * drag;
        p.position += p.velocity * dt;
    }
    // Removal comes before emission to free room under maxParticles.
    std::erase_if(particles, [life](const Particle& p) { return p.age >= life; });
    if (playing && emissionRate > 0) {
        emitDebt += emissionRate * dt;
        // At 30 per second and a dt of 0.05, 1.5 particles are owed: one is emitted and 0.5
        // carries over.
        const int n = static_cast<int>(emitDebt);
        emitDebt -= static_cast<float>(n);
        Emit(n);
    }
}

void ParticleSystem::Update() {
    Simulate(Time::Main().deltaTime);
}

Rect ParticleSystem::WorldBounds() const {
    if (particles.empty()) {
        const Vec2 p = transform().position().XY();
        return {p.x, p.y, 0, 0};
    }
    Vec2 lo = particles.front().position, hi = lo;
    for (const Particle& p : particles) {
        lo = {std::min(lo.x, p.position.x), std::min(lo.y, p.position.y)};
        hi = {std::max(hi.x, p.position.x), std::max(hi.y, p.position.y)};
    }
    // A particle reaches half its size from its position, so a margin of the larger full size
    // covers it at either end of its life.
    const float m = std::max(startSize, endSize);
    return Rect::FromMinMax(lo - Vec2{m, m}, hi + Vec2{m, m});
}

void ParticleSystem::Draw(DrawContext& ctx) {
    if (particles.empty())
        return;
    if (!sprite_ && ctx.sprites) {
        sprite_ = spriteName_.empty() ? ctx.sprites->White() : ctx.sprites->Get(spriteName_);
        if (!sprite_)
            sprite_ = ctx.sprites->White();
    }
    if (!sprite_)
        return;
    const float life = lifetime > 1e-4f ? lifetime : 1e-4f;
    for (const Particle& p : particles) {
        const float t = Clamp01(p.age / life);
        const float size = Lerp(startSize, endSize, t);
        const Color c = Lerp(startColor, endColor, t);
        const float h = size * 0.5f;
        DrawSpritePiece(ctx, *sprite_, sprite_->x, sprite_->y, sprite_->w, sprite_->h, -h, -h, h, h,
                        SpriteXform{p.position, 0, {1, 1}}, c, false, false,
                        additive ? PieceBlend::Additive : PieceBlend::Alpha);
    }
}

}  // namespace hf
