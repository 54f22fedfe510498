// GameObject: a named node of the scene tree with a Transform and components.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace hf {

class Application;
class Scene;
class Coroutine;
template <typename T>
class Task;

// Objects are owned by their Application (created with GameObject::Create or a template,
// destroyed with Destroy() at the end of the frame or when their scene unloads). Keep a
// Ref<GameObject> across frames, never a raw pointer.
class GameObject final : public Object {
public:
    // Creates an active object in the current application's active scene, or under parent
    // (then in the parent's scene). Returns a reference owned by the application.
    static GameObject& Create(std::string name = "GameObject", Transform* parent = nullptr);

    ~GameObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    // True when the tag equals tag exactly.
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    // Physics/render layer, 0..31.
    int layer() const { return layer_; }
    // Sets the layer; throws std::out_of_range outside 0..31.
    void SetLayer(int layer);

    // The object's own active flag.
    bool activeSelf() const { return activeSelf_; }
    // Active itself and every ancestor active: the state in which its components run.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Sets the own active flag; runs Awake/OnEnable/OnDisable on the affected subtree.
    void SetActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    // The scene this object belongs to (roots and their descendants share it).
    Scene& scene() const { return *scene_; }
    Application& application() const { return *app_; }

    // Adds a new T built from args; runs Awake and OnEnable now when the object is active.
    template <typename T, typename... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent<T> needs a Component");
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        AttachComponent(std::move(c), ComponentTypeInfoOf<T>());
        return ref;
    }
    // Adds an already built component (used by reflection factories); returns it.
    Component& AddComponent(std::unique_ptr<Component> component, const ComponentTypeInfo& info) {
        Component& ref = *component;
        AttachComponent(std::move(component), info);
        return ref;
    }

    // The first component that is a T (also an interface T), or null. Components waiting for
    // destruction are still found until the end of the frame.
    template <typename T>
    T* GetComponent() const {
        for (const auto& c : components_) {
            if (T* t = c->typeInfo_->template Cast<T>(c.get()))
                return t;
        }
        return nullptr;
    }
    // Every component that is a T, in order of addition.
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (T* t = c->typeInfo_->template Cast<T>(c.get()))
                out.push_back(t);
        }
        return out;
    }
    // The first T on this object or a descendant (depth first, pre-order). Objects inactive in
    // the hierarchy are skipped unless includeInactive.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_)
            return nullptr;
        if (T* t = GetComponent<T>())
            return t;
        for (Transform* child : transform_.children()) {
            if (T* t = child->gameObject().template GetComponentInChildren<T>(includeInactive))
                return t;
        }
        return nullptr;
    }
    // Every T on this object and its descendants (depth first, pre-order).
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    // The first T on this object or an ancestor (nearest first). Objects inactive in the
    // hierarchy are skipped unless includeInactive.
    template <typename T>
    T* GetComponentInParent(bool includeInactive = false) const {
        for (const Transform* t = &transform_; t != nullptr; t = t->parent()) {
            const GameObject& go = t->gameObject();
            if (!includeInactive && !go.activeInHierarchy_)
                continue;
            if (T* c = go.GetComponent<T>())
                return c;
        }
        return nullptr;
    }
    // Every component in order of addition.
    std::vector<Component*> GetAllComponents() const;

    // The direct child named exactly name (or the path "a/b"), or null.
    GameObject* FindChild(std::string_view name) const;

    // Starts a coroutine owned by this object (stopped when the object is destroyed).
    Coroutine StartCoroutine(Task<void> task);
    // Stops every coroutine started on this object or its components.
    void StopAllCoroutines();

private:
    friend class Application;
    friend class Transform;
    friend class Component;
    friend class Scene;
    friend class SceneManager;

    GameObject(Application& app, std::string name);
    void AttachComponent(std::unique_ptr<Component> component, const ComponentTypeInfo& info);
    template <typename T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_)
            return;
        for (const auto& c : components_) {
            if (T* t = c->typeInfo_->template Cast<T>(c.get()))
                out.push_back(t);
        }
        for (Transform* child : transform_.children())
            child->gameObject().CollectInChildren<T>(out, includeInactive);
    }

    Application* app_;
    Scene* scene_ = nullptr;  // never null once created; same as the root's scene
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;  // 0..31
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // activeSelf_ of this and every ancestor
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;  // in order of addition
    std::size_t storeIndex_ = 0;  // position in the application's object store
    bool constructing_ = false;   // inside a ConstructionScope: hooks wait until it ends
};

// Requests destruction of obj and its children at the end of the current frame (or at the end
// of the next frame run, outside a frame). Safe to call twice.
void Destroy(GameObject& obj);
// Requests destruction of one component at the end of the current frame.
void Destroy(Component& component);
// Requests destruction once delaySeconds of scaled time have passed (at the end of that
// frame); a delay <= 0 is the same as Destroy(obj).
void Destroy(GameObject& obj, float delaySeconds);
void Destroy(Component& component, float delaySeconds);
// Null-safe forms.
inline void Destroy(GameObject* obj) {
    if (obj)
        Destroy(*obj);
}
inline void Destroy(Component* component) {
    if (component)
        Destroy(*component);
}

template <typename T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
template <typename T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <typename T>
T* Component::GetComponentInParent() const {
    return gameObject_->GetComponentInParent<T>();
}
inline Transform& Component::transform() const {
    return gameObject_->transform();
}

}  // namespace hf
