/*
 * Keeps the process-wide list of component tables and finds them by name or by type info. Add()
 * validates a table, then appends it or overwrites the one with the same type info; the lookups
 * scan the list linearly. Callers hold raw pointers to tables and fields, so a table keeps its
 * address and replaced content is retired rather than freed.
 */
#include "engine/core/Reflection.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <stdexcept>

#include "engine/core/Strings.h"

namespace hf {

const char* FieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Int:
            return "int";
        case FieldKind::Float:
            return "float";
        case FieldKind::Bool:
            return "bool";
        case FieldKind::String:
            return "string";
        case FieldKind::Enum:
            return "enum";
        case FieldKind::Vec2:
            return "Vec2";
        case FieldKind::Vec3:
            return "Vec3";
        case FieldKind::Color:
            return "Color";
        case FieldKind::ObjectRef:
            return "object reference";
        case FieldKind::StringList:
            return "string list";
    }
    return "?";
}

namespace detail {
void ThrowFieldType(const std::string& field, FieldKind expected) {
    throw std::invalid_argument("field '" + field + "' expects a value of kind " +
                                FieldKindName(expected));
}
}  // namespace detail

const FieldInfo* ComponentType::FindField(std::string_view name) const {
    // The exact pass covers all fields first: with fields "Speed" and "speed", looking up "speed"
    // finds the second, not the first loose match.
    for (const auto& f : fields) {
        if (f.name == name)
            return &f;
    }
    for (const auto& f : fields) {
        if (EqualsIgnoreCase(f.name, name))
            return &f;
    }
    return nullptr;
}

namespace {
// The C++ name of a component type ("hf::world::Door"), for error messages.
std::string ReadableTypeName(const ComponentTypeInfo& info) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter; if it fails, the
    // mangled name is used instead.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(info.Info().name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(info.Info().name());
}
}  // namespace

TypeRegistry& TypeRegistry::Instance() {
    static TypeRegistry registry;
    return registry;
}

const ComponentType& TypeRegistry::Add(ComponentType type) {
    if (type.name.empty())
        throw std::invalid_argument("a reflected component type needs a name");
    if (!type.info)
        throw std::invalid_argument("reflected type '" + type.name + "' has no type info");
    for (auto& t : types_) {
        // A name may be reused only with the same type info: "door" from another class throws,
        // while the class already holding "Door" goes on to the replacement below.
        if (EqualsIgnoreCase(t->name, type.name) && t->info != type.info) {
            throw std::logic_error("reflected type name '" + type.name + "' is taken by " +
                                   ReadableTypeName(*t->info) + "; " +
                                   ReadableTypeName(*type.info) +
                                   " needs a name of its own (two classes of one name?)");
        }
        // Moving the table hands over its vector's buffer, so an earlier FieldInfo pointer still
        // reaches the old field in retired_, while an earlier ComponentType pointer now shows the
        // new content.
        if (t->info == type.info) {
            // Tables already handed out stay valid: replace the content in place, and keep the
            // old fields alive, since loaded templates point at them.
            retired_.push_back(std::make_unique<ComponentType>(std::move(*t)));
            *t = std::move(type);
            return *t;
        }
    }
    // Each table has its own heap allocation, so the returned reference survives growth of types_.
    types_.push_back(std::make_unique<ComponentType>(std::move(type)));
    return *types_.back();
}

const ComponentType* TypeRegistry::Find(std::string_view name) const {
    for (auto& t : types_) {
        if (EqualsIgnoreCase(t->name, name))
            return t.get();
    }
    return nullptr;
}

// Matches by address, so info must be the same object the type was registered with.
const ComponentType* TypeRegistry::Find(const ComponentTypeInfo& info) const {
    for (auto& t : types_) {
        if (t->info == &info)
            return t.get();
    }
    return nullptr;
}

std::vector<const ComponentType*> TypeRegistry::All() const {
    std::vector<const ComponentType*> out;
    for (auto& t : types_)
        out.push_back(t.get());
    return out;
}

}  // namespace hf
