// The application: owner of every GameObject, the clock, the scenes and the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Coroutine.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"

namespace hf {

class SceneManager;
class CoroutineScheduler;

// Phases of one frame, in the order they run. Systems registered for a phase run in ascending
// order; those with order < 0 run before the components' hook of that phase, order >= 0 after.
enum class FramePhase {
    // Platform events and input (no component hook).
    Poll,
    // Once per fixed step (0..n times per frame): FixedUpdate hooks, then physics (order >= 0).
    FixedUpdate,
    // Update hooks; coroutines resume right after the Update systems.
    Update,
    // LateUpdate hooks.
    LateUpdate,
    // Drawing and presenting (no component hook); runs in headless mode too.
    Render,
    // After destruction of the objects requested during the frame (no component hook).
    EndOfFrame,
};

// How an application is created.
struct ApplicationOptions {
    // No window and no audio device; modules check Application::headless().
    bool headless = true;
    // Real seconds per frame used when no clock source is set (headless runs and tests).
    float fixedFrameTime = 1.0f / 60.0f;
    // Seconds per fixed step (Time::fixedDeltaTime).
    float fixedDeltaTime = 0.02f;
    // Upper bound of fixed steps per frame, so a long frame cannot stall the loop.
    int maxFixedStepsPerFrame = 8;
};

// One per process in the game; tests create one per test. The most recently created live
// application is Application::Current(), which GameObject::Create and Time::Main use.
// Everything runs on the thread that created it.
class Application {
public:
    explicit Application(ApplicationOptions options = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The current application, or null when none exists.
    static Application* Current();
    // The current application; throws std::logic_error when none exists.
    static Application& Require();

    // The clock (updated at the start of each frame).
    Time time;

    bool headless() const { return options_.headless; }
    const ApplicationOptions& options() const { return options_; }

    // Sets where real time comes from (non-owning; must outlive its use). Null returns to the
    // fixed frame time of the options. Typical: a WallClock for the windowed game, a
    // ManualClock in tests.
    void SetClockSource(ClockSource* source);

    // Runs one frame whose real duration comes from the clock source (or fixedFrameTime).
    void RunFrame();
    // Runs one frame of exactly realSeconds (>= 0; capped at Time::maximumDeltaTime).
    void RunFrame(float realSeconds);
    // Runs frames until Quit() is called or maxFrames (> 0) frames ran; returns frames run.
    std::int64_t Run(std::int64_t maxFrames = -1);
    // Asks Run() to stop after the current frame.
    void Quit() { quitRequested_ = true; }
    bool IsQuitRequested() const { return quitRequested_; }
    // True while RunFrame executes.
    bool InFrame() const { return inFrame_; }
    // True while the destructor takes the remaining objects down: the objects created first
    // (the services others point at) may already be gone.
    bool ShuttingDown() const { return shuttingDown_; }

    // Registers fn to run in phase with order (see FramePhase); unregistered when the returned
    // subscription dies. name is for logs.
    [[nodiscard]] Subscription AddSystem(FramePhase phase, int order, std::string name,
                                         std::function<void()> fn);

    // Raised once at the start of every frame, before the Poll systems.
    Event<> onFrameStart;
    // Raised when the application is being destroyed (before its objects are).
    Event<> onShutdown;

    SceneManager& scenes() { return *scenes_; }
    CoroutineScheduler& coroutines() { return *coroutines_; }

    // Every live object (including those waiting for destruction), in creation order of
    // their slots (not stable across destruction).
    const std::vector<GameObject*>& AllObjects() const { return objects_; }
    // The first active object named name (a path "a/b" descends from a root), or null.
    GameObject* Find(std::string_view name) const;
    // Every active object with tag.
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    // The first active object with tag, or null.
    GameObject* FindWithTag(std::string_view tag) const;
    // Every component of type T on active objects (includeInactive: on all objects).
    template <typename T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (GameObject* go : objects_) {
            if (!includeInactive && !go->activeInHierarchy())
                continue;
            for (T* t : go->GetComponents<T>())
                out.push_back(t);
        }
        return out;
    }
    // The first component of type T on an active object, or null.
    template <typename T>
    T* FindObjectOfType() const {
        for (GameObject* go : objects_) {
            if (!go->activeInHierarchy())
                continue;
            if (T* t = go->GetComponent<T>())
                return t;
        }
        return nullptr;
    }

    // Objects and components waiting for destruction at the end of the frame.
    std::size_t PendingDestroyCount() const {
        return destroyQueue_.size() + destroyComponents_.size();
    }
    // Destroys what is pending now (normally called by the loop at the end of the frame).
    void FlushDestroyed();

    // While held, objects created (and their components) get no Awake/OnEnable; when the
    // outermost scope ends they are activated in creation order (used by template
    // instantiation, so hooks see a complete tree with its fields set).
    class ConstructionScope {
    public:
        explicit ConstructionScope(Application& app);
        ~ConstructionScope();
        ConstructionScope(const ConstructionScope&) = delete;
        ConstructionScope& operator=(const ConstructionScope&) = delete;
        // Records the root of what the scope builds (informational).
        void SetRoot(GameObject& root) { root_ = root; }
        GameObject* root() const { return root_.Get(); }

    private:
        Application& app_;
        Ref<GameObject> root_;
    };

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    friend class Scene;
    friend class SceneManager;
    friend void Destroy(GameObject&);
    friend void Destroy(Component&);
    friend void Destroy(GameObject&, float);
    friend void Destroy(Component&, float);

    struct System {
        std::uint64_t id;
        FramePhase phase;
        int order;
        std::string name;
        std::function<void()> fn;
        bool removed = false;
    };
    struct SystemTable;

    GameObject& CreateObject(std::string name, Transform* parent);
    void RegisterComponent(Component& c);
    void UnregisterComponent(Component& c);
    void RefreshActive(GameObject& go, bool parentActive);
    void SetComponentActive(Component& c, bool active);
    void RequestDestroy(GameObject& go);
    void RequestDestroy(Component& c);
    void RequestDestroyAt(Object& target, bool isObject, double due);
    void RunDelayedDestroys();
    void DestroyNow(GameObject& go);
    void DestroyComponentNow(Component& c);
    void RunPhaseSystems(FramePhase phase, bool beforeHooks);
    void RunStarts();
    void RunFixedSteps();
    template <typename Hook>
    void RunHook(Hook hook);
    void CompactComponents();

    ApplicationOptions options_;
    Application* previous_ = nullptr;  // the Current() before this one, restored on destruction
    ClockSource* clock_ = nullptr;
    double lastClock_ = -1.0;  // clock reading of the previous frame, < 0 before the first
    double fixedAccumulator_ = 0.0;
    bool quitRequested_ = false;
    bool inFrame_ = false;
    bool shuttingDown_ = false;
    int constructionDepth_ = 0;  // > 0 inside a ConstructionScope

    std::vector<GameObject*> objects_;                       // all live objects
    std::vector<std::unique_ptr<GameObject>> ownedObjects_;  // same order as objects_
    // Components that may receive hooks, in registration order; null entries are compacted.
    std::vector<Component*> components_;
    bool componentsDirty_ = false;  // components_ has null entries
    std::vector<Ref<GameObject>> destroyQueue_;
    struct DelayedDestroy {
        Ref<Object> target;
        bool isObject;  // GameObject, else Component
        double due;     // scaled time at which it is destroyed
    };
    std::vector<DelayedDestroy> delayedDestroy_;
    std::vector<Ref<Component>> startQueue_;    // enabled components still waiting for Start
    std::vector<Ref<GameObject>> constructed_;  // objects made inside a ConstructionScope
    std::vector<Ref<Component>> destroyComponents_;

    std::shared_ptr<SystemTable> systems_;
    std::unique_ptr<SceneManager> scenes_;
    std::unique_ptr<CoroutineScheduler> coroutines_;
};

}  // namespace hf
