#include "server/backend/MapPayload.h"

#include <map>

#include <nlohmann/json.hpp>

#include "server/backend/Crypto.h"

namespace hf::backend {
namespace {

// Reads the payload without building it: notes what each top-level member holds and whether
// every element of "worldData" is an object.
class PayloadShape : public nlohmann::json_sax<nlohmann::json> {
public:
    enum class Kind { Other, Array };
    // The kind of each top-level member's value.
    std::map<std::string, Kind> members;
    bool topIsObject = false;
    bool floorsAreObjects = true;

    bool null() override { return Value(false, false); }
    bool boolean(bool) override { return Value(false, false); }
    bool number_integer(number_integer_t) override { return Value(false, false); }
    bool number_unsigned(number_unsigned_t) override { return Value(false, false); }
    bool number_float(number_float_t, const string_t&) override { return Value(false, false); }
    bool string(string_t&) override { return Value(false, false); }
    bool binary(binary_t&) override { return Value(false, false); }
    bool start_object(std::size_t) override {
        Value(true, false);
        ++depth;
        return true;
    }
    bool end_object() override {
        --depth;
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
        if (depth == 1)
            inFloors = false;
        return true;
    }
    bool key(string_t& name) override {
        if (depth == 1)
            currentKey = name;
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
            members[currentKey] = isArray ? Kind::Array : Kind::Other;
        } else if (depth == 2 && inFloors && !isObject) {
            floorsAreObjects = false;
        }
        return true;
    }
    int depth = 0;
    std::string currentKey;
    bool inFloors = false;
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
    for (const char* member : {"worldData", "playerSpawnPoints", "enemySpawnPoints"}) {
        auto found = shape.members.find(member);
        if (found == shape.members.end() || found->second != PayloadShape::Kind::Array) {
            return std::string("map data lacks the list ") + member;
        }
    }
    if (!shape.floorsAreObjects)
        return "map data has a floor that is not an object";
    return "";
}

}  // namespace hf::backend
