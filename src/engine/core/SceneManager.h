// Scenes registered by name: load alone or additively, unload, keep objects across loads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Scene.h"

namespace hf {

class Application;
class GameObject;

enum class LoadSceneMode {
    // Unload every other scene (destroying its objects, except those kept with
    // DontDestroyOnLoad), then load.
    Single,
    // Load next to the scenes already loaded.
    Additive,
};

// Owned by the Application (Application::scenes()). There is always an active scene: at start
// an untitled one; after a Single load the new scene.
class SceneManager {
public:
    // Builds a scene's content: creates its objects (they land in scene, which is active).
    using Builder = std::function<void(Scene& scene)>;

    explicit SceneManager(Application& app);
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // Registers (or replaces) the builder of the scene called name (matched exactly).
    void RegisterScene(std::string name, Builder builder);
    // True when a scene of that name is registered.
    bool IsRegistered(std::string_view name) const;

    // Loads the scene now: runs its builder with the new scene active, then raises
    // sceneLoaded. Single mode first unloads the others (their objects are destroyed at the end
    // of the frame) and makes the new scene active; Additive keeps the active scene. Throws
    // std::invalid_argument naming an unregistered scene.
    Scene& LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // Unloads the first loaded scene of that name; false when none is loaded. Unloading the
    // active scene makes another loaded scene active (a new untitled one if none is left).
    bool UnloadScene(std::string_view name);
    // Unloads this scene (no effect if already unloaded).
    void UnloadScene(Scene& scene);

    // The scene new objects go to.
    Scene& GetActiveScene() const { return *active_; }
    // Makes a loaded scene active; false when it is not loaded or is the DontDestroyOnLoad one.
    bool SetActiveScene(Scene& scene);
    // The first loaded scene of that name, or null.
    Scene* GetSceneByName(std::string_view name) const;
    // Loaded scenes in load order (not counting the DontDestroyOnLoad scene).
    std::vector<Scene*> GetLoadedScenes() const;
    // The scene that holds objects kept across loads ("DontDestroyOnLoad").
    Scene& dontDestroyOnLoadScene() const { return *persistent_; }

    // Moves obj's root (and so its whole tree) to the DontDestroyOnLoad scene.
    void DontDestroyOnLoad(GameObject& obj);
    // Moves a root object to another loaded scene (throws std::invalid_argument for a child).
    void MoveGameObjectToScene(GameObject& obj, Scene& scene);

    // Raised after a scene's builder has run.
    Event<Scene&, LoadSceneMode> sceneLoaded;
    // Raised when a scene has been unloaded (its objects are destroyed at the end of the frame).
    Event<Scene&> sceneUnloaded;
    // Raised when the active scene changes (previous, next).
    Event<Scene&, Scene&> activeSceneChanged;

    // Frees unloaded scenes whose objects are gone (called by the loop at the end of a frame).
    void CollectUnloaded();

private:
    Scene& NewScene(std::string name);
    void SetActive(Scene& scene);
    // Marks scene unloaded and destroys its objects; optionally moves the active scene on.
    void Unload(Scene& scene, bool pickNextActive);

    Application& app_;
    std::vector<std::pair<std::string, Builder>> builders_;
    std::vector<std::unique_ptr<Scene>> scenes_;  // loaded and recently unloaded scenes
    std::unique_ptr<Scene> persistent_;
    Scene* active_ = nullptr;  // never null; a loaded scene
    std::uint32_t nextHandle_ = 1;
};

// Keeps obj's tree alive across Single scene loads (current application).
void DontDestroyOnLoad(GameObject& obj);

}  // namespace hf
