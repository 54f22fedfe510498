#pragma once
// Registration of the render components with the reflection table (templates, inspector).

namespace hf {

// Registers Camera, CameraShaker, SpriteRenderer, TextRenderer, ScreenText, ParticleSystem,
// LightingSystem, LightSprite2D and ShadowCaster2D. Safe to call more than once.
void RegisterRenderComponents();

}  // namespace hf
