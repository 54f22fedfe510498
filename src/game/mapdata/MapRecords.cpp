/*
 * Composes the text of read errors, maps settings kinds to names and fresh records, and converts
 * whole maps and lone map infos to text and back. The kind switches are generated from the
 * settings table, so a new row there extends both. Reading puts a RecordReader on a JsonCursor and
 * closes with ExpectEnd, which makes the end of the text part of the check. An error's message is
 * a stored string, composed again after each change, because what() hands out a pointer into it.
 */
#include "game/mapdata/MapRecords.h"

#include <algorithm>
#include <cmath>

#include "game/mapdata/MapError.h"
#include "game/mapdata/internal/JsonCursor.h"
#include "game/mapdata/internal/JsonWriter.h"
#include "game/mapdata/internal/MapCodec.h"

namespace hf::mapdata {

MapReadError::MapReadError(std::string reason, std::size_t line, std::size_t column)
    : reason_(std::move(reason)), line_(line), column_(column) {
    Compose();
}

// The path grows at its front as the error passes outward: "objectData", then "[3]" gives
// "[3].objectData", then "props" gives "props[3].objectData", since an index takes no dot before
// it.
void MapReadError::PrependPath(std::string_view segment) {
    if (path_.empty()) {
        path_ = std::string(segment);
    } else if (path_.front() == '[') {
        path_ = std::string(segment) + path_;
    } else {
        path_ = std::string(segment) + "." + path_;
    }
    Compose();
}

void MapReadError::PrefixReason(std::string_view prefix) {
    reason_ = std::string(prefix) + reason_;
    Compose();
}

void MapReadError::Compose() {
    message_ = reason_;
    if (line_ > 0)
        message_ += " at line " + std::to_string(line_) + ", column " + std::to_string(column_);
    if (!path_.empty())
        message_ += " (in " + path_ + ")";
}

std::string_view ObjectData::KindName(Kind kind) {
    switch (kind) {
#define HF_SETTINGS_NAME_CASE(kind, id, Record) \
    case Kind::kind:                            \
        return SettingsFields<Record>::NAME;
        HF_SETTINGS_RECORDS(HF_SETTINGS_NAME_CASE)
#undef HF_SETTINGS_NAME_CASE
        case Kind::Base:
            break;
    }
    return "ObjectData";
}

std::unique_ptr<ObjectData> ObjectData::Create(Kind kind) {
    switch (kind) {
#define HF_SETTINGS_CREATE_CASE(kind, id, Record) \
    case Kind::kind:                              \
        return std::make_unique<Record>();
        HF_SETTINGS_RECORDS(HF_SETTINGS_CREATE_CASE)
#undef HF_SETTINGS_CREATE_CASE
        case Kind::Base:
            break;
    }
    return std::make_unique<ObjectData>();
}

// The cast relies on LightData being the record built on this specialisation. NaN is tested first
// because std::clamp's comparisons with it are false and would let it through; a size of 20
// becomes 12.
float SettingsExtras<ObjectData::Kind::Light>::ClampLightSize() {
    float& size = static_cast<LightData&>(*this).lightSize;
    size = std::isnan(size) ? LightData::RADIUS_MIN
                            : std::clamp(size, LightData::RADIUS_MIN, LightData::RADIUS_MAX);
    return size;
}

std::string MapInfo::ToString() const {
    internal::JsonWriter w(false, false);
    internal::WriteMapInfo(w, *this, true);
    return std::move(w.Text());
}

MapInfo MapInfo::FromString(std::string_view text) {
    internal::JsonCursor cursor(text, false);
    internal::RecordReader reader(cursor);
    MapInfo info;
    reader.ReadMapInfo(info, true);
    cursor.ExpectEnd();
    return info;
}

namespace {
constexpr std::string_view BOM = "\xEF\xBB\xBF";
}

std::string World::Write(World& world) {
    world.mapInfo.jsonAPIVersion = 1;
    internal::JsonWriter w(true, true);
    w.Reserve(4096 + world.worldData.size() * 1024);
    internal::WriteWorldObject(w, world, true);
    return std::move(w.Text());
}

World World::Read(std::string_view data) {
    // A text shorter than the mark yields a shorter substr and compares unequal, so empty input
    // passes through unchanged.
    if (data.substr(0, BOM.size()) == BOM)
        data.remove_prefix(BOM.size());
    internal::JsonCursor cursor(data, true);
    internal::RecordReader reader(cursor);
    World world;
    reader.ReadWorld(world, true);
    cursor.ExpectEnd();
    return world;
}

}  // namespace hf::mapdata
