/*
 * Gathers the set-up that must happen before a world can be loaded: component registration,
 * template loading and the scene's fixed objects. Template loading runs the registration itself,
 * so callers need not do it first.
 */
#include "game/world/WorldScene.h"

#include <filesystem>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/RenderComponents.h"

#include "game/items/ItemObjectBase.h"
#include "game/props/PropComponents.h"
#include "game/world/FloorData.h"
#include "game/world/WorldEntities.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::world {

void RegisterWorldComponents() {
    RegisterRenderComponents();
    RegisterPhysicsComponents();
    FloorData::Register();
    props::RegisterPropComponents();
    items::ItemObjectBase::Register();
    RegisterWorldEntityComponents();
    RegisterWorldObjectComponents();
    RegisterWorldManager();
    RegisterWorldLoader();
    WorldLayers::Name();
}

// Registration comes first because the template files name components that the reader must already
// know.
std::vector<std::string> LoadWorldTemplates(TemplateLibrary& lib, const std::string& folder) {
    RegisterWorldComponents();
    std::filesystem::path dir = folder;
    if (dir.empty()) {
        dir = Assets::Resolve("templates");
    }
    return lib.LoadDirectory(dir);
}

void BuildWorldSceneContents(Scene&) {
    GameObject& root = GameObject::Create("Root");
    GameObject::Create("Portals", &root.transform());
    GameObject::Create("Interactive Objects", &root.transform());
    GameObject::Create("Floors");
}

// Creates nothing yet: it only stores the builder under the scene's name, and the objects appear
// when the scene manager runs it.
void RegisterWorldScene(Application& app, const std::string& sceneName) {
    app.scenes().RegisterScene(sceneName, [](Scene& s) { BuildWorldSceneContents(s); });
}

}  // namespace hf::world
