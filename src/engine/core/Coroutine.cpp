/*
 * Drives coroutine chains. Start moves a task's frame into a shared root and runs it to its first
 * wait; awaiters leave the wait and the innermost suspended frame in that root, and ResumeReady
 * tests the wait and resumes that frame. Stopping merely sets finished. Frames are freed in
 * Compact, which callers run only when resumeDepth_ is 0, so no frame dies while executing and
 * indices into roots_ stay valid during a pass.
 */
#include "engine/core/Coroutine.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace hf {

namespace detail {
double ScaledNow(const CoroutineRoot& r) {
    return r.scheduler->application().time.time;
}
double RealNow(const CoroutineRoot& r) {
    return r.scheduler->application().time.unscaledTime;
}
std::int64_t FrameNow(const CoroutineRoot& r) {
    return r.scheduler->application().time.frameCount;
}
}  // namespace detail

bool Coroutine::IsRunning() const {
    auto r = root_.lock();
    return r && !r->finished;
}

void Coroutine::Stop() {
    auto r = root_.lock();
    if (!r || r->finished)
        return;
    // A coroutine that stops itself still runs on to its next suspension; its frame is freed once
    // resumeDepth_ returns to 0.
    r->finished = true;
    if (r->scheduler->resumeDepth_ == 0)
        r->scheduler->Compact();
}

CoroutineScheduler::~CoroutineScheduler() {
    StopAll();
}

Coroutine CoroutineScheduler::Start(Task<void> task, Object* owner) {
    if (!task.IsValid())
        return Coroutine{};
    auto root = std::make_shared<detail::CoroutineRoot>();
    root->scheduler = this;
    auto h = task.Release();
    root->top = h;
    root->topPromise = &h.promise();
    // Waits find their root through the promise, so this must precede the first resume; otherwise
    // RootOf throws.
    h.promise().root = root.get();
    root->resume = h;
    if (owner) {
        root->owner.Reset(owner);
        // Tells a dead owner from no owner, since the reference reads null in both cases.
        root->hadOwner = true;
        root->ownerId = owner->GetInstanceID();
    }
    roots_.push_back(root);
    Resume(*root);
    if (resumeDepth_ == 0)
        Compact();
    return Coroutine(root);
}

void CoroutineScheduler::Resume(detail::CoroutineRoot& root) {
    // Taken and cleared before resuming, because the frame stores its next wait and handle here
    // while it runs. A handle still empty afterwards means no known wait was reached.
    std::coroutine_handle<> h = root.resume;
    root.resume = {};
    root.wait = {};
    root.running = true;
    resumeDepth_++;
    h.resume();
    resumeDepth_--;
    root.running = false;
    if (root.top.done()) {
        root.finished = true;
        if (root.topPromise->exception) {
            try {
                std::rethrow_exception(root.topPromise->exception);
            } catch (const std::exception& e) {
                Log::Error(std::string("coroutine failed: ") + e.what());
            } catch (...) {
                Log::Error("coroutine failed with an unknown exception");
            }
        }
    } else if (!root.resume && !root.finished) {
        // Suspended on something that is not one of our waits: nobody would ever resume it.
        Log::Error("coroutine suspended on a foreign awaitable; stopped");
        root.finished = true;
    }
}

bool CoroutineScheduler::IsReady(const detail::CoroutineRoot& r) const {
    const Time& t = app_.time;
    using Kind = detail::CoroutineWait::Kind;
    // Clock comparisons tolerate float noise of summed frame times.
    constexpr double EPS = 1e-6;
    switch (r.wait.kind) {
        case Kind::None:
            return true;
        case Kind::Frame:
            return t.frameCount >= r.wait.frame;
        case Kind::ScaledTime:
            // WaitForSeconds(0) in frame 10 stores frame 11, so it still waits one frame. With
            // until 1.0, a clock of 0.9999995 already counts.
            return t.frameCount >= r.wait.frame && t.time + EPS >= r.wait.until;
        case Kind::RealTime:
            return t.frameCount >= r.wait.frame && t.unscaledTime + EPS >= r.wait.until;
        case Kind::Until:
            return t.frameCount >= r.wait.frame && r.wait.predicate();
        // No frame test: the waiter resumes in this same pass if the other finished earlier in it.
        // An expired root counts as finished.
        case Kind::Coroutine: {
            auto other = r.wait.other.lock();
            return !other || other->finished;
        }
    }
    return true;
}

void CoroutineScheduler::ResumeReady() {
    resumeDepth_++;
    // Coroutines started during the pass are appended beyond n; they have already run to their
    // first wait and are tested from the next pass on.
    const std::size_t n = roots_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A copy, since a reference into roots_ would dangle when such a start reallocates it.
        std::shared_ptr<detail::CoroutineRoot> r = roots_[i];
        if (r->finished)
            continue;
        if (r->hadOwner && !r->owner) {
            r->finished = true;
            continue;
        }
        bool ready = false;
        try {
            ready = IsReady(*r);
        } catch (const std::exception& e) {
            Log::Error(std::string("coroutine wait condition failed: ") + e.what());
            r->finished = true;
        }
        if (ready)
            Resume(*r);
    }
    resumeDepth_--;
    if (resumeDepth_ == 0)
        Compact();
}

void CoroutineScheduler::StopOwnedBy(std::uint64_t ownerInstanceId) {
    bool any = false;
    for (auto& r : roots_) {
        if (r->hadOwner && r->ownerId == ownerInstanceId && !r->finished) {
            r->finished = true;
            any = true;
        }
    }
    if (any && resumeDepth_ == 0)
        Compact();
}

void CoroutineScheduler::StopAll() {
    for (auto& r : roots_)
        r->finished = true;
    if (resumeDepth_ == 0)
        Compact();
}

std::size_t CoroutineScheduler::RunningCount() const {
    std::size_t n = 0;
    for (auto& r : roots_)
        n += r->finished ? 0 : 1;
    return n;
}

void CoroutineScheduler::Compact() {
    // Move the finished ones out first: destroying a frame may call back into the scheduler.
    std::vector<std::shared_ptr<detail::CoroutineRoot>> dead;
    std::erase_if(roots_, [&dead](const std::shared_ptr<detail::CoroutineRoot>& r) {
        if (r->finished && !r->running) {
            dead.push_back(r);
            return true;
        }
        return false;
    });
    for (auto& r : dead) {
        // Destroy the frame now even if a Coroutine handle still holds the root.
        if (r->top) {
            // Emptying top first keeps the root's destructor from destroying the frame a second
            // time.
            auto top = std::exchange(r->top, {});
            top.destroy();
        }
    }
}

}  // namespace hf
