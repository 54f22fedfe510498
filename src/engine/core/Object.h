// Base of every engine object with a weak, generation-checked handle (Ref<T>).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace hf {

class Object;

namespace detail {

// One slot per live object; a slot's generation grows each time its object dies, so a stale
// handle (index, generation) never matches a later object in the same slot.
struct ObjectSlot {
    Object* object = nullptr;
    std::uint32_t generation = 1;
};

// Process-wide slot table; main thread only.
class ObjectSlots {
public:
    static ObjectSlots& Instance();
    std::uint32_t Acquire(Object* object);
    void Release(std::uint32_t index);
    Object* Resolve(std::uint32_t index, std::uint32_t generation) const {
        if (index >= slots_.size())
            return nullptr;
        const ObjectSlot& s = slots_[index];
        return s.generation == generation ? s.object : nullptr;
    }
    std::uint32_t Generation(std::uint32_t index) const { return slots_[index].generation; }

private:
    std::vector<ObjectSlot> slots_;
    std::vector<std::uint32_t> free_;
};

}  // namespace detail

// Base class of GameObject and Component: owns a slot in the handle table for its lifetime.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Unique id of this object for its lifetime (slot index and generation packed).
    std::uint64_t GetInstanceID() const {
        return (static_cast<std::uint64_t>(slotGeneration_) << 32) | slotIndex_;
    }
    std::uint32_t SlotIndex() const { return slotIndex_; }
    std::uint32_t SlotGeneration() const { return slotGeneration_; }

    // True once Destroy() was requested; the object still exists until the end of the frame.
    bool IsDestroyRequested() const { return destroyRequested_; }

protected:
    friend class Application;
    // Set by Destroy(); never cleared.
    bool destroyRequested_ = false;

private:
    std::uint32_t slotIndex_;
    std::uint32_t slotGeneration_;
};

// A weak handle to an Object of type T: reads null once the object has been destroyed.
// Copyable and cheap (two integers); never keeps the object alive.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}              // NOLINT(google-explicit-constructor)
    Ref(T* object) { Reset(object); }   // NOLINT(google-explicit-constructor)
    Ref(T& object) { Reset(&object); }  // NOLINT(google-explicit-constructor)
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) {  // NOLINT(google-explicit-constructor)
        Reset(other.Get());
    }

    // Points the handle at object (null clears it).
    void Reset(T* object = nullptr) {
        if (object == nullptr) {
            index_ = 0;
            generation_ = 0;
            return;
        }
        const Object* base = object;
        index_ = base->SlotIndex();
        generation_ = base->SlotGeneration();
    }

    // The object, or null if it was never set or has been destroyed.
    T* Get() const {
        if (generation_ == 0)
            return nullptr;
        Object* o = detail::ObjectSlots::Instance().Resolve(index_, generation_);
        return static_cast<T*>(o);
    }
    // True when the handle was set, whether or not the object still lives.
    bool WasSet() const { return generation_ != 0; }

    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    bool operator==(const T* p) const { return Get() == p; }

private:
    std::uint32_t index_ = 0;
    std::uint32_t generation_ = 0;  // 0 = unset; live slots never have generation 0
};

}  // namespace hf
