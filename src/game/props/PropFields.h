// Reflection helpers shared by the props' registrations.
#pragma once

#include "engine/core/Reflection.h"

#include "game/interaction/Executable.h"

namespace hf::props {

// A base-class member seen as a member of T (Reflect<T> binds members of T).
template <typename T, typename B, typename M>
M T::*Own(M B::*m) {
    return static_cast<M T::*>(m);
}

// Registers a Door or a class derived from it under name, with the door's fields.
template <typename T>
void RegisterDoorFields(const char* name) {
    Reflect<T> r(name);
    interaction::InteractiveFields(r)
        .Field("isLocked", Own<T>(&T::isLocked))
        .Property(
            "requiredItemName", FieldKind::String,
            [](const T& d) -> FieldValue { return d.requiredItemName(); },
            [](T& d, const FieldValue& v) { d.SetRequiredItemName(std::get<std::string>(v)); })
        .Property(
            "uniqueItemID", FieldKind::String,
            [](const T& d) -> FieldValue { return d.uniqueItemID(); },
            [](T& d, const FieldValue& v) { d.SetUniqueItemID(std::get<std::string>(v)); })
        .Field("hp", Own<T>(&T::hp))
        .Field("leaf", Own<T>(&T::leaf))
        .Register();
}

// Registers a RemoteObject or a class derived from it: the interactive fields and the target.
template <typename T>
Reflect<T>& RemoteFields(Reflect<T>& r) {
    return interaction::InteractiveFields(r)
        .Field("targetID", Own<T>(&T::targetID))
        .Field("targetAction", Own<T>(&T::targetAction));
}

}  // namespace hf::props
