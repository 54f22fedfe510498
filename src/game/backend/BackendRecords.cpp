/*
 * Turns the backend client's records into JSON text and reads the answers back. The writers use
 * ordered JSON, which keeps keys in the order given here. The single-record readers go through
 * ParseObject and then Text or Number, so they reject text that is not an object but replace
 * missing or mistyped members with "" or 0. Map::ParseList is stricter about structure and throws,
 * while its members are read just as leniently.
 */
#include "game/backend/BackendRecords.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace hf::backend {
namespace {

using Json = nlohmann::ordered_json;

std::optional<Json> ParseObject(std::string_view text) {
    // The last argument turns parser exceptions off; malformed text then gives a discarded value,
    // which is tested next.
    auto json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

// A string member, or "" when it is missing, null or not a string.
std::string Text(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return "";
    return found->get<std::string>();
}

// A whole-number member, or 0 when it is missing or not a number.
int Number(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return 0;
    // Fractions pass the test above too, and the conversion drops their decimals: 2.9 becomes 2.
    return found->get<int>();
}

}  // namespace

std::string AuthUser::ToJson() const {
    // With its default settings dump throws when a string is not valid UTF-8, here and in the
    // other writers.
    return Json{{"username", username}, {"password", password}, {"email", email}}.dump();
}

std::string AuthResponse::ToString() const {
    return Json{{"token", token}, {"username", username}}.dump();
}

std::optional<AuthResponse> AuthResponse::TryParse(std::string_view json) {
    auto object = ParseObject(json);
    if (!object)
        return std::nullopt;
    // An object without these keys still counts as read: "{}" gives a record with an empty token,
    // not nullopt. A caller that needs a token must check for one.
    return AuthResponse{Text(*object, "token"), Text(*object, "username")};
}

AuthResponse AuthResponse::Parse(std::string_view json) {
    // Unreadable text and "{}" give the same empty record here; TryParse tells them apart.
    return TryParse(json).value_or(AuthResponse{});
}

std::optional<RegisterResponse> RegisterResponse::TryParse(std::string_view json) {
    auto object = ParseObject(json);
    if (!object)
        return std::nullopt;
    return RegisterResponse{Text(*object, "id")};
}

std::string ResetPasswordCodeRequest::ToJson() const {
    // A single pair in double braces still becomes an object, because the library treats a list of
    // two-item lists that start with a string as keys and values.
    return Json{{"email", email}}.dump();
}

std::string ResetPasswordConfirmRequest::ToJson() const {
    return Json{{"email", email}, {"code", code}, {"newPassword", newPassword}}.dump();
}

std::string MapRequest::ToJson() const {
    return Json{{"token", token}}.dump();
}

std::string DeleteMapRequest::ToJson() const {
    return Json{{"token", token}}.dump();
}

std::optional<UploadResponse> UploadResponse::TryParse(std::string_view json) {
    auto object = ParseObject(json);
    if (!object)
        return std::nullopt;
    return UploadResponse{Text(*object, "id")};
}

std::string VoteRequest::ToJson() const {
    return Json{{"map_id", map_id}, {"token", token}}.dump();
}

std::optional<VoteResponse> VoteResponse::TryParse(std::string_view json) {
    auto object = ParseObject(json);
    if (!object)
        return std::nullopt;
    // A missing count reads as 0, so "{}" gives 0 upvotes and 0 downvotes.
    return VoteResponse{Number(*object, "upvotes"), Number(*object, "downvotes")};
}

std::string GameStatRequest::ToJson() const {
    // data is a string even when it holds JSON itself, so its quotes are escaped: {"a":1} is sent
    // as "{\"a\":1}".
    return Json{{"token", token}, {"data", data}}.dump();
}

std::optional<GameStatResponse> GameStatResponse::TryParse(std::string_view json) {
    auto object = ParseObject(json);
    if (!object)
        return std::nullopt;
    // The answer must carry data as a string too; a nested object here would read as "".
    return GameStatResponse{Text(*object, "data")};
}

std::vector<Map> Map::ParseList(std::string_view json) {
    Json list;
    try {
        // This parse does throw, so that the caller receives the parser's reason.
        list = Json::parse(json);
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
    if (!list.is_array())
        throw std::runtime_error("the map list is not a JSON array");
    std::vector<Map> maps;
    maps.reserve(list.size());
    for (const auto& element : list) {
        // One element that is not an object rejects the whole list; no partial list is returned.
        if (!element.is_object())
            throw std::runtime_error("a map list element is not an object");
        Map map;
        map._id = Text(element, "_id");
        map.data = Text(element, "data");
        auto info = element.find("mapInfo");
        // A map without a mapInfo object is still listed, with default info.
        if (info != element.end() && info->is_object()) {
            map.mapInfo.mapName = Text(*info, "mapName");
            map.mapInfo.maxGenerators = Number(*info, "maxGenerators");
            map.mapInfo.dateUpdated = Text(*info, "dateUpdated");
            map.mapInfo.mapDescription = Text(*info, "mapDescription");
            map.mapInfo.upvotes = Number(*info, "upvotes");
            map.mapInfo.downvotes = Number(*info, "downvotes");
            map.mapInfo.version = Text(*info, "version");
            // Only a number in range counts as a measure; anything else is unknown.
            if (auto rate = info->find("escapeRate"); rate != info->end() && rate->is_number()) {
                const double value = rate->get<double>();
                // Both ends count: 0 and 1 are kept, while 1.2 leaves the rate unset.
                if (value >= 0.0 && value <= 1.0)
                    map.mapInfo.escapeRate = value;
            }
            auto author = info->find("author");
            if (author != info->end() && author->is_object()) {
                map.mapInfo.author.id = Text(*author, "id");
                map.mapInfo.author.username = Text(*author, "username");
            }
        }
        maps.push_back(std::move(map));
    }
    return maps;
}

}  // namespace hf::backend
