#pragma once
// The in-memory records of a map: plain data shared by the editor, the loader and the map list.
// Every reference field starts null and every number zero unless a default is given here.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "game/mapdata/SettingsTable.h"

namespace hf::mapdata {

// A text field that may also be null in a map file (null and "" are written differently).
using NullableString = std::optional<std::string>;

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

// Components in 0..1.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    friend bool operator==(const Color&, const Color&) = default;
};

// Prefix of every record's full type name as it appears in type tags.
inline constexpr std::string_view RECORD_NAMESPACE = "Hollowfen.Gameplay.World.Data.";
// Assembly qualifier the writer puts after ", " in type tags (the reader accepts any).
inline constexpr std::string_view TYPE_QUALIFIER = "Hollowfen";

// Base of the per-object settings. A bare ObjectData carries nothing and is applied as nothing.
#define HF_SETTINGS_KIND_ENUMERATOR(kind, id, Record) kind = (id),
struct ObjectData {
    // Which concrete settings record this is (a row of SettingsTable.h); Base for a bare
    // ObjectData.
    enum class Kind { Base = 0, HF_SETTINGS_RECORDS(HF_SETTINGS_KIND_ENUMERATOR) };

    virtual ~ObjectData() = default;
    // The concrete kind of this record.
    virtual Kind GetKind() const { return Kind::Base; }
    // A deep copy of this record with its concrete type.
    virtual std::unique_ptr<ObjectData> Clone() const {
        return std::make_unique<ObjectData>(*this);
    }

    // Short record name of a kind ("LightData"; "ObjectData" for Base).
    static std::string_view KindName(Kind kind);
    // Creates a default record of the given kind.
    static std::unique_ptr<ObjectData> Create(Kind kind);
};
#undef HF_SETTINGS_KIND_ENUMERATOR

// Owning, deep-copying pointer to a settings record; null when the object has no settings.
class ObjectDataPtr {
public:
    ObjectDataPtr() = default;
    ObjectDataPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
    // Takes ownership of a record.
    explicit ObjectDataPtr(std::unique_ptr<ObjectData> data) : data_(std::move(data)) {}
    // Takes ownership of a concrete record (entity.objectData = std::make_unique<NoteData>()).
    template <class T>
    ObjectDataPtr(std::unique_ptr<T> data)  // NOLINT(google-explicit-constructor)
        : data_(std::move(data)) {}
    // Copies clone the record with its concrete type.
    ObjectDataPtr(const ObjectDataPtr& other)
        : data_(other.data_ ? other.data_->Clone() : nullptr) {}
    ObjectDataPtr(ObjectDataPtr&&) noexcept = default;
    ObjectDataPtr& operator=(const ObjectDataPtr& other) {
        if (this != &other)
            data_ = other.data_ ? other.data_->Clone() : nullptr;
        return *this;
    }
    ObjectDataPtr& operator=(ObjectDataPtr&&) noexcept = default;

    // The record, or null; owned by this pointer.
    ObjectData* get() const { return data_.get(); }
    ObjectData* operator->() const { return data_.get(); }
    ObjectData& operator*() const { return *data_; }
    explicit operator bool() const { return data_ != nullptr; }
    // The record as T, or null when it is absent or of another kind.
    template <class T>
    T* As() const {
        return dynamic_cast<T*>(data_.get());
    }

private:
    std::unique_ptr<ObjectData> data_;
};

// What a settings record has beside its table fields: constants, nested types, helpers. Empty
// unless specialised for a kind.
template <ObjectData::Kind K>
struct SettingsExtras : ObjectData {};

template <>
struct SettingsExtras<ObjectData::Kind::Light> : ObjectData {
    enum class LightBehaviorType : int { Normal = 0, Flickering = 1 };
    static constexpr float RADIUS_MIN = 2.0f;
    static constexpr float RADIUS_MAX = 12.0f;

    // Clamps lightSize into [RADIUS_MIN, RADIUS_MAX] (a NaN becomes RADIUS_MIN), stores it back
    // and returns it: the size a light is drawn with (world::ApplyLight draws it).
    float ClampLightSize();
};

// Base of the nine settings records: supplies their kind, their copy and their extras.
template <ObjectData::Kind K, class Self>
struct ObjectDataOf : SettingsExtras<K> {
    static constexpr ObjectData::Kind KIND = K;
    ObjectData::Kind GetKind() const override { return K; }
    std::unique_ptr<ObjectData> Clone() const override {
        return std::make_unique<Self>(static_cast<const Self&>(*this));
    }
};

// The records themselves, generated from SettingsTable.h (field comments are there).
#define HF_SETTINGS_FIELD(type, name, init) type name = init;

// clang-format off
#define HF_SETTINGS_NESTED_STRUCT(Record)                               \
    struct Record {                                                     \
        HF_SETTINGS_##Record(HF_SETTINGS_FIELD)                         \
        friend bool operator==(const Record&, const Record&) = default; \
    };
// clang-format on
HF_SETTINGS_NESTED(HF_SETTINGS_NESTED_STRUCT)
#undef HF_SETTINGS_NESTED_STRUCT

#define HF_SETTINGS_STRUCT(kind, id, Record)                       \
    struct Record : ObjectDataOf<ObjectData::Kind::kind, Record> { \
        HF_SETTINGS_##Record(HF_SETTINGS_FIELD)                    \
    };
HF_SETTINGS_RECORDS(HF_SETTINGS_STRUCT)
#undef HF_SETTINGS_STRUCT
#undef HF_SETTINGS_FIELD

// `Record`, const when `Data` is.
template <class Data, class Record>
using SameConstAs = std::conditional_t<std::is_const_v<Data>, const Record, Record>;

// Calls `f` with the record as its concrete type (NoteData&, ..., or ObjectData& for a bare
// record; const when `data` is) and returns what `f` returns, which must be one type for all.
template <class Data, class F>
requires std::is_same_v<std::remove_const_t<Data>, ObjectData>
decltype(auto) VisitSettings(Data& data, F&& f) {
    switch (data.GetKind()) {
#define HF_SETTINGS_VISIT(kind, id, Record) \
    case ObjectData::Kind::kind:            \
        return f(static_cast<SameConstAs<Data, Record>&>(data));
        HF_SETTINGS_RECORDS(HF_SETTINGS_VISIT)
#undef HF_SETTINGS_VISIT
        case ObjectData::Kind::Base:
            break;
    }
    return f(data);
}

// The fields of a record of the table, by name and in file order:
//   NAME             the record's short name ("TriggerData")
//   NAMES            the member names of its fields, in file order
//   ForEach(r, v)    calls v(name, field) for each field of `r`, in file order
//   Visit(r, i, v)   calls v(field) with the field NAMES[i] names; false when i is out of range
template <class Record>
struct SettingsFields;

#define HF_SETTINGS_FIELD_NAME(type, name, init) #name,
#define HF_SETTINGS_FIELD_EACH(type, name, init) v(std::string_view(#name), r.name);
#define HF_SETTINGS_FIELD_AT(type, name, init) \
    if (index == at++) {                       \
        v(r.name);                             \
        return true;                           \
    }
#define HF_SETTINGS_FIELDS_OF(Record)                                \
    template <>                                                      \
    struct SettingsFields<Record> {                                  \
        static constexpr std::string_view NAME = #Record;            \
        static constexpr std::string_view NAMES[] = {                \
            HF_SETTINGS_##Record(HF_SETTINGS_FIELD_NAME)};           \
        template <class R, class V>                                  \
        static void ForEach(R& r, V&& v) {                           \
            HF_SETTINGS_##Record(HF_SETTINGS_FIELD_EACH)             \
        }                                                            \
        template <class R, class V>                                  \
        static bool Visit(R& r, int index, V&& v) {                  \
            int at = 0;                                              \
            HF_SETTINGS_##Record(HF_SETTINGS_FIELD_AT) return false; \
        }                                                            \
    };
#define HF_SETTINGS_FIELDS_OF_KIND(kind, id, Record) HF_SETTINGS_FIELDS_OF(Record)
HF_SETTINGS_RECORDS(HF_SETTINGS_FIELDS_OF_KIND)
HF_SETTINGS_NESTED(HF_SETTINGS_FIELDS_OF)
#undef HF_SETTINGS_FIELDS_OF_KIND
#undef HF_SETTINGS_FIELDS_OF
#undef HF_SETTINGS_FIELD_AT
#undef HF_SETTINGS_FIELD_EACH
#undef HF_SETTINGS_FIELD_NAME

// Every settings kind of the table, in table order (Base excluded).
#define HF_SETTINGS_KIND_ITEM(kind, id, Record) ObjectData::Kind::kind,
inline constexpr ObjectData::Kind SETTINGS_KINDS[] = {HF_SETTINGS_RECORDS(HF_SETTINGS_KIND_ITEM)};
#undef HF_SETTINGS_KIND_ITEM

// Base of every placed record.
struct WorldObject {
    // Unique within the map; survivor spawn points carry 0.
    int id = 0;
    bool isStatic = false;
    Vector3 position;
    Vector3 scale;
    // Degrees about the view axis.
    float angle = 0.0f;
    ObjectDataPtr objectData;
};

// One placed catalogue object.
struct Entity : WorldObject {
    NullableString objectName;
    NullableString resID;
    bool castShadows = true;
    bool canInteract = true;
};

// Reserved record; written as null by the editor.
struct ExitPoint : WorldObject {};

struct SpawnPoint : WorldObject {
    // Index of the floor the point stands on.
    int floor = 0;
};

// A survivor spawn point.
struct PlayerSpawnPoint : SpawnPoint {
    bool forEnemy = false;
};

// An enemy spawn point.
struct EnemySpawnPoint : SpawnPoint {
    enum class SpawnType : int {
        OnStart = 0,
        OnFirstGenerator = 1,
        OnObjectiveComplete = 2,
        None = 3,
        VersusMode = 4
    };
    // Enemy template name; "" when none was chosen.
    NullableString enemyType;
    SpawnType spawnType = SpawnType::OnStart;
};

// One floor of a map (the record, not the runtime floor).
struct Floor {
    int width = 0;
    int height = 0;
    int index = 0;
    bool hiddenFloor = false;
    // World position of the floor's centre.
    Vector2 position;
    std::vector<Entity> props;
    std::optional<ExitPoint> exitPoint;
    NullableString ambientName;

    // (width, height); written after the fields and ignored on read.
    Vector2 floorSize() const { return {static_cast<float>(width), static_cast<float>(height)}; }
};

// Metadata of a map.
struct MapInfo {
    enum class MapFileType : int { Default = 0, Workshop = 1, Local = 2 };
    static constexpr int MAX_JSON_VERSION = 1;

    // Set to 1 on every write; not compared on read.
    int jsonAPIVersion = 1;
    NullableString mapName = "";
    NullableString description = "";
    int maxGenerators = 0;
    NullableString author = "";
    NullableString version = "";
    NullableString dateUpdated = "";
    int upvotes = 0;
    int downvotes = 0;
    NullableString mapID;
    // The next three are never written to a map file; the map list fills them.
    MapFileType mapFileType = MapFileType::Default;
    NullableString hash;
    NullableString fileName;
    // Share of bot survivors that escaped, 0 to 1, as the backend lists a published map
    // (nullopt: not measured). Not one of the map file's fields.
    std::optional<double> escapeRate;

    // Compact JSON of all thirteen fields in declaration order, null strings as "".
    std::string ToString() const;
    // Reads the compact form into a fresh MapInfo (missing members keep their defaults);
    // throws MapReadError on malformed text.
    static MapInfo FromString(std::string_view text);
};

// The root record of a map.
struct World {
    static constexpr std::string_view DEF_TYPE = "$type";
    static constexpr std::string_view ENC_TYPE = "_type";

    MapInfo mapInfo;
    std::vector<Floor> worldData;
    std::vector<PlayerSpawnPoint> playerSpawnPoints;
    std::vector<EnemySpawnPoint> enemySpawnPoints;

    // The plain form of a map; sets world.mapInfo.jsonAPIVersion to 1 first.
    static std::string Write(World& world);
    // Parses the plain form (a leading byte-order mark is skipped); throws MapReadError.
    static World Read(std::string_view data);
    // Upper-case hex MD5 of the text with every UTF-16 code unit above 127 taken as "?";
    // logs and returns nullopt on failure.
    static std::optional<std::string> CalculateHash(std::string_view mapData);
};

}  // namespace hf::mapdata
