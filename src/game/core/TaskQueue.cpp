#include "game/core/TaskQueue.h"

#include <utility>

namespace hf::core {

Step& TaskQueue::NewStep(StepType type) {
    Step* s;
    if (!stepCache_.empty()) {
        s = stepCache_.back();
        stepCache_.pop_back();
    } else {
        owned_.push_back(std::make_unique<Step>());
        s = owned_.back().get();
    }
    s->Type = type;
    s->Timer = 0.0f;
    s->Length = 0.0f;
    // Keep the pending range at the front of the vector so it never grows past its peak.
    if (head_ > 0 && head_ == steps_.size()) {
        steps_.clear();
        head_ = 0;
    }
    steps_.push_back(s);
    return *s;
}

TaskQueue& TaskQueue::Then(std::function<void()> action) {
    NewStep(StepType::Action).Action = std::move(action);
    return *this;
}

TaskQueue& TaskQueue::ThenWaitFor(float seconds) {
    NewStep(StepType::TimeWait).Length = seconds;
    return *this;
}

TaskQueue& TaskQueue::ThenWaitUntil(UntilTaskPredicate condition) {
    NewStep(StepType::ConditionWait).Condition = std::move(condition);
    return *this;
}

void TaskQueue::Stop() {
    ++stops_;
    for (std::size_t i = head_; i < steps_.size(); ++i) {
        Step* s = steps_[i];
        s->Action = nullptr;
        s->Condition = nullptr;
        stepCache_.push_back(s);
    }
    steps_.clear();
    head_ = 0;
}

void TaskQueue::FinishFront() {
    stepCache_.push_back(steps_[head_]);
    ++head_;
    if (head_ == steps_.size()) {
        steps_.clear();
        head_ = 0;
    } else if (head_ > 16 && head_ * 2 > steps_.size()) {
        // Long chains: slide the pending steps down instead of growing the vector.
        steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

void TaskQueue::Update(float deltaTime) {
    if (IsComplete())
        return;
    Step* step = steps_[head_];
    step->Timer += deltaTime;
    // A callback may stop this queue or append to it; it then must not be destroyed while it
    // runs, and the step is finished only if it is still in front.
    // (A stopped queue may already have reused this very step object for a new chain.)
    const unsigned stops = stops_;
    auto stillFront = [this, step, stops] {
        return stops == stops_ && !IsComplete() && steps_[head_] == step;
    };
    switch (step->Type) {
        case StepType::Action: {
            std::function<void()> action = std::move(step->Action);
            step->Action = nullptr;
            if (action)
                action();
            if (stillFront())
                FinishFront();
            break;
        }
        case StepType::TimeWait:
            if (step->Timer >= step->Length)
                FinishFront();
            break;
        case StepType::ConditionWait: {
            UntilTaskPredicate condition = std::move(step->Condition);
            step->Condition = nullptr;
            // An empty condition never comes true on its own; finish rather than hang.
            const bool done = !condition || condition(step->Timer);
            if (!stillFront())
                break;
            if (done)
                FinishFront();
            else
                step->Condition = std::move(condition);
            break;
        }
    }
}

}  // namespace hf::core
