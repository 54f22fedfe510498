// A world played offline by one local player with no other modules: what
// `hollowfen --load-map` runs. Builds the game scene's world objects (loader, manager, spawner,
// camera, lighting), loads a map and keeps the camera on the local player.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

#include "game/mapdata/MapRecords.h"

namespace hf {
class Application;
class GameObject;
class Camera;
}  // namespace hf

namespace hf::world {

class WorldLoader;

class WorldPreview {
public:
    // Sets up app's active scene and starts loading world (templates must be loaded).
    WorldPreview(Application& app, std::shared_ptr<const mapdata::World> world);
    ~WorldPreview();
    WorldPreview(const WorldPreview&) = delete;
    WorldPreview& operator=(const WorldPreview&) = delete;

    bool Loaded() const { return loaded_; }
    bool Failed() const { return !error_.empty(); }
    // Error text of a failed load ("" otherwise).
    const std::string& Error() const { return error_; }
    WorldLoader* Loader() const;
    GameObject* Player() const { return player_.Get(); }
    Camera* MainCamera() const;

    // The built-in map whose file name (without extension) or map id equals id ignoring case,
    // read from folder (the installed maps when empty); nullopt when there is none. Throws the
    // reader's error for a bad file.
    static std::shared_ptr<const mapdata::World> FindBuiltInMap(
        const std::string& id, const std::filesystem::path& folder = {});

private:
    Application& app_;
    std::shared_ptr<const mapdata::World> world_;
    Ref<GameObject> root_;
    Ref<GameObject> camera_;
    Ref<GameObject> player_;
    SubscriptionSet subs_;
    // Floor of the spawn point the local player was created at.
    int playerFloor_ = 0;
    bool loaded_ = false;
    std::string error_;
};

}  // namespace hf::world
