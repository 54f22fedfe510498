// Cheap run-time type identity for component lookups without dynamic_cast chains.
#pragma once

#include <cstddef>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace hf {

class Component;

// A key that identifies a C++ type (the address of a per-type variable).
using TypeKey = const void*;

namespace detail {
template <typename T>
struct TypeKeyHolder {
    static constexpr char KEY = 0;
};
}  // namespace detail

// The key of type T (cv-qualifiers ignored).
template <typename T>
constexpr TypeKey TypeKeyOf() {
    return &detail::TypeKeyHolder<std::remove_cv_t<T>>::KEY;
}

// Per concrete component type: caches, for every type asked for, whether a component of this
// concrete type converts to it and by which pointer offset. Filled lazily by dynamic_cast once
// per (concrete, asked) pair; main thread only.
class ComponentTypeInfo {
public:
    explicit ComponentTypeInfo(TypeKey key, const std::type_info& info) : key_(key), info_(info) {}

    TypeKey Key() const { return key_; }
    const std::type_info& Info() const { return info_; }

    // c (of this concrete type) viewed as T, or null when it is not a T.
    template <typename T>
    T* Cast(Component* c) const {
        const TypeKey asked = TypeKeyOf<T>();
        for (const Entry& e : cache_) {
            if (e.asked == asked) {
                return e.converts ? reinterpret_cast<T*>(reinterpret_cast<char*>(c) + e.offset)
                                  : nullptr;
            }
        }
        T* t = dynamic_cast<T*>(c);
        Entry e{asked, t != nullptr, 0};
        if (t)
            e.offset = reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c);
        cache_.push_back(e);
        return t;
    }

private:
    struct Entry {
        TypeKey asked;
        bool converts;
        std::ptrdiff_t offset;
    };
    TypeKey key_;
    const std::type_info& info_;
    mutable std::vector<Entry> cache_;
};

// The shared info for concrete type T.
template <typename T>
const ComponentTypeInfo& ComponentTypeInfoOf() {
    static const ComponentTypeInfo info(TypeKeyOf<T>(), typeid(T));
    return info;
}

}  // namespace hf
