/*
 * Keeps the slot table behind weak handles: constructing an Object takes a slot and destroying it
 * frees the slot for reuse.
 */
#include "engine/core/Object.h"

#include <cassert>

namespace hf {
namespace detail {

ObjectSlots& ObjectSlots::Instance() {
    static ObjectSlots slots;
    return slots;
}

std::uint32_t ObjectSlots::Acquire(Object* object) {
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back({});
    }
    slots_[index].object = object;
    return index;
}

// The generation advances here, so old handles go stale at once: a handle holding 1 no longer
// matches a slot now at 2.
void ObjectSlots::Release(std::uint32_t index) {
    assert(index < slots_.size() && "releasing an unknown object slot");
    ObjectSlot& s = slots_[index];
    s.object = nullptr;
    // Skip 0: it marks an unset handle.
    if (++s.generation == 0)
        s.generation = 1;
    free_.push_back(index);
}

}  // namespace detail

Object::Object() {
    auto& slots = detail::ObjectSlots::Instance();
    slotIndex_ = slots.Acquire(this);
    slotGeneration_ = slots.Generation(slotIndex_);
}

// Runs after derived destructors, so handles still resolve during those.
Object::~Object() {
    detail::ObjectSlots::Instance().Release(slotIndex_);
}

}  // namespace hf
