// One reflection table per component type: name, factory and typed fields, used by template
// loading and the property inspector.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/TypeInfo.h"

namespace hf {

// Kind of a reflected field; decides the JSON form in templates and the inspector widget.
enum class FieldKind {
    Int,
    Float,
    Bool,
    String,
    Enum,  // stored as int; names in FieldInfo::enumNames (index = value)
    Vec2,
    Vec3,
    Color,
    ObjectRef,  // a GameObject or a component (FieldInfo::refType), by path in templates
    StringList,
};

// Name of a kind as used in messages ("int", "float", ...).
const char* FieldKindName(FieldKind kind);

// A field value. Int also carries Enum values; Object* carries ObjectRef values (a GameObject
// or a Component, possibly null).
using FieldValue = std::variant<int, float, bool, std::string, Vec2, Vec3, Color, Object*,
                                std::vector<std::string>>;

// One reflected field of a component type.
struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::Int;
    std::vector<std::string> enumNames;  // Enum only
    // ObjectRef only: null for a GameObject reference, else the referenced component type
    // (its reflection name in refTypeName).
    const ComponentTypeInfo* refType = nullptr;
    std::string refTypeName;
    // ObjectRef only: finds the referenced component on a GameObject (null when absent).
    std::function<Object*(GameObject&)> resolveOn;
    std::function<FieldValue(const Component&)> get;
    // Throws std::invalid_argument when the value has the wrong alternative.
    std::function<void(Component&, const FieldValue&)> set;
    std::string tooltip;  // optional help text for the inspector
};

// The reflection table of one component type.
struct ComponentType {
    std::string name;  // unique, matched ignoring case
    const ComponentTypeInfo* info = nullptr;
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;  // in declaration order

    // The field called name (exact match first, then ignoring case), or null.
    const FieldInfo* FindField(std::string_view name) const;
    // Adds a new component of this type to go (Awake/OnEnable as for AddComponent).
    Component& AddTo(GameObject& go) const { return go.AddComponent(create(), *info); }
};

// Every reflected component type of the process. Types register once at start-up (call the
// module's registration function before loading templates); main thread only.
class TypeRegistry {
public:
    static TypeRegistry& Instance();

    // Adds a type, or replaces the table of a type registered before (registering again is
    // harmless). Throws std::logic_error naming both classes when the name (ignoring case) is
    // already taken by another class.
    const ComponentType& Add(ComponentType type);
    // The type called name ignoring case, or null.
    const ComponentType* Find(std::string_view name) const;
    // The type registered for a concrete component type, or null.
    const ComponentType* Find(const ComponentTypeInfo& info) const;
    // The registered type of c, or null.
    const ComponentType* TypeOf(const Component& c) const { return Find(c.TypeInfo()); }
    // All types in registration order.
    std::vector<const ComponentType*> All() const;

private:
    std::vector<std::unique_ptr<ComponentType>> types_;
    std::vector<std::unique_ptr<ComponentType>> retired_;  // replaced tables, still referenced
};

namespace detail {
template <typename M>
struct IsRef : std::false_type {};
template <typename U>
struct IsRef<Ref<U>> : std::true_type {
    using Target = U;
};
[[noreturn]] void ThrowFieldType(const std::string& field, FieldKind expected);
}  // namespace detail

// Builder of a component type's reflection table; Register() stores it in the registry:
//
//   Reflect<Door>("Door")
//       .Field("openSpeed", &Door::openSpeed)
//       .Enum("state", &Door::state, {"Closed", "Open", "Locked"})
//       .Field("frame", &Door::frame)            // a Ref<SpriteRenderer> member
//       .Register();
template <typename T>
class Reflect {
public:
    explicit Reflect(std::string name) {
        static_assert(std::is_base_of_v<Component, T>, "Reflect<T> needs a Component");
        type_.name = std::move(name);
        type_.info = &ComponentTypeInfoOf<T>();
        if constexpr (std::is_default_constructible_v<T>) {
            type_.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
        }
    }

    // A field bound to a data member; the kind follows the member type: int, float, bool,
    // std::string, Vec2, Vec3, Color, std::vector<std::string>, Ref<GameObject>, Ref<C> for a
    // component type C, or an enum (then use Enum() to give names).
    template <typename M>
    Reflect& Field(std::string name, M T::*member) {
        FieldInfo f;
        f.name = std::move(name);
        if constexpr (detail::IsRef<M>::value) {
            using Target = typename detail::IsRef<M>::Target;
            f.kind = FieldKind::ObjectRef;
            if constexpr (!std::is_same_v<Target, GameObject>) {
                f.refType = &ComponentTypeInfoOf<Target>();
                f.resolveOn = [](GameObject& go) -> Object* { return go.GetComponent<Target>(); };
            }
            f.get = [member](const Component& c) -> FieldValue {
                return static_cast<Object*>((static_cast<const T&>(c).*member).Get());
            };
            f.set = [member, n = f.name](Component& c, const FieldValue& v) {
                auto* p = std::get_if<Object*>(&v);
                if (!p)
                    detail::ThrowFieldType(n, FieldKind::ObjectRef);
                if (*p == nullptr) {
                    (static_cast<T&>(c).*member).Reset();
                    return;
                }
                auto* target = dynamic_cast<Target*>(*p);
                if (!target)
                    detail::ThrowFieldType(n, FieldKind::ObjectRef);
                (static_cast<T&>(c).*member).Reset(target);
            };
        } else if constexpr (std::is_enum_v<M>) {
            f.kind = FieldKind::Enum;
            f.get = [member](const Component& c) -> FieldValue {
                return static_cast<int>(static_cast<const T&>(c).*member);
            };
            f.set = [member, n = f.name](Component& c, const FieldValue& v) {
                auto* p = std::get_if<int>(&v);
                if (!p)
                    detail::ThrowFieldType(n, FieldKind::Enum);
                static_cast<T&>(c).*member = static_cast<M>(*p);
            };
        } else {
            f.kind = KindOf<M>();
            f.get = [member](const Component& c) -> FieldValue {
                return static_cast<const T&>(c).*member;
            };
            f.set = [member, n = f.name, k = f.kind](Component& c, const FieldValue& v) {
                auto* p = std::get_if<M>(&v);
                if (!p)
                    detail::ThrowFieldType(n, k);
                static_cast<T&>(c).*member = *p;
            };
        }
        type_.fields.push_back(std::move(f));
        return *this;
    }

    // An enum (or int) field with value names (index = value).
    template <typename M>
    Reflect& Enum(std::string name, M T::*member, std::vector<std::string> names) {
        static_assert(std::is_enum_v<M> || std::is_same_v<M, int>, "Enum() needs an enum or int");
        FieldInfo f;
        f.name = std::move(name);
        f.kind = FieldKind::Enum;
        f.enumNames = std::move(names);
        f.get = [member](const Component& c) -> FieldValue {
            return static_cast<int>(static_cast<const T&>(c).*member);
        };
        f.set = [member, n = f.name](Component& c, const FieldValue& v) {
            auto* p = std::get_if<int>(&v);
            if (!p)
                detail::ThrowFieldType(n, FieldKind::Enum);
            static_cast<T&>(c).*member = static_cast<M>(*p);
        };
        type_.fields.push_back(std::move(f));
        return *this;
    }

    // A field through accessors (for values kept behind setters).
    Reflect& Property(std::string name, FieldKind kind, std::function<FieldValue(const T&)> get,
                      std::function<void(T&, const FieldValue&)> set,
                      std::vector<std::string> enumNames = {}) {
        FieldInfo f;
        f.name = std::move(name);
        f.kind = kind;
        f.enumNames = std::move(enumNames);
        f.get = [get](const Component& c) { return get(static_cast<const T&>(c)); };
        f.set = [set](Component& c, const FieldValue& v) { set(static_cast<T&>(c), v); };
        type_.fields.push_back(std::move(f));
        return *this;
    }

    // Help text for the last added field.
    Reflect& Tooltip(std::string text) {
        if (!type_.fields.empty())
            type_.fields.back().tooltip = std::move(text);
        return *this;
    }

    // Stores the table in TypeRegistry::Instance(); returns it.
    const ComponentType& Register() { return TypeRegistry::Instance().Add(std::move(type_)); }

private:
    template <typename M>
    static constexpr FieldKind KindOf() {
        if constexpr (std::is_same_v<M, int>)
            return FieldKind::Int;
        else if constexpr (std::is_same_v<M, float>)
            return FieldKind::Float;
        else if constexpr (std::is_same_v<M, bool>)
            return FieldKind::Bool;
        else if constexpr (std::is_same_v<M, std::string>)
            return FieldKind::String;
        else if constexpr (std::is_same_v<M, Vec2>)
            return FieldKind::Vec2;
        else if constexpr (std::is_same_v<M, Vec3>)
            return FieldKind::Vec3;
        else if constexpr (std::is_same_v<M, Color>)
            return FieldKind::Color;
        else if constexpr (std::is_same_v<M, std::vector<std::string>>)
            return FieldKind::StringList;
        else
            static_assert(sizeof(M) == 0, "unsupported reflected field type");
    }

    ComponentType type_;
};

}  // namespace hf
