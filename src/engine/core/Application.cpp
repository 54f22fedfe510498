/*
 * Drives one game frame by frame and owns its objects, scenes, coroutines and registered systems.
 * RunFrame sets the clock, then runs the phases in a fixed order: Poll, pending Starts, fixed
 * steps, Update, coroutines, LateUpdate, Render, destruction and EndOfFrame. Component hooks run
 * from a flat list, between the systems of negative order and the rest. SetComponentActive decides
 * when Awake, OnEnable and OnDisable run. Destruction is queued during the frame and carried out
 * by FlushDestroyed, so the hook loops skip emptied slots and the component list is packed only
 * after they have finished.
 */
#include "engine/core/Application.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Coroutine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"

namespace hf {

namespace {
// Points at the newest application; each one remembers its predecessor in previous_ and puts it
// back when it is destroyed while current, so applications nest like a stack.
Application* gCurrent = nullptr;
}  // namespace

// Registered systems, sorted by (phase, order, registration). Additions during a phase wait
// in `pending` so the running system's std::function never moves.
struct Application::SystemTable final : detail::EventCore {
    // Sorted and walked by index in RunPhaseSystems. Entries are neither moved nor erased while
    // depth is above 0, only flagged as removed.
    std::vector<System> systems;
    std::vector<System> pending;
    std::uint64_t nextId = 1;
    // Number of RunPhaseSystems passes now on the stack. Above 0, changes to `systems` are
    // deferred to the Compact at the end of the outermost pass.
    int depth = 0;

    // Flags the entry instead of erasing it, so a system may unregister itself while its own
    // function is still executing. A system still in `pending` has never run and can be dropped at
    // once.
    void Remove(std::uint64_t id) override {
        for (auto& s : systems) {
            if (s.id == id)
                s.removed = true;
        }
        std::erase_if(pending, [id](const System& s) { return s.id == id; });
        if (depth == 0)
            Compact();
    }
    // Call only at depth 0: it erases and moves entries, which would pull the running function out
    // from under a pass.
    void Compact() {
        std::erase_if(systems, [](const System& s) { return s.removed; });
        if (pending.empty())
            return;
        for (auto& s : pending)
            systems.push_back(std::move(s));
        pending.clear();
        // New entries were appended behind the old ones, so a stable sort keeps registration order
        // among equals. For example, orders 0 (first), -5 and 0 (second) in one phase become -5, 0
        // (first), 0 (second).
        std::stable_sort(systems.begin(), systems.end(), [](const System& a, const System& b) {
            if (a.phase != b.phase)
                return a.phase < b.phase;
            return a.order < b.order;
        });
    }
};

Application::Application(ApplicationOptions options)
    : options_(options), previous_(gCurrent), systems_(std::make_shared<SystemTable>()) {
    // Options are checked before gCurrent changes, so a throwing constructor leaves the previous
    // application current.
    if (options_.fixedDeltaTime <= 0.0f)
        throw std::invalid_argument("fixedDeltaTime must be > 0");
    if (options_.fixedFrameTime < 0.0f)
        throw std::invalid_argument("fixedFrameTime must be >= 0");
    time.fixedDeltaTime = options_.fixedDeltaTime;
    // Set before the scene manager and the scheduler are built, so Current() already returns this
    // application inside their constructors.
    gCurrent = this;
    scenes_ = std::make_unique<SceneManager>(*this);
    coroutines_ = std::make_unique<CoroutineScheduler>(*this);
}

Application::~Application() {
    shuttingDown_ = true;
    onShutdown.Invoke();
    // Coroutine frames may refer to their owners: stop them before the objects die.
    coroutines_->StopAll();
    // Destroy every remaining tree (roots of every scene), running OnDisable/OnDestroy.
    while (!objects_.empty()) {
        // DestroyNow works on a whole tree, so climb from any remaining object to its root. The
        // loop looks at the store again each time because OnDisable and OnDestroy hooks may create
        // further objects.
        GameObject* root = &objects_.back()->transform().root().gameObject();
        DestroyNow(*root);
    }
    // Hooks run during the teardown may have started new coroutines. The scene manager goes last
    // because DestroyNow still removes roots from their scenes.
    coroutines_->StopAll();
    coroutines_.reset();
    scenes_.reset();
    if (gCurrent == this)
        gCurrent = previous_;
}

Application* Application::Current() {
    return gCurrent;
}

Application& Application::Require() {
    if (!gCurrent)
        throw std::logic_error("no hf::Application exists (create one first)");
    return *gCurrent;
}

void Application::SetClockSource(ClockSource* source) {
    clock_ = source;
    // A negative value means "no reading yet". The first frame after a change of clock then gets 0
    // seconds rather than the difference between two unrelated clocks.
    lastClock_ = -1.0;
}

Subscription Application::AddSystem(FramePhase phase, int order, std::string name,
                                    std::function<void()> fn) {
    SystemTable& t = *systems_;
    std::uint64_t id = t.nextId++;
    // Goes through `pending` even when idle, so Compact is the one place that merges and sorts. A
    // system added during a pass joins when that pass ends: one of order 0 added by a Poll system
    // of order -1 still runs in this frame's second Poll pass.
    t.pending.push_back({id, phase, order, std::move(name), std::move(fn), false});
    if (t.depth == 0)
        t.Compact();
    return Subscription(systems_, id);
}

void Application::RunPhaseSystems(FramePhase phase, bool beforeHooks) {
    // The local reference keeps the table alive to the end of the pass, even if the application's
    // own reference goes away meanwhile.
    std::shared_ptr<SystemTable> keep = systems_;
    SystemTable& t = *keep;
    t.depth++;
    for (std::size_t i = 0; i < t.systems.size(); ++i) {
        System& s = t.systems[i];
        // Each phase is run twice: negative orders first, then zero and above, with the component
        // hooks in between where the phase has any. Order -1 thus runs before Component::Update
        // and order 0 after it.
        if (s.removed || s.phase != phase || (s.order < 0) != beforeHooks)
            continue;
        try {
            s.fn();
        } catch (const std::exception& e) {
            Log::Error("system '" + s.name + "' failed: " + e.what());
        }
    }
    if (--t.depth == 0)
        t.Compact();
}

// Picks the frame's length. Without a clock every frame lasts fixedFrameTime; with one it is the
// time since the previous reading.
void Application::RunFrame() {
    float dt = options_.fixedFrameTime;
    if (clock_) {
        double now = clock_->Now();
        dt = lastClock_ < 0.0 ? 0.0f : static_cast<float>(now - lastClock_);
        lastClock_ = now;
        // The first frame has no previous reading; use the nominal frame time.
        if (time.frameCount == 0)
            dt = options_.fixedFrameTime;
    }
    RunFrame(dt);
}

void Application::RunFrame(float realSeconds) {
    if (inFrame_)
        throw std::logic_error("RunFrame called from inside a frame");
    // The guard clears the flag on every way out, including an exception, so a failed frame does
    // not block the next one.
    inFrame_ = true;
    struct FrameGuard {
        bool& flag;
        ~FrameGuard() { flag = false; }
    } guard{inFrame_};

    // NaN and negative durations count as 0; a non-positive cap means no cap.
    float dt = realSeconds > 0.0f ? realSeconds : 0.0f;
    // The cap applies before scaling. With a cap of 0.1 and a timeScale of 2, a stall of 0.5 s
    // gives an unscaledDeltaTime of 0.1 and a deltaTime of 0.2.
    if (time.maximumDeltaTime > 0.0f)
        dt = std::min(dt, time.maximumDeltaTime);
    time.frameCount++;
    time.unscaledDeltaTime = dt;
    time.unscaledTime += dt;
    // A negative scale becomes 0, so scaled time can pause but never run backwards. A NaN also
    // becomes 0, because std::max returns its first argument when the comparison is false.
    time.timeScale = std::max(0.0f, time.timeScale);
    time.deltaTime = dt * time.timeScale;
    time.time += time.deltaTime;

    onFrameStart.Invoke();
    RunPhaseSystems(FramePhase::Poll, true);
    RunPhaseSystems(FramePhase::Poll, false);
    // Starts run before the fixed steps and Update, since RunHook skips components that are not
    // started.
    RunStarts();
    RunFixedSteps();

    RunPhaseSystems(FramePhase::Update, true);
    RunHook([](Component& c) { c.Update(); });
    RunPhaseSystems(FramePhase::Update, false);
    coroutines_->ResumeReady();

    RunPhaseSystems(FramePhase::LateUpdate, true);
    RunHook([](Component& c) { c.LateUpdate(); });
    RunPhaseSystems(FramePhase::LateUpdate, false);

    RunPhaseSystems(FramePhase::Render, true);
    RunPhaseSystems(FramePhase::Render, false);

    // Due requests are moved to the destroy queues first, so the flush right after handles them in
    // the same frame. EndOfFrame systems then run with those objects already gone.
    RunDelayedDestroys();
    FlushDestroyed();
    RunPhaseSystems(FramePhase::EndOfFrame, true);
    RunPhaseSystems(FramePhase::EndOfFrame, false);
}

std::int64_t Application::Run(std::int64_t maxFrames) {
    // Forgets a quit requested before the call. A quit during a frame lets that frame finish and
    // be counted; maxFrames of 0 or less means no limit.
    quitRequested_ = false;
    std::int64_t frames = 0;
    while (!quitRequested_ && (maxFrames <= 0 || frames < maxFrames)) {
        RunFrame();
        ++frames;
    }
    return frames;
}

void Application::RunStarts() {
    // Start may enable further components; they are appended and started in this pass too.
    for (std::size_t i = 0; i < startQueue_.size(); ++i) {
        Component* c = startQueue_[i].Get();
        // Skips components destroyed, disabled or already started since they were queued. A
        // disabled one is not lost: SetComponentActive queues it again when it is next enabled.
        // Toggling can queue a component twice, and started_ makes the second entry harmless.
        if (!c || c->started_ || !c->activeAndEnabled_)
            continue;
        // Set before the call, so a Start that throws is logged once and not retried.
        c->started_ = true;
        try {
            c->Start();
        } catch (const std::exception& e) {
            Log::Error(c->TypeName() + ".Start on '" + c->gameObject().name() +
                       "' failed: " + e.what());
        }
    }
    startQueue_.clear();
}

template <typename Hook>
void Application::RunHook(Hook hook) {
    // Components added during the pass wait for the next frame (they need Start first).
    const std::size_t n = components_.size();
    // Indexing survives growth of the list when a hook adds components. A component unregistered
    // during the pass leaves a null slot, so the positions of the others do not shift.
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c == nullptr || !c->activeAndEnabled_ || !c->started_)
            continue;
        try {
            hook(*c);
        } catch (const std::exception& e) {
            Log::Error(c->TypeName() + " on '" + c->gameObject().name() + "' failed: " + e.what());
        }
    }
}

void Application::RunFixedSteps() {
    // Read once per frame, so a hook that changes fixedDeltaTime affects the next frame's steps. A
    // value of 0 or less falls back to 0.02.
    const double step = time.fixedDeltaTime > 0.0f ? time.fixedDeltaTime : 0.02;
    // Scaled time collects here and the remainder carries over. With a step of 0.02, a frame of
    // 0.05 s runs two steps and leaves 0.01 for the next frame.
    fixedAccumulator_ += time.deltaTime;
    int steps = 0;
    const float frameDelta = time.deltaTime;
    // A tiny tolerance absorbs float noise (50 frames of 0.02 s must give 50 steps).
    while (fixedAccumulator_ + 1e-9 >= step) {
        if (steps == options_.maxFixedStepsPerFrame) {
            fixedAccumulator_ = 0.0;  // drop the backlog instead of spiralling
            break;
        }
        ++steps;
        fixedAccumulator_ -= step;
        time.inFixedTimeStep = true;
        // Hooks and systems read the step length as deltaTime during a fixed step; the frame's own
        // value is put back after the loop.
        time.deltaTime = static_cast<float>(step);
        RunPhaseSystems(FramePhase::FixedUpdate, true);
        RunHook([](Component& c) { c.FixedUpdate(); });
        RunPhaseSystems(FramePhase::FixedUpdate, false);
        // Advanced after the hooks, so they see the time at which their step begins.
        time.fixedTime += step;
        time.inFixedTimeStep = false;
    }
    // The tolerance can let a step run slightly early: 0.0199999995 minus 0.02 would leave a tiny
    // negative remainder.
    if (fixedAccumulator_ < 0.0)
        fixedAccumulator_ = 0.0;
    time.deltaTime = frameDelta;
}

// --- objects -------------------------------------------------------------------------------

GameObject& Application::CreateObject(std::string name, Transform* parent) {
    std::unique_ptr<GameObject> owned(new GameObject(*this, std::move(name)));
    GameObject& go = *owned;
    // objects_ and ownedObjects_ are parallel arrays, and storeIndex_ is the object's slot in
    // both. DestroyNow relies on this to remove an object without searching.
    go.storeIndex_ = objects_.size();
    objects_.push_back(&go);
    ownedObjects_.push_back(std::move(owned));
    // Inside a ConstructionScope, hooks are held back until the outermost scope ends, when its
    // destructor goes through this list.
    if (constructionDepth_ > 0) {
        go.constructing_ = true;
        constructed_.emplace_back(&go);
    }
    if (parent) {
        GameObject& p = parent->gameObject();
        // A child takes over its parent's scene and active state. A root joins the active scene
        // and starts active.
        go.scene_ = p.scene_;
        go.transform_.parent_ = parent;
        parent->children_.push_back(&go.transform_);
        go.activeInHierarchy_ = p.activeInHierarchy_;
    } else {
        go.scene_ = &scenes_->GetActiveScene();
        go.scene_->AddRoot(go);
        go.activeInHierarchy_ = true;
    }
    return go;
}

// A name with a slash is a path: "A/B/C" looks for "B/C" below each active root named "A" until an
// active match turns up. Among duplicates, store order decides, and destroying objects can change
// that order.
GameObject* Application::Find(std::string_view name) const {
    std::size_t slash = name.find('/');
    if (slash != std::string_view::npos) {
        std::string_view rootName = name.substr(0, slash);
        for (GameObject* go : objects_) {
            if (go->transform().parent() || go->name() != rootName || !go->activeInHierarchy())
                continue;
            Transform* t = go->transform().Find(name.substr(slash + 1));
            if (t && t->gameObject().activeInHierarchy())
                return &t->gameObject();
        }
        return nullptr;
    }
    for (GameObject* go : objects_) {
        if (go->activeInHierarchy() && go->name() == name)
            return go;
    }
    return nullptr;
}

std::vector<GameObject*> Application::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (GameObject* go : objects_) {
        if (go->activeInHierarchy() && go->tag() == tag)
            out.push_back(go);
    }
    return out;
}

GameObject* Application::FindWithTag(std::string_view tag) const {
    for (GameObject* go : objects_) {
        if (go->activeInHierarchy() && go->tag() == tag)
            return go;
    }
    return nullptr;
}

void Application::RegisterComponent(Component& c) {
    c.updateIndex_ = static_cast<std::int32_t>(components_.size());
    components_.push_back(&c);
}

void Application::UnregisterComponent(Component& c) {
    if (c.updateIndex_ >= 0 && static_cast<std::size_t>(c.updateIndex_) < components_.size() &&
        components_[static_cast<std::size_t>(c.updateIndex_)] == &c) {
        // Clears the slot instead of erasing it, because RunHook may be walking the list.
        // CompactComponents closes the gaps later. A second call finds index -1 and does nothing.
        components_[static_cast<std::size_t>(c.updateIndex_)] = nullptr;
        componentsDirty_ = true;
    }
    c.updateIndex_ = -1;
}

void Application::CompactComponents() {
    if (!componentsDirty_)
        return;
    std::size_t w = 0;
    for (std::size_t r = 0; r < components_.size(); ++r) {
        Component* c = components_[r];
        if (!c)
            continue;
        // Survivors keep their relative order and learn their new slot: [A, null, B] becomes [A,
        // B], with B's index going from 2 to 1.
        c->updateIndex_ = static_cast<std::int32_t>(w);
        components_[w++] = c;
    }
    components_.resize(w);
    componentsDirty_ = false;
}

// Brings one component to the wanted state and runs the hooks that belong to the change. Flags are
// set before each hook, so a nested call from inside it sees the new state and does not run the
// hook again. Exceptions are logged and the state change stands.
void Application::SetComponentActive(Component& c, bool active) {
    GameObject& go = *c.gameObject_;
    // The ConstructionScope destructor makes this call again once the whole tree exists.
    if (go.constructing_)
        return;
    if (active) {
        if (!c.awakened_) {
            c.awakened_ = true;
            try {
                c.Awake();
            } catch (const std::exception& e) {
                Log::Error(c.TypeName() + ".Awake on '" + go.name() + "' failed: " + e.what());
            }
            // Awake may have disabled the component or deactivated its object.
            if (!c.enabled_ || !go.activeInHierarchy_)
                return;
        }
        // Also covers an Awake that already activated the component through a nested call.
        if (c.activeAndEnabled_)
            return;
        c.activeAndEnabled_ = true;
        // Start is delayed until RunStarts. A component that has started once is not queued again
        // when it is re-enabled.
        if (!c.started_)
            startQueue_.emplace_back(&c);
        try {
            c.OnEnable();
        } catch (const std::exception& e) {
            Log::Error(c.TypeName() + ".OnEnable on '" + go.name() + "' failed: " + e.what());
        }
    } else if (c.activeAndEnabled_) {
        c.activeAndEnabled_ = false;
        try {
            c.OnDisable();
        } catch (const std::exception& e) {
            Log::Error(c.TypeName() + ".OnDisable on '" + go.name() + "' failed: " + e.what());
        }
    }
}

void Application::RefreshActive(GameObject& go, bool parentActive) {
    const bool now = parentActive && go.activeSelf_;
    // An unchanged object ends the walk for its whole subtree. A child with activeSelf_ false, for
    // example, is inactive whether its parent is on or off.
    if (now == go.activeInHierarchy_)
        return;
    go.activeInHierarchy_ = now;
    Ref<GameObject> self(go);
    // Hooks may add or remove components and children: walk by index and by handle.
    for (std::size_t i = 0; i < go.components_.size(); ++i) {
        Component& c = *go.components_[i];
        SetComponentActive(c, now && c.enabled_);
        // `self` is tested first because a hook may have destroyed `go`, and reading it would then
        // be invalid.
        if (!self || go.activeInHierarchy_ != now)
            return;  // a hook changed the state again
    }
    // A snapshot of handles, since hooks further down may destroy, add or re-parent children. The
    // parent check below skips those that have moved elsewhere.
    std::vector<Ref<GameObject>> children;
    children.reserve(go.transform_.children_.size());
    for (Transform* t : go.transform_.children_)
        children.emplace_back(t->gameObject_);
    for (auto& child : children) {
        GameObject* c = child.Get();
        if (c && c->transform_.parent_ == &go.transform_)
            RefreshActive(*c, go.activeInHierarchy_);
    }
}

void Application::RequestDestroy(GameObject& go) {
    if (go.destroyRequested_)
        return;
    // Keeps repeated requests from queueing the object twice. The object stays usable until
    // FlushDestroyed runs.
    go.destroyRequested_ = true;
    destroyQueue_.emplace_back(&go);
}

void Application::RequestDestroy(Component& c) {
    if (c.destroyRequested_)
        return;
    c.destroyRequested_ = true;
    destroyComponents_.emplace_back(&c);
}

// `due` is compared with time.time, which is scaled, so a timeScale of 0 holds delayed destruction
// back. isObject records the real type for the cast in RunDelayedDestroys.
void Application::RequestDestroyAt(Object& target, bool isObject, double due) {
    delayedDestroy_.push_back({Ref<Object>(target), isObject, due});
}

void Application::RunDelayedDestroys() {
    if (delayedDestroy_.empty())
        return;
    // Requests may add more; take the due ones first.
    std::vector<DelayedDestroy> due;
    std::erase_if(delayedDestroy_, [&](const DelayedDestroy& d) {
        if (!d.target)
            return true;
        // The margin absorbs rounding: at time 1.9999995, a request due at 2.0 is carried out.
        if (time.time + 1e-6 < d.due)
            return false;
        due.push_back(d);
        return true;
    });
    for (auto& d : due) {
        if (Object* o = d.target.Get()) {
            if (d.isObject)
                RequestDestroy(static_cast<GameObject&>(*o));
            else
                RequestDestroy(static_cast<Component&>(*o));
        }
    }
}

void Application::FlushDestroyed() {
    // OnDestroy may request more destruction: keep going until nothing is pending.
    while (!destroyQueue_.empty() || !destroyComponents_.empty()) {
        // The list is moved out first, so requests made by the hooks land in the emptied queue and
        // are handled by another round of the loop.
        auto comps = std::move(destroyComponents_);
        destroyComponents_.clear();
        for (auto& ref : comps) {
            if (Component* c = ref.Get())
                DestroyComponentNow(*c);
        }
        auto objs = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& ref : objs) {
            if (GameObject* go = ref.Get())
                DestroyNow(*go);
        }
    }
    scenes_->CollectUnloaded();
    CompactComponents();
}

void Application::DestroyComponentNow(Component& c) {
    GameObject& go = *c.gameObject_;
    // Stopped before the hooks and the deletion, because a coroutine's frame may refer to the
    // component.
    coroutines_->StopOwnedBy(c.GetInstanceID());
    Ref<Component> ref(c);
    SetComponentActive(c, false);
    // The handle is checked again because OnDisable may have destroyed the component. One that
    // never had Awake gets no OnDestroy, and the flag, set beforehand, keeps the hook from running
    // twice.
    if (ref && c.awakened_ && !c.destroyedHookRan_) {
        c.destroyedHookRan_ = true;
        try {
            c.OnDestroy();
        } catch (const std::exception& e) {
            Log::Error(c.TypeName() + ".OnDestroy on '" + go.name() + "' failed: " + e.what());
        }
    }
    if (!ref)
        return;
    UnregisterComponent(c);
    auto it = std::find_if(go.components_.begin(), go.components_.end(),
                           [&c](const auto& p) { return p.get() == &c; });
    if (it != go.components_.end()) {
        // Ownership moves to a local so that the destructor runs after the erase, when the
        // object's component list is consistent again.
        std::unique_ptr<Component> dying = std::move(*it);
        go.components_.erase(it);
    }
}

void Application::DestroyNow(GameObject& root) {
    // Pre-order list of the tree.
    std::vector<Ref<GameObject>> tree;
    // Children are pushed in reverse so they pop in order: a root R with children A (holding A1)
    // and B gives R, A, A1, B. The destroyRequested_ mark also tells the last pass which children
    // belong to the dying tree.
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* go = stack.back();
        stack.pop_back();
        go->destroyRequested_ = true;
        tree.emplace_back(go);
        const auto& kids = go->transform_.children_;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back(&(*it)->gameObject());
    }
    // Coroutines first: their frames may refer to the objects.
    for (auto& ref : tree) {
        GameObject* go = ref.Get();
        coroutines_->StopOwnedBy(go->GetInstanceID());
        for (auto& c : go->components_)
            coroutines_->StopOwnedBy(c->GetInstanceID());
    }
    // OnDisable and OnDestroy, parents before children.
    for (auto& ref : tree) {
        GameObject* go = ref.Get();
        if (!go)
            continue;
        // Index and handles are rechecked on every turn, because a hook may change the component
        // list or destroy the component or object at hand.
        for (std::size_t i = 0; i < go->components_.size(); ++i) {
            Component& c = *go->components_[i];
            Ref<Component> cref(c);
            SetComponentActive(c, false);
            if (cref && c.awakened_ && !c.destroyedHookRan_) {
                c.destroyedHookRan_ = true;
                try {
                    c.OnDestroy();
                } catch (const std::exception& e) {
                    Log::Error(c.TypeName() + ".OnDestroy on '" + go->name() +
                               "' failed: " + e.what());
                }
            }
            if (!ref)
                break;
        }
        if (go)
            go->activeInHierarchy_ = false;
    }
    // Free children before parents so every parent link stays valid while detaching.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        GameObject* go = it->Get();
        if (!go)
            continue;
        // A hook may have re-parented a child out of the dying tree; it then lives on.
        Transform& t = go->transform_;
        // Iterates over a copy because SetParent changes children_. Children without the mark,
        // such as one a hook attached after the tree was listed, are detached and survive.
        for (Transform* child : std::vector<Transform*>(t.children_)) {
            if (!child->gameObject_->destroyRequested_)
                child->SetParent(nullptr, true);
        }
        if (t.parent_) {
            // A reverse iterator's base() is one past its element, hence the -1: for the last of
            // three siblings, base() is end() and the erase hits index 2.
            auto& sib = t.parent_->children_;
            // Children die last-first, so the match is near the back.
            sib.erase(std::find(sib.rbegin(), sib.rend(), &t).base() - 1);
            t.parent_ = nullptr;
        } else {
            go->scene_->RemoveRoot(*go);
        }
        // Slots must be cleared before the components are freed, or RunHook would follow dangling
        // pointers.
        for (auto& c : go->components_)
            UnregisterComponent(*c);
        // Remove from the store (swap with the last).
        const std::size_t idx = go->storeIndex_;
        // Removal takes constant time but changes the order: dropping index 1 of [A, B, C, D]
        // gives [A, D, C], and D's storeIndex_ becomes 1.
        std::unique_ptr<GameObject> dying = std::move(ownedObjects_[idx]);
        if (idx + 1 != objects_.size()) {
            objects_[idx] = objects_.back();
            ownedObjects_[idx] = std::move(ownedObjects_.back());
            objects_[idx]->storeIndex_ = idx;
        }
        objects_.pop_back();
        ownedObjects_.pop_back();
        // Freed only after both arrays are consistent, so destructors run with the object already
        // out of the store.
        dying.reset();
    }
}

Application::ConstructionScope::ConstructionScope(Application& app) : app_(app) {
    app_.constructionDepth_++;
}

Application::ConstructionScope::~ConstructionScope() {
    // Nested scopes only count down; the outermost one activates everything made within any of
    // them.
    if (--app_.constructionDepth_ > 0)
        return;
    auto made = std::move(app_.constructed_);
    app_.constructed_.clear();
    // Clear every flag first, so hooks see the finished tree.
    for (auto& ref : made) {
        if (GameObject* go = ref.Get())
            go->constructing_ = false;
    }
    for (auto& ref : made) {
        // `ref` is tested on every turn because a hook may destroy the object. The loop also stops
        // if a hook deactivates it, leaving the remaining components to a later activation.
        for (std::size_t i = 0; ref && i < ref->components_.size(); ++i) {
            GameObject& go = *ref;
            if (!go.activeInHierarchy_)
                break;
            Component& c = *go.components_[i];
            app_.SetComponentActive(c, c.enabled_);
        }
    }
}

}  // namespace hf
