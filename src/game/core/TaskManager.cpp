#include "game/core/TaskManager.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace hf::core {

TaskQueue& TaskManager::Take() {
    TaskQueue* q;
    if (!queueCache_.empty()) {
        q = queueCache_.back();
        queueCache_.pop_back();
    } else {
        owned_.push_back(std::make_unique<TaskQueue>());
        q = owned_.back().get();
    }
    queues_.push_back(q);
    return *q;
}

TaskQueue& TaskManager::WaitFor(float seconds) {
    return Take().ThenWaitFor(seconds);
}

TaskQueue& TaskManager::WaitUntil(UntilTaskPredicate condition) {
    return Take().ThenWaitUntil(std::move(condition));
}

void TaskManager::StopAllTaskQueues() {
    for (TaskQueue* q : queues_) {
        q->Stop();
        queueCache_.push_back(q);
    }
    queues_.clear();
}

void TaskManager::Update() {
    Tick(Time::Main().deltaTime);
}

void TaskManager::Tick(float deltaTime) {
    for (std::size_t i = queues_.size(); i-- > 0;) {
        // A callback may have stopped every queue; the list can be shorter now.
        if (i >= queues_.size())
            continue;
        TaskQueue* q = queues_[i];
        try {
            q->Update(deltaTime);
        } catch (const std::exception& e) {
            Log::Error(std::string("TASK QUEUE ERROR: ") + e.what());
        }
        // The queue may have moved if callbacks stopped all or added queues: find it again.
        if (i >= queues_.size() || queues_[i] != q) {
            continue;
        }
        if (q->IsComplete()) {
            queueCache_.push_back(q);
            queues_.erase(queues_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

}  // namespace hf::core
