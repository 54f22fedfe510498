#include "server/backend/MapPayload.h"

#include <nlohmann/json.hpp>

#include "server/backend/Crypto.h"

namespace hf::backend {

std::string CheckMapPayload(std::string_view data) {
    if (data.empty())
        return "map data is empty";
    auto text = DecodeBase64(data);
    if (!text)
        return "map data is not base64";
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded())
        return "map data is not JSON";
    if (!json.is_object())
        return "map data is not a JSON object";
    for (const char* member : {"worldData", "playerSpawnPoints", "enemySpawnPoints"}) {
        auto found = json.find(member);
        if (found == json.end() || !found->is_array()) {
            return std::string("map data lacks the list ") + member;
        }
    }
    for (const auto& floor : json["worldData"]) {
        if (!floor.is_object())
            return "map data has a floor that is not an object";
    }
    return "";
}

}  // namespace hf::backend
