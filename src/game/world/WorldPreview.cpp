/*
 * Builds a one-player world out of the same manager, spawner and loader components a networked
 * session would use, with the network replaced by local callbacks. The constructor creates the
 * scene objects, fills the manager's hooks, subscribes to the loader's events and only then lets
 * the loader wake. Results come back later through those events, which set the loaded flag or the
 * error text. The player hook leaves the spawned player and its floor in members, and the success
 * handler uses that floor to choose what is shown.
 */
#include "game/world/WorldPreview.h"

#include <algorithm>

#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/core/Templates.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"

#include "game/core/MapDataList.h"
#include "game/session/GameOptions.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"
#include "game/world/WorldScene.h"

namespace hf::world {

namespace {

// Template shown for the local player when the networked character is not available.
constexpr const char* STAND_IN_PLAYER = "Survivor";

// Keeps its object over the local player.
class FollowLocalPlayer : public Component {
public:
    // Copies only x and y, so the camera keeps its own depth, and it stays where it is while there
    // is no local player.
    void LateUpdate() override {
        if (GameObject* p = WorldManager::myPlayer.Get()) {
            const Vec3 at = p->transform().position();
            transform().SetPosition({at.x, at.y, transform().position().z});
        }
    }
};

}  // namespace

WorldPreview::WorldPreview(Application& app, std::shared_ptr<const mapdata::World> world)
    : app_(app), world_(std::move(world)) {
    RegisterWorldComponents();
    RegisterWorldScene(app_);

    GameObject& root = GameObject::Create("Game");
    root_ = root;
    GameObject& cam = GameObject::Create("Main Camera");
    camera_ = cam;
    auto& c = cam.AddComponent<Camera>();
    c.orthographicSize = 7.5f;
    c.backgroundColor = {0.02f, 0.02f, 0.03f, 1.0f};
    cam.AddComponent<FollowLocalPlayer>();
    auto& lighting = root.AddComponent<LightingSystem>();
    lighting.darkness = 0.6f;
    lighting.ambientTint = {0.55f, 0.62f, 0.85f, 1.0f};

    GameObject& managerObj = GameObject::Create("World Manager", &root.transform());
    auto& spawner = managerObj.AddComponent<PlayerSpawner>();
    auto& manager = managerObj.AddComponent<WorldManager>();
    manager.playerSpawner = spawner;

    // A one-player offline room: this peer creates and owns everything itself.
    manager.net.isMasterClient = [] { return true; };
    // Together with the master answer above, this lets EnemySpawner::SpawnEnemy pass its master
    // and versus checks, so enemies appear offline.
    manager.net.versusMode = [] { return false; };
    manager.net.instantiate = [this](const std::string& prefab, Vec3 p, float rot, int,
                                     const protocol::ValueList& data) {
        TemplateLibrary& lib = TemplateLibrary::Main();
        // The networked character needs the player module and a room; the plain survivor
        // stands in for it.
        const std::string name = STAND_IN_PLAYER;
        // Without the template no player is created: Player() stays null and playerFloor_ keeps
        // its initial 0, which the success handler then shows.
        if (!lib.Contains(name)) {
            Log::Warning("WORLD PREVIEW: no template " + name + " to stand in for " + prefab);
            return;
        }
        GameObject& go = lib.Instantiate(name, p, rot);
        float angle = 0.0f;
        int floor = 0;
        // The data is PlayerSpawner's [angle, floor]. Each entry is read only if it has the
        // expected type, otherwise its 0 stays: {90.0f, 2} gives angle 90 and floor 2. The angle
        // then replaces the rotation passed to Instantiate.
        if (data.size() >= 2) {
            if (const float* a = std::get_if<float>(&data[0]))
                angle = *a;
            if (const int32_t* f = std::get_if<int32_t>(&data[1]))
                floor = *f;
        }
        go.transform().SetRotation(angle);
        playerFloor_ = floor;
        if (WorldEntity* we = go.GetComponent<WorldEntity>())
            we->SetFloorNo(floor);
        player_ = go;
        WorldManager::SetMyPlayer(&go);
    };
    // Room objects carry their floor as the first data value, not the second as players do. A
    // prefab with no template is skipped without a warning, and one with no data keeps the floor
    // its template gave it.
    manager.net.instantiateRoomObject = [](const std::string& prefab, Vec3 p, float rot, int,
                                           const protocol::ValueList& data) {
        TemplateLibrary& lib = TemplateLibrary::Main();
        if (!lib.Contains(prefab))
            return;
        GameObject& go = lib.Instantiate(prefab, p, rot);
        if (!data.empty()) {
            if (const int32_t* f = std::get_if<int32_t>(&data[0])) {
                if (WorldEntity* we = go.GetComponent<WorldEntity>())
                    we->SetFloorNo(*f);
            }
        }
    };

    subs_ += WorldLoader::onLoadWorldSuccess.Subscribe([this](const mapdata::World&) {
        loaded_ = true;
        WorldManager::ChangeFloor(playerFloor_);
    });
    // Failed() tests for a non-empty error text, so a failure reported without text needs a
    // substitute or it would go unnoticed.
    subs_ += WorldLoader::onLoadWorldError.Subscribe(
        [this](const std::string& e) { error_ = e.empty() ? "load failed" : e; });

    manager.leaveRoom = [] {};

    // Created last: it starts loading as soon as it wakes, like a loader in a joined room.
    GameObject& loaderObj = GameObject::Create("World Loader", &root.transform());
    // Inactive while it is being set up: on an active object the loader would wake inside
    // AddComponent and start before its world and manager are assigned.
    loaderObj.SetActive(false);
    auto& loader = loaderObj.AddComponent<WorldLoader>();
    std::shared_ptr<const mapdata::World> w = world_;
    // The callback holds its own shared reference, so the map stays alive for the loader
    // independently of world_.
    loader.sessionWorld = [w] { return w; };
    loader.hasSessionOptions = [] { return true; };
    loader.worldManager = manager;
    loaderObj.SetActive(true);
}

WorldPreview::~WorldPreview() = default;

// Searches from the root on each call instead of keeping a pointer, so the result is null once
// root_ refers to no object.
WorldLoader* WorldPreview::Loader() const {
    GameObject* r = root_.Get();
    return r ? r->GetComponentInChildren<WorldLoader>(true) : nullptr;
}

Camera* WorldPreview::MainCamera() const {
    GameObject* c = camera_.Get();
    return c ? c->GetComponent<Camera>() : nullptr;
}

std::shared_ptr<const mapdata::World> WorldPreview::FindBuiltInMap(
    const std::string& id, const std::filesystem::path& folder) {
    const std::filesystem::path dir =
        folder.empty() ? core::MapDataList::DefaultMapsFolder() : folder;
    // Maps are parsed one by one and the first match wins, so an unreadable file listed before the
    // wanted map throws even though its name does not match.
    for (const core::DefaultMap& m : core::MapDataList::LoadDefaultMaps(dir)) {
        auto world = std::make_shared<mapdata::World>(mapdata::World::Read(m.text));
        if (EqualsIgnoreCase(m.name, id) ||
            EqualsIgnoreCase(world->mapInfo.mapID.value_or(""), id)) {
            // A map found by file name may lack an id; it gets the file name, so the returned map
            // has an id to go by.
            if (!world->mapInfo.mapID || world->mapInfo.mapID->empty())
                world->mapInfo.mapID = m.name;
            return world;
        }
    }
    return nullptr;
}

}  // namespace hf::world
