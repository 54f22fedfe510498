#pragma once

// The one table of the settings records a placed object carries as its objectData. Every kind
// is a row:
//   X(kind, id, Record)
// and HF_SETTINGS_<Record>(F) lists the record's fields as F(type, name, initial value) in file
// order. The record structs (MapRecords.h), ObjectData::Kind, KindName, Create, VisitSettings,
// SettingsFields and the plain form's writer and reader are all generated from these rows, so a
// field can never be written one way and read another. The id is the value of ObjectData::Kind
// (0 is the bare ObjectData): never renumber a row, only add new ones. Rows are in declaration
// order: a record that another one holds (RemoteData in TriggerData) comes first.
//
// Adding a kind: a row here and its field list; a field type the reader and writer do not know
// yet stops the build in MapCodec.cpp.
//
// Records held inside settings records (never tagged, never an objectData of their own) are rows
// of HF_SETTINGS_NESTED in the same form without kind and id.

// Text of a note, handed whole to the note prop.
#define HF_SETTINGS_NoteData(F) F(NullableString, content, {})

// An ambient zone: box size and sound name.
#define HF_SETTINGS_AmbientData(F) \
    F(Vector2, size, {})           \
    F(NullableString, ambientName, {})

// A vent: id of the vent it leads to.
#define HF_SETTINGS_VentData(F) F(int, targetID, {})

// A remote switch: invokes targetAction on the object whose id is targetID.
#define HF_SETTINGS_RemoteData(F) \
    F(int, targetID, {})          \
    F(NullableString, targetAction, {})

// A trigger area: whether it fires only once, what it fires (null: nothing), its box size.
#define HF_SETTINGS_TriggerData(F)               \
    F(bool, oneTime, {})                         \
    F(std::optional<RemoteData>, remoteData, {}) \
    F(Vector2, size, {})

// A locked door: required item name and unique key id.
#define HF_SETTINGS_DoorData(F)    \
    F(NullableString, keyName, {}) \
    F(NullableString, keyID, {})

// A key item: its id, which is also its display name.
#define HF_SETTINGS_KeyData(F) F(NullableString, keyID, {})

// An interaction group: the actions it runs, in order.
#define HF_SETTINGS_InteractGroupData(F) F(std::vector<InteractionGroupAction>, actions, {})

// A light source placed on a floor; lightSize is in world units and clamped into
// [RADIUS_MIN, RADIUS_MAX] when applied to a light.
#define HF_SETTINGS_LightData(F)                                       \
    F(Color, lightColor, (Color{1.0f, 1.0f, 1.0f, 1.0f}))              \
    F(LightBehaviorType, lightBehaviorType, LightBehaviorType::Normal) \
    F(bool, castShadows, true)                                         \
    F(float, lightSize, 5.0f)                                          \
    F(NullableString, lightSpriteID, {})

// One step of an interaction group: invoke actionName on the object with this id.
#define HF_SETTINGS_InteractionGroupAction(F) \
    F(int, id, {})                            \
    F(NullableString, actionName, {})

// clang-format off
#define HF_SETTINGS_RECORDS(X)                      \
    X(Note,          1, NoteData)                   \
    X(Ambient,       2, AmbientData)                \
    X(Vent,          3, VentData)                   \
    X(Remote,        5, RemoteData)                 \
    X(Trigger,       4, TriggerData)                \
    X(Door,          6, DoorData)                   \
    X(Key,           7, KeyData)                    \
    X(InteractGroup, 8, InteractGroupData)          \
    X(Light,         9, LightData)

#define HF_SETTINGS_NESTED(X)                       \
    X(InteractionGroupAction)
// clang-format on
