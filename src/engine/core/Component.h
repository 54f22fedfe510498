// Base class of behaviour attached to a GameObject, with the engine's lifecycle hooks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/TypeInfo.h"

namespace hf {

class GameObject;
class Transform;
class Collider2D;
class Coroutine;
template <typename T>
class Task;

// A component belongs to exactly one GameObject for its whole life (created by
// GameObject::AddComponent, destroyed with it or by Destroy(component)).
//
// Hook order: Awake (once, the first time the object is active in the hierarchy), OnEnable
// (each time it becomes active and enabled), Start (once, before its first Update or
// FixedUpdate), then per frame FixedUpdate (0..n times at the fixed step), Update, LateUpdate;
// OnDisable (when it stops being active and enabled, also before destruction) and OnDestroy
// (once, at the end of the frame in which it was destroyed, only if Awake ran).
class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    // The owning object; valid for the component's whole life.
    GameObject& gameObject() const { return *gameObject_; }
    // The owning object's transform.
    Transform& transform() const;

    // The enabled flag of this component alone.
    bool IsEnabled() const { return enabled_; }
    // Enables or disables the component; calls OnEnable/OnDisable when the effective state
    // (enabled and object active in hierarchy) changes.
    void SetEnabled(bool enabled);
    // Enabled and its object active in the hierarchy (the state in which hooks run).
    bool IsActiveAndEnabled() const { return activeAndEnabled_; }

    // Concrete type information of this component.
    const ComponentTypeInfo& TypeInfo() const { return *typeInfo_; }
    // Demangled or registered type name, for logs and the inspector.
    std::string TypeName() const;

    // Shortcuts to the owning object's lookups.
    template <typename T>
    T* GetComponent() const;
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    T* GetComponentInParent() const;

    // Starts a coroutine owned by this component: it runs now until its first wait and is
    // resumed by the main loop; it stops when the component (or its object) is destroyed.
    Coroutine StartCoroutine(Task<void> task);
    // Stops every coroutine started on this component.
    void StopAllCoroutines();

    // Lifecycle hooks (see class comment). Default implementations do nothing.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Physics trigger callbacks, delivered after a physics step to both sides.
    virtual void OnTriggerEnter2D(Collider2D& /*other*/) {}
    virtual void OnTriggerExit2D(Collider2D& /*other*/) {}

private:
    friend class GameObject;
    friend class Application;

    GameObject* gameObject_ = nullptr;             // set before any hook runs, never changes
    const ComponentTypeInfo* typeInfo_ = nullptr;  // concrete type, set by AddComponent
    bool enabled_ = true;
    bool awakened_ = false;          // Awake has run
    bool started_ = false;           // Start has run
    bool activeAndEnabled_ = false;  // OnEnable ran more recently than OnDisable
    bool destroyedHookRan_ = false;  // OnDestroy has run
    std::int32_t updateIndex_ = -1;  // position in the application's update list, -1 if none
};

}  // namespace hf

// The lookups above are defined with GameObject.
#include "engine/core/GameObject.h"
