// Frame-driven chains of steps: do this, wait so long, wait until that.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace hf::core {

// A callback taking the seconds spent on its step; true ends the wait.
using UntilTaskPredicate = std::function<bool(float)>;

enum class StepType { Action = 0, TimeWait = 1, ConditionWait = 2 };

// One step of a queue. Steps are recycled: a finished step has its callbacks cleared.
struct Step {
    StepType Type = StepType::Action;
    // Seconds spent on this step so far.
    float Timer = 0.0f;
    // Action steps: called once.
    std::function<void()> Action;
    // TimeWait steps: seconds to wait.
    float Length = 0.0f;
    // ConditionWait steps: called every frame with Timer.
    UntilTaskPredicate Condition;
};

// A chain of steps run one at most per frame by its TaskManager. Build it with the chaining
// calls; once complete the manager recycles it, so do not keep a reference to a queue past the
// frame in which it completes.
class TaskQueue {
public:
    TaskQueue() = default;
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Appends a step that calls action; returns this queue.
    TaskQueue& Then(std::function<void()> action);
    // Appends a step that waits seconds of frame time (0 still takes one frame).
    TaskQueue& ThenWaitFor(float seconds);
    // Appends a step that waits until condition(seconds on the step) returns true.
    TaskQueue& ThenWaitUntil(UntilTaskPredicate condition);
    // Drops every pending step (clearing its callbacks) into the step cache.
    void Stop();

    // No step pending.
    bool IsComplete() const { return head_ == steps_.size(); }
    // Runs at most one step for a frame of deltaTime seconds.
    void Update(float deltaTime);

    // Pending steps, first in front.
    std::size_t PendingCount() const { return steps_.size() - head_; }
    // Finished steps kept for reuse.
    std::size_t CacheCount() const { return stepCache_.size(); }
    // The front step, or null when complete.
    const Step* Front() const { return IsComplete() ? nullptr : steps_[head_]; }

private:
    Step& NewStep(StepType type);
    void FinishFront();

    // Pending steps are steps_[head_..]; the vector keeps its capacity, so a warmed-up queue
    // allocates nothing.
    std::vector<Step*> steps_;
    std::size_t head_ = 0;
    std::vector<Step*> stepCache_;              // finished steps (callbacks cleared), a stack
    std::vector<std::unique_ptr<Step>> owned_;  // every step this queue ever made
    unsigned stops_ = 0;  // counts Stop() calls, so a step recycled mid-callback is told apart
};

}  // namespace hf::core
