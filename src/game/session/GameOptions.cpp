/*
 * Reads the catalogue of match options and converts the chosen values to and from JSON. Parse and
 * FromJson share the helpers below but differ in strictness: the catalogue rejects a bad record,
 * whereas room data skips it. Both require the text to be a JSON object. The catalogue hands out
 * shared option objects; GameOptionsDataList copies id and value, so later edits to the catalogue
 * do not reach it.
 */
#include "game/session/GameOptions.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/Assets.h"
#include "engine/core/Strings.h"
namespace hf::session {

using nlohmann::json;

namespace {

json ParseObject(std::string_view text, const char* what) {
    // The last argument turns off the parser's exceptions; bad text gives a discarded value, so
    // callers see only the runtime_error thrown below, with `what` naming the source.
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw std::runtime_error(std::string(what) + ": not a JSON object");
    return doc;
}

const json* OptionsArray(const json& doc, const char* what) {
    // A missing or null "options" means an empty list and gives a null pointer; any other type
    // that is not an array throws.
    auto it = doc.find("options");
    if (it == doc.end() || it->is_null())
        return nullptr;
    if (!it->is_array())
        throw std::runtime_error(std::string(what) + ": \"options\" is not an array");
    // Points into doc, so the caller must keep the document alive while it reads the array.
    return &*it;
}

std::string StringField(const json& rec, const char* key) {
    auto it = rec.find(key);
    // A value of the wrong type is treated like a missing one, so a numeric id reads as empty.
    return it != rec.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool BoolField(const json& rec, const char* key) {
    auto it = rec.find(key);
    // Only a real JSON boolean counts: the number 1 and the string "true" both read as false.
    return it != rec.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::vector<std::shared_ptr<GameOptions>> GameOptionsList::GetOptions() const {
    return options;
}

GameOptionsList GameOptionsList::Parse(std::string_view text) {
    json doc = ParseObject(text, "game options list");
    GameOptionsList list;
    if (const json* arr = OptionsArray(doc, "game options list")) {
        for (const json& rec : *arr) {
            if (!rec.is_object())
                throw std::runtime_error("game options list: option is not an object");
            auto opt = std::make_shared<GameOptions>();
            opt->id = StringField(rec, "id");
            // An id that is missing, empty or not a string ends the whole parse here.
            if (opt->id.empty())
                throw std::runtime_error("game options list: option without an id");
            opt->displayText = StringField(rec, "displayText");
            opt->value = BoolField(rec, "value");
            list.options.push_back(std::move(opt));
        }
    }
    return list;
}

GameOptionsList GameOptionsList::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("game options list: cannot read '" + path + "'");
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

GameOptionsList GameOptionsList::LoadDefault() {
    return Load(Assets::Resolve("game-options.json").string());
}

GameOptionsDataList::GameOptionsDataList(const std::vector<std::shared_ptr<GameOptions>>& source) {
    for (const auto& opt : source) {
        // The braces leave displayText empty, as only id and value belong to a room's choices.
        if (opt)
            options.push_back(GameOptions{opt->id, {}, opt->value});
    }
}

GameOptionsDataList::GameOptionsDataList(const std::vector<GameOptions>& source) {
    for (const auto& opt : source)
        options.push_back(GameOptions{opt.id, {}, opt.value});
}

bool GameOptionsDataList::FindByID(std::string_view id) const {
    for (const auto& opt : options) {
        // The first match decides even when its value is false: with "a" false followed by "A"
        // true, a search for "a" returns false.
        if (EqualsIgnoreCase(opt.id, id))
            return opt.value;
    }
    return false;
}

std::string GameOptionsDataList::ToJson() const {
    json arr = json::array();
    // A braced list of pairs that each start with a string becomes a JSON object, not an array.
    for (const auto& opt : options)
        arr.push_back(json{{"id", opt.id}, {"value", opt.value}});
    return json{{"options", std::move(arr)}}.dump();
}

GameOptionsDataList GameOptionsDataList::FromJson(std::string_view text) {
    json doc = ParseObject(text, "game options");
    GameOptionsDataList list;
    if (const json* arr = OptionsArray(doc, "game options")) {
        for (const json& rec : *arr) {
            if (!rec.is_object())
                continue;
            std::string id = StringField(rec, "id");
            if (id.empty())
                continue;
            list.options.push_back(GameOptions{std::move(id), {}, BoolField(rec, "value")});
        }
    }
    return list;
}

}  // namespace hf::session
