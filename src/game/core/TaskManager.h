// Scene component that runs task queues every frame and recycles finished ones.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/core/Component.h"

#include "game/core/TaskQueue.h"

namespace hf::core {

// Owns its queues. A queue handed out by WaitFor/WaitUntil stays valid while it has steps;
// once complete it goes back to the cache on the manager's next frame and may be reused.
class TaskManager : public Component {
public:
    // Takes a queue from the cache (or makes one) whose first step waits seconds.
    TaskQueue& WaitFor(float seconds);
    // Takes a queue from the cache (or makes one) whose first step waits for condition.
    TaskQueue& WaitUntil(UntilTaskPredicate condition);
    // Stops every running queue and puts it into the cache.
    void StopAllTaskQueues();

    // Updates every running queue with the frame time, last to first; complete queues go to
    // the cache.
    void Update() override;
    // Same as Update with an explicit frame time (seconds), for callers outside the loop.
    void Tick(float deltaTime);

    // Running queues.
    std::size_t RunningCount() const { return queues_.size(); }
    // Finished queues kept for reuse.
    std::size_t CacheCount() const { return queueCache_.size(); }

private:
    TaskQueue& Take();

    std::vector<TaskQueue*> queues_;                 // running, in creation order
    std::vector<TaskQueue*> queueCache_;             // complete, a stack
    std::vector<std::unique_ptr<TaskQueue>> owned_;  // every queue ever made here
};

}  // namespace hf::core
