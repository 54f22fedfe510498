/*
 * Creates scenes by running registered builders and tracks which scene is active. A load adds a
 * Scene to scenes_, lets the builder fill it while it is active, then settles the active scene and
 * raises sceneLoaded. Unloading marks the scene and destroys its roots, but the Scene itself stays
 * in scenes_ until CollectUnloaded() finds it empty, so references given to event handlers remain
 * usable for the rest of the frame. The persistent scene lives outside scenes_, which keeps it out
 * of name lookups and collection.
 */
#include "engine/core/SceneManager.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace hf {

void Scene::AddRoot(GameObject& go) {
    roots_.push_back(&go);
}

void Scene::RemoveRoot(GameObject& go) {
    // Unloading destroys roots last-first, so search from the back.
    auto it = std::find(roots_.rbegin(), roots_.rend(), &go);
    // base() is one past the element a reverse iterator refers to: with three roots and the last
    // one matched, base() is end() and base() - 1 is index 2.
    if (it != roots_.rend())
        roots_.erase(it.base() - 1);
}

SceneManager::SceneManager(Application& app) : app_(app) {
    persistent_.reset(new Scene("DontDestroyOnLoad", nextHandle_++));
    active_ = &NewScene("");
}

SceneManager::~SceneManager() = default;

Scene& SceneManager::NewScene(std::string name) {
    scenes_.emplace_back(new Scene(std::move(name), nextHandle_++));
    return *scenes_.back();
}

void SceneManager::RegisterScene(std::string name, Builder builder) {
    for (auto& [n, b] : builders_) {
        if (n == name) {
            b = std::move(builder);
            return;
        }
    }
    builders_.emplace_back(std::move(name), std::move(builder));
}

bool SceneManager::IsRegistered(std::string_view name) const {
    return std::any_of(builders_.begin(), builders_.end(),
                       [name](const auto& p) { return p.first == name; });
}

void SceneManager::SetActive(Scene& scene) {
    if (active_ == &scene)
        return;
    Scene* previous = active_;
    active_ = &scene;
    activeSceneChanged.Invoke(*previous, scene);
}

Scene& SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    auto it = std::find_if(builders_.begin(), builders_.end(),
                           [name](const auto& p) { return p.first == name; });
    if (it == builders_.end()) {
        throw std::invalid_argument("unknown scene '" + std::string(name) + "'");
    }
    Builder builder = it->second;  // a copy: the builder may register scenes
    Scene* previous = active_;
    Scene& scene = NewScene(std::string(name));
    if (mode == LoadSceneMode::Single) {
        // GetLoadedScenes() returns a copy, so a sceneUnloaded handler that changes scenes_ does
        // not invalidate this loop. Passing false leaves active_ alone, as it is set just below.
        for (Scene* s : GetLoadedScenes()) {
            if (s != &scene)
                Unload(*s, false);
        }
    }
    // The builder's objects land in the new scene.
    active_ = &scene;
    try {
        builder(scene);
    } catch (...) {
        Unload(scene, false);
        // After a failed Single load the previous scene is already unloaded, so a new untitled
        // scene takes its place; after a failed Additive load the previous one is active again.
        // activeSceneChanged is not raised here.
        active_ = previous->isLoaded() ? previous : &NewScene("");
        throw;
    }
    if (mode == LoadSceneMode::Single) {
        // SetActive() does nothing for a scene that is already active, so previous is put back
        // first to make it raise activeSceneChanged with the right pair.
        active_ = previous;
        SetActive(scene);
    } else {
        active_ = previous;
    }
    Log::Info("SCENE LOADED: " + scene.name());
    sceneLoaded.Invoke(scene, mode);
    return scene;
}

bool SceneManager::UnloadScene(std::string_view name) {
    Scene* s = GetSceneByName(name);
    if (!s)
        return false;
    UnloadScene(*s);
    return true;
}

void SceneManager::UnloadScene(Scene& scene) {
    Unload(scene, true);
}

void SceneManager::Unload(Scene& scene, bool pickNextActive) {
    if (!scene.loaded_ || &scene == persistent_.get())
        return;
    // Cleared first, so a nested Unload() of this scene returns at once and the search for the
    // next active scene skips it.
    scene.loaded_ = false;
    const std::vector<GameObject*> roots(scene.roots_.rbegin(), scene.roots_.rend());
    for (GameObject* root : roots)
        Destroy(*root);
    if (pickNextActive && active_ == &scene) {
        Scene* next = nullptr;
        for (auto& s : scenes_) {
            if (s->loaded_) {
                next = s.get();
                break;
            }
        }
        SetActive(next ? *next : NewScene(""));
    }
    sceneUnloaded.Invoke(scene);
}

bool SceneManager::SetActiveScene(Scene& scene) {
    if (!scene.loaded_ || &scene == persistent_.get())
        return false;
    SetActive(scene);
    return true;
}

Scene* SceneManager::GetSceneByName(std::string_view name) const {
    for (auto& s : scenes_) {
        if (s->loaded_ && s->name_ == name)
            return s.get();
    }
    return nullptr;
}

std::vector<Scene*> SceneManager::GetLoadedScenes() const {
    std::vector<Scene*> out;
    for (auto& s : scenes_) {
        if (s->loaded_)
            out.push_back(s.get());
    }
    return out;
}

void SceneManager::MoveGameObjectToScene(GameObject& obj, Scene& scene) {
    if (obj.transform().parent()) {
        throw std::invalid_argument("only a root object can move to another scene ('" + obj.name() +
                                    "' has a parent)");
    }
    if (obj.scene_ == &scene)
        return;
    obj.scene_->RemoveRoot(obj);
    scene.AddRoot(obj);
    // Every object stores its own scene_, so the whole tree is walked, with an explicit stack
    // instead of recursion.
    std::vector<Transform*> stack{&obj.transform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->gameObject().scene_ = &scene;
        for (Transform* c : t->children())
            stack.push_back(c);
    }
}

void SceneManager::DontDestroyOnLoad(GameObject& obj) {
    // Going through root() lets a child be passed here, which MoveGameObjectToScene() alone would
    // reject.
    MoveGameObjectToScene(obj.transform().root().gameObject(), *persistent_);
}

void SceneManager::CollectUnloaded() {
    // A scene with roots left waits for a later call, since those objects still point to it
    // through scene_. The active scene is kept even when empty, or active_ would dangle.
    std::erase_if(scenes_, [this](const std::unique_ptr<Scene>& s) {
        return !s->loaded_ && s->roots_.empty() && s.get() != active_;
    });
}

void DontDestroyOnLoad(GameObject& obj) {
    obj.application().scenes().DontDestroyOnLoad(obj);
}

}  // namespace hf
