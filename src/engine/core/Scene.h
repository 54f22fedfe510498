// A loaded scene: a named set of root objects.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hf {

class GameObject;
class SceneManager;

// Scenes are created and owned by the SceneManager. A Scene stays valid while loaded and until
// the end of the frame in which it was unloaded.
class Scene {
public:
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The registered name ("" for the initial untitled scene).
    const std::string& name() const { return name_; }
    // Unique per load (two additive loads of one name differ).
    std::uint32_t handle() const { return handle_; }
    // False once unloaded.
    bool isLoaded() const { return loaded_; }
    // Root objects in order (includes objects waiting for destruction this frame).
    const std::vector<GameObject*>& GetRootGameObjects() const { return roots_; }
    std::size_t rootCount() const { return roots_.size(); }

private:
    friend class SceneManager;
    friend class Application;
    friend class Transform;
    friend class GameObject;

    Scene(std::string name, std::uint32_t handle) : name_(std::move(name)), handle_(handle) {}
    void AddRoot(GameObject& go);
    void RemoveRoot(GameObject& go);

    std::string name_;
    std::uint32_t handle_;
    bool loaded_ = true;
    std::vector<GameObject*> roots_;  // non-owning; each root's scene_ is this
};

}  // namespace hf
