// C++20 coroutines resumed by the main loop: Task<T>, waits, StartCoroutine.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace hf {

class Application;
class CoroutineScheduler;

namespace detail {

// What a running coroutine chain waits for before the scheduler resumes it.
struct CoroutineWait {
    enum class Kind { None, Frame, ScaledTime, RealTime, Until, Coroutine };
    Kind kind = Kind::None;
    std::int64_t frame = 0;           // Frame: resume when frameCount >= frame
    double until = 0.0;               // ScaledTime / RealTime: resume when the clock >= until
    std::function<bool()> predicate;  // Until: resume when it returns true
    std::weak_ptr<struct CoroutineRoot> other;  // Coroutine: resume when it has finished
};

struct PromiseBase;

// One top-level coroutine started with StartCoroutine.
struct CoroutineRoot {
    std::coroutine_handle<> top;        // the started task's frame (owned)
    PromiseBase* topPromise = nullptr;  // promise of top
    std::coroutine_handle<> resume;     // innermost suspended frame of the chain
    CoroutineWait wait;
    CoroutineScheduler* scheduler = nullptr;
    std::uint64_t ownerId = 0;  // instance id of the owning object, 0 for none
    Ref<Object> owner;          // the owner; the chain stops when it reads null
    bool hadOwner = false;
    bool finished = false;  // ran to the end, threw or was stopped
    bool running = false;   // being resumed right now
    ~CoroutineRoot() {
        if (top)
            top.destroy();
    }
};

// Shared part of every Task promise: the chain it belongs to and who awaits it.
struct PromiseBase {
    CoroutineRoot* root = nullptr;         // set when started or awaited inside a chain
    std::coroutine_handle<> continuation;  // the awaiting frame, resumed at the end
    std::exception_ptr exception;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            auto next = h.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }
};

// Root of the chain that the awaiting coroutine h belongs to; throws when h is not inside a
// started coroutine (a Task must be started with StartCoroutine or awaited by one).
template <typename P>
CoroutineRoot& RootOf(std::coroutine_handle<P> h) {
    static_assert(std::is_base_of_v<PromiseBase, P>, "waits are awaited inside a hf::Task");
    CoroutineRoot* r = h.promise().root;
    if (r == nullptr)
        throw std::logic_error("coroutine wait outside a started coroutine");
    return *r;
}

template <typename T>
struct TaskPromise;

}  // namespace detail

// A lazily started coroutine returning T. Owning and move-only: destroying an unfinished task
// destroys its frame. Await it inside another Task, or start it with StartCoroutine.
template <typename T = void>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (handle_)
                handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Task() {
        if (handle_)
            handle_.destroy();
    }

    // True when the task ran to its end.
    bool IsDone() const { return handle_ && handle_.done(); }
    bool IsValid() const { return static_cast<bool>(handle_); }
    // Hands over the frame (the caller destroys it).
    Handle Release() { return std::exchange(handle_, {}); }

    // Awaits the task inside the awaiting chain: yields its result (or rethrows).
    struct Awaiter {
        Handle h;
        bool await_ready() const noexcept { return !h || h.done(); }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) noexcept {
            h.promise().root = awaiting.promise().root;
            h.promise().continuation = awaiting;
            return h;
        }
        T await_resume() {
            if (!h)
                throw std::logic_error("awaited an empty Task");
            auto& p = h.promise();
            if (p.exception)
                std::rethrow_exception(p.exception);
            if constexpr (!std::is_void_v<T>)
                return std::move(*p.value);
        }
    };
    Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }
    Awaiter operator co_await() & noexcept { return Awaiter{handle_}; }

private:
    Handle handle_;
};

namespace detail {
template <typename T>
struct TaskPromise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() {
        return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this));
    }
    template <typename U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
};
template <>
struct TaskPromise<void> : PromiseBase {
    Task<void> get_return_object() {
        return Task<void>(std::coroutine_handle<TaskPromise>::from_promise(*this));
    }
    void return_void() {}
};
}  // namespace detail

// Waits until the scaled clock (Time::time) has advanced by seconds; always at least one frame.
struct WaitForSeconds {
    explicit WaitForSeconds(float s) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h);
    void await_resume() const noexcept {}
};

// Waits until the unscaled clock (Time::unscaledTime) has advanced by seconds (ignores
// timeScale); always at least one frame.
struct WaitForSecondsRealtime {
    explicit WaitForSecondsRealtime(float s) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h);
    void await_resume() const noexcept {}
};

// Waits until the next frame's coroutine phase.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h);
    void await_resume() const noexcept {}
};

// Waits until predicate returns true; checked once per frame from the next frame on (a
// predicate already true resumes immediately without waiting).
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
    bool await_ready() const { return predicate(); }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h);
    void await_resume() const noexcept {}
};

// Waits while predicate returns true.
struct WaitWhile {
    explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
    bool await_ready() const { return !predicate(); }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h);
    void await_resume() const noexcept {}
};

// Handle of a started coroutine: query, stop, or co_await it (waits until it finishes).
class Coroutine {
public:
    Coroutine() = default;
    explicit Coroutine(std::weak_ptr<detail::CoroutineRoot> root) : root_(std::move(root)) {}
    // True until it finishes, throws, is stopped, or its owner dies.
    bool IsRunning() const;
    // Stops it; it is never resumed again and its frame is destroyed by the scheduler.
    void Stop();

    bool await_ready() const { return !IsRunning(); }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h);
    void await_resume() const noexcept {}

private:
    std::weak_ptr<detail::CoroutineRoot> root_;
};

// Runs the started coroutines of one application (Application::coroutines()).
class CoroutineScheduler {
public:
    explicit CoroutineScheduler(Application& app) : app_(app) {}
    ~CoroutineScheduler();
    CoroutineScheduler(const CoroutineScheduler&) = delete;
    CoroutineScheduler& operator=(const CoroutineScheduler&) = delete;

    // Starts task now (it runs to its first wait); owner may be null (runs until it ends).
    // An exception escaping the task is logged as an error and ends it.
    Coroutine Start(Task<void> task, Object* owner = nullptr);
    // Resumes every coroutine whose wait is over (called once per frame by the loop).
    void ResumeReady();
    // Stops every coroutine owned by the object with this instance id.
    void StopOwnedBy(std::uint64_t ownerInstanceId);
    // Stops everything.
    void StopAll();
    // Coroutines still running.
    std::size_t RunningCount() const;

    Application& application() const { return app_; }

private:
    friend class Coroutine;
    void Resume(detail::CoroutineRoot& root);
    bool IsReady(const detail::CoroutineRoot& root) const;
    void Compact();

    Application& app_;
    std::vector<std::shared_ptr<detail::CoroutineRoot>> roots_;
    int resumeDepth_ = 0;  // > 0 while resuming; Compact waits until it is 0
};

namespace detail {
// Clock readings used by the awaiters (defined with the scheduler).
double ScaledNow(const CoroutineRoot& r);
double RealNow(const CoroutineRoot& r);
std::int64_t FrameNow(const CoroutineRoot& r);
}  // namespace detail

template <typename P>
void WaitForSeconds::await_suspend(std::coroutine_handle<P> h) {
    detail::CoroutineRoot& r = detail::RootOf(h);
    r.wait = {};
    r.wait.kind = detail::CoroutineWait::Kind::ScaledTime;
    r.wait.until = detail::ScaledNow(r) + static_cast<double>(seconds);
    r.wait.frame = detail::FrameNow(r) + 1;
    r.resume = h;
}
template <typename P>
void WaitForSecondsRealtime::await_suspend(std::coroutine_handle<P> h) {
    detail::CoroutineRoot& r = detail::RootOf(h);
    r.wait = {};
    r.wait.kind = detail::CoroutineWait::Kind::RealTime;
    r.wait.until = detail::RealNow(r) + static_cast<double>(seconds);
    r.wait.frame = detail::FrameNow(r) + 1;
    r.resume = h;
}
template <typename P>
void NextFrame::await_suspend(std::coroutine_handle<P> h) {
    detail::CoroutineRoot& r = detail::RootOf(h);
    r.wait = {};
    r.wait.kind = detail::CoroutineWait::Kind::Frame;
    r.wait.frame = detail::FrameNow(r) + 1;
    r.resume = h;
}
template <typename P>
void WaitUntil::await_suspend(std::coroutine_handle<P> h) {
    detail::CoroutineRoot& r = detail::RootOf(h);
    r.wait = {};
    r.wait.kind = detail::CoroutineWait::Kind::Until;
    r.wait.frame = detail::FrameNow(r) + 1;
    r.wait.predicate = predicate;
    r.resume = h;
}
template <typename P>
void WaitWhile::await_suspend(std::coroutine_handle<P> h) {
    detail::CoroutineRoot& r = detail::RootOf(h);
    r.wait = {};
    r.wait.kind = detail::CoroutineWait::Kind::Until;
    r.wait.frame = detail::FrameNow(r) + 1;
    r.wait.predicate = [p = predicate] { return !p(); };
    r.resume = h;
}
template <typename P>
void Coroutine::await_suspend(std::coroutine_handle<P> h) {
    detail::CoroutineRoot& r = detail::RootOf(h);
    r.wait = {};
    r.wait.kind = detail::CoroutineWait::Kind::Coroutine;
    r.wait.frame = detail::FrameNow(r);
    r.wait.other = root_;
    r.resume = h;
}

}  // namespace hf
