#pragma once
// The engine demo scene ("hollowfen --demo render"): tiles, walls casting shadows, lamps, an
// animated character with a flashlight, particles, world and screen text, camera shake.

namespace hf {

class Application;
class RenderSystem;

// Builds the demo scene in app's active scene. `render` (borrowed, may be null) feeds the
// on-screen statistics line. Everything moves with the application clock, so a headless run of
// N frames always ends on the same picture.
void BuildEngineDemo(Application& app, RenderSystem* render);

}  // namespace hf
