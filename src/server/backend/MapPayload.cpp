/*
 * Decides whether the payload of a map is acceptable. CheckMapPayload decodes the base64 text and
 * streams the JSON through PayloadShape, which keeps a few facts instead of a document tree, then
 * turns the first broken rule into a message; an empty string means accepted. PayloadShape finds
 * its place by nesting depth: 0 is the top value, 1 its members, 2 the floors in worldData, 3 the
 * members of a floor.
 */
#include "server/backend/MapPayload.h"

#include <limits>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "protocol/MapLimits.h"

#include "server/backend/Crypto.h"

namespace hf::backend {
namespace {

// Reads the payload without building it: notes what each top-level member holds, whether every
// element of "worldData" is an object, how many floors there are and the first floor whose size
// breaks the limits the game builds maps within.
class PayloadShape : public nlohmann::json_sax<nlohmann::json> {
public:
    enum class Kind { Other, Array };
    // The kind of each top-level member's value.
    std::map<std::string, Kind> members;
    bool topIsObject = false;
    bool floorsAreObjects = true;
    // The size members a floor states (one it leaves out is not checked here).
    struct FloorSize {
        long long index = 0;
        long long width = protocol::MIN_FLOOR_SIZE;
        long long height = protocol::MIN_FLOOR_SIZE;
        // Turns false when a width or height is written with a fraction or an exponent, such as
        // 12.0 or 1e3.
        bool whole = true;
    };
    std::size_t floorCount = 0;
    std::optional<FloorSize> oversized;

    bool null() override { return Value(false, false); }
    bool boolean(bool) override { return Value(false, false); }
    bool number_integer(number_integer_t n) override {
        SizeMember(n, true);
        return Value(false, false);
    }
    bool number_unsigned(number_unsigned_t n) override {
        constexpr auto MOST = static_cast<number_unsigned_t>(std::numeric_limits<long long>::max());
        // Cut to the largest long long, since a plain cast would wrap: 18446744073709551615 would
        // become -1.
        SizeMember(static_cast<long long>(n > MOST ? MOST : n), true);
        return Value(false, false);
    }
    bool number_float(number_float_t, const string_t&) override {
        SizeMember(0, false);
        return Value(false, false);
    }
    bool string(string_t&) override { return Value(false, false); }
    bool binary(binary_t&) override { return Value(false, false); }
    bool start_object(std::size_t) override {
        // Must run before depth goes up, because Value judges the new object by the depth it
        // stands in.
        Value(true, false);
        if (depth == 2 && inFloors) {
            ++floorCount;
            floor = FloorSize{};
        }
        ++depth;
        return true;
    }
    bool end_object() override {
        --depth;
        // depth is back at 2, so the object that just ended was a floor. Its members may come in
        // any order, so the size is judged only now; the first bad floor is kept for the message.
        if (depth == 2 && inFloors && !oversized &&
            (!floor.whole || !protocol::FloorSizeAllowed(floor.width, floor.height)))
            oversized = floor;
        return true;
    }
    bool start_array(std::size_t) override {
        Value(false, true);
        if (depth == 1 && currentKey == "worldData")
            inFloors = true;
        ++depth;
        return true;
    }
    bool end_array() override {
        --depth;
        // Arrays inside worldData end at depth 2 or more, so they do not clear the flag early.
        if (depth == 1)
            inFloors = false;
        return true;
    }
    bool key(string_t& name) override {
        if (depth == 1)
            currentKey = name;
        if (depth == 3)
            floorKey = name;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        failed = true;
        return false;
    }
    bool failed = false;

private:
    // Called at the start of every value.
    bool Value(bool isObject, bool isArray) {
        if (depth == 0) {
            topIsObject = isObject;
        } else if (depth == 1) {
            // A member that comes twice keeps the kind of its last value.
            members[currentKey] = isArray ? Kind::Array : Kind::Other;
        } else if (depth == 2 && inFloors && !isObject) {
            floorsAreObjects = false;
        }
        return true;
    }
    // A number that is a member of a floor: its index, width or height.
    void SizeMember(long long n, bool whole) {
        // Depth 3 leaves out numbers nested deeper in a floor, such as those in a list it holds.
        if (depth != 3 || !inFloors)
            return;
        if (floorKey == "index")
            floor.index = n;
        if (floorKey == "width" || floorKey == "height") {
            (floorKey == "width" ? floor.width : floor.height) = n;
            floor.whole = floor.whole && whole;
        }
    }
    // Objects and arrays open at the moment. For {"worldData":[{"width":40}]} it goes 0, 1, 2, 3
    // and back to 0, and the 40 is read at 3.
    int depth = 0;
    std::string currentKey;
    std::string floorKey;
    bool inFloors = false;
    FloorSize floor;
};

}  // namespace

std::string CheckMapPayload(std::string_view data) {
    if (data.empty())
        return "map data is empty";
    auto text = DecodeBase64(data);
    if (!text)
        return "map data is not base64";
    PayloadShape shape;
    if (!nlohmann::json::sax_parse(*text, &shape) || shape.failed)
        return "map data is not JSON";
    if (!shape.topIsObject)
        return "map data is not a JSON object";
    // All three must be present and be arrays. What the spawn lists hold is not looked at, so
    // empty ones pass.
    for (const char* member : {"worldData", "playerSpawnPoints", "enemySpawnPoints"}) {
        auto found = shape.members.find(member);
        if (found == shape.members.end() || found->second != PayloadShape::Kind::Array) {
            return std::string("map data lacks the list ") + member;
        }
    }
    if (!shape.floorsAreObjects)
        return "map data has a floor that is not an object";
    if (!protocol::FloorCountAllowed(shape.floorCount))
        return "map data: " + protocol::FloorCountMessage(shape.floorCount);
    if (const auto& f = shape.oversized) {
        if (!f->whole)
            return "map data: floor " + std::to_string(f->index) + " has a size that is not whole";
        return "map data: " + protocol::FloorSizeMessage(f->index, f->width, f->height);
    }
    return "";
}

}  // namespace hf::backend
