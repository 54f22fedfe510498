// Registration of the world's components and the contents of the world scene.
#pragma once

#include <string>
#include <vector>

namespace hf {
class Application;
class Scene;
class TemplateLibrary;
}  // namespace hf

namespace hf::world {

// Registers every reflected component the world's templates use (engine render and physics
// components, FloorData, the interaction framework, the props, the items and the world's own).
// Safe to call more than once.
void RegisterWorldComponents();

// Loads assets/templates (or `folder`) into lib after registering the components; returns the
// error messages of the files that failed.
std::vector<std::string> LoadWorldTemplates(TemplateLibrary& lib, const std::string& folder = "");

// Builds the world scene's fixed objects: "Root" with "Portals" and "Interactive Objects", and
// "Floors".
void BuildWorldSceneContents(Scene& scene);

// Registers the world scene (named sceneName) with app's scene manager.
void RegisterWorldScene(Application& app, const std::string& sceneName = "WorldScene");

}  // namespace hf::world
