/*
 * Implements the parts of objects and components that depend on the application. Objects own their
 * components and keep the local active and enabled flags, while changes of effective state,
 * coroutines and destruction are passed to the Application. A component reaches it through its
 * gameObject_, so it must be attached before it can be enabled, run coroutines or be destroyed by
 * request.
 */
#include "engine/core/GameObject.h"

#include <cstdlib>
#include <cxxabi.h>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Reflection.h"

namespace hf {

GameObject& GameObject::Create(std::string name, Transform* parent) {
    return Application::Require().CreateObject(std::move(name), parent);
}

GameObject::GameObject(Application& app, std::string name)
    : app_(&app), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        throw std::out_of_range("layer " + std::to_string(layer) + " of '" + name_ +
                                "' is outside 0..31");
    }
    layer_ = layer;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active)
        return;
    activeSelf_ = active;
    const Transform* p = transform_.parent();
    // Hands over the parent's effective state, not its own flag, so an inactive grandparent counts
    // too. A root has no parent to hold it back and gets true.
    app_->RefreshActive(*this, p ? p->gameObject().activeInHierarchy_ : true);
}

void GameObject::AttachComponent(std::unique_ptr<Component> component,
                                 const ComponentTypeInfo& info) {
    Component& c = *component;
    // Both back pointers are set before registration and activation, because hooks run from there
    // may call GetComponent or transform(), which go through them.
    c.gameObject_ = this;
    c.typeInfo_ = &info;
    components_.push_back(std::move(component));
    app_->RegisterComponent(c);
    // Under an inactive object the component is just registered; its enabled_ flag keeps the wish
    // for later.
    if (activeInHierarchy_)
        app_->SetComponentActive(c, c.enabled_);
}

std::vector<Component*> GameObject::GetAllComponents() const {
    std::vector<Component*> out;
    out.reserve(components_.size());
    for (const auto& c : components_)
        out.push_back(c.get());
    return out;
}

GameObject* GameObject::FindChild(std::string_view name) const {
    if (name.empty())
        return nullptr;
    Transform* t = transform_.Find(name);
    return t ? &t->gameObject() : nullptr;
}

Coroutine GameObject::StartCoroutine(Task<void> task) {
    return app_->coroutines().Start(std::move(task), this);
}

void GameObject::StopAllCoroutines() {
    auto& sched = app_->coroutines();
    // Coroutines are stopped by owner id, and those started through a component belong to that
    // component, so the object's own id would not reach them.
    sched.StopOwnedBy(GetInstanceID());
    for (const auto& c : components_)
        sched.StopOwnedBy(c->GetInstanceID());
}

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    gameObject_->app_->SetComponentActive(*this, enabled && gameObject_->activeInHierarchy_);
}

std::string Component::TypeName() const {
    // The registered name wins. Without one, the C++ type name is demangled, or used raw if that
    // fails.
    if (const ComponentType* t = TypeRegistry::Instance().TypeOf(*this))
        return t->name;
    if (!typeInfo_)
        return "Component";
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeInfo_->Info().name(), nullptr, nullptr, &status);
    std::string out = status == 0 && demangled ? demangled : typeInfo_->Info().name();
    // The demangler's buffer comes from malloc and is ours to free, after the copy into out; free
    // accepts null.
    std::free(demangled);
    return out;
}

Coroutine Component::StartCoroutine(Task<void> task) {
    return gameObject_->app_->coroutines().Start(std::move(task), this);
}

void Component::StopAllCoroutines() {
    gameObject_->app_->coroutines().StopOwnedBy(GetInstanceID());
}

void Destroy(GameObject& obj) {
    obj.application().RequestDestroy(obj);
}

void Destroy(GameObject& obj, float delaySeconds) {
    if (delaySeconds <= 0.0f) {
        Destroy(obj);
        return;
    }
    Application& app = obj.application();
    // The deadline is absolute: a delay of 1.5 at time 12 gives 13.5. The flag is true for an
    // object and false in the component overload.
    app.RequestDestroyAt(obj, true, app.time.time + delaySeconds);
}

void Destroy(Component& component, float delaySeconds) {
    if (delaySeconds <= 0.0f) {
        Destroy(component);
        return;
    }
    Application& app = component.gameObject().application();
    app.RequestDestroyAt(component, false, app.time.time + delaySeconds);
}

void Destroy(Component& component) {
    component.gameObject().application().RequestDestroy(component);
}

}  // namespace hf
