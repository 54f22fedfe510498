/*
 * Turns a JSON catalogue into lists of names and answers case-insensitive lookups over them. Load
 * reads a file and hands its text to Parse, which fills a fresh PropsList through tables pairing
 * each JSON key with a member; Default keeps one loaded copy for the whole process. Lookups scan
 * the lists in turn and return references or pointers into the PropsList itself, so they must not
 * outlive it or a change to its lists.
 */
#include "game/mapdata/PropsList.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/Assets.h"
#include "engine/core/Strings.h"

namespace hf::mapdata {
namespace {

const std::string* FindIgnoreCase(const std::vector<std::string>& list, std::string_view n) {
    for (const auto& name : list)
        if (EqualsIgnoreCase(name, n))
            return &name;
    return nullptr;
}

}  // namespace

// Copies the names; one that stands in two lists appears twice.
std::vector<std::string> PropsList::allProps() const {
    std::vector<std::string> all;
    for (const auto* list : {&propsList, &generalList, &interactablesList, &designList,
                             &triggerList, &decals, &overlays})
        all.insert(all.end(), list->begin(), list->end());
    return all;
}

// The result carries the catalogue's spelling, not the caller's: with "Crate" listed, asking for
// "crate" gives "Crate".
const std::string& PropsList::GetProp(std::string_view n) const {
    // Walks the lists in allProps() order without building the concatenation.
    for (const auto* list : {&propsList, &generalList, &interactablesList, &designList,
                             &triggerList, &decals, &overlays})
        if (const std::string* found = FindIgnoreCase(*list, n))
            return *found;
    return missingObject;
}

const std::string& PropsList::GetTileSprite(std::string_view n) const {
    const std::string* found = FindIgnoreCase(tileSprites, n);
    return found ? *found : missingTileTexture;
}

const std::string* PropsList::GetLightSprite(std::string_view n) const {
    return FindIgnoreCase(lightSprites, n);
}

const std::string* PropsList::GetEnemyTemplate(std::string_view n) const {
    return FindIgnoreCase(enemyTemplateList, n);
}

std::vector<GameEntity> PropsList::GetGameEntities() const {
    std::vector<GameEntity> entities;
    // decals and overlays have no EntityType, so they get no palette entry.
    const std::pair<const std::vector<std::string>*, EntityType> order[] = {
        {&generalList, EntityType::General},
        {&propsList, EntityType::Props},
        {&designList, EntityType::Designs},
        {&triggerList, EntityType::Triggers},
        {&interactablesList, EntityType::Interactables}};
    for (auto [list, type] : order)
        for (const auto& name : *list)
            entities.emplace_back(name, type);
    return entities;
}

PropsList PropsList::Parse(std::string_view text, std::string_view origin) {
    // Always throws, so the code after a failed check runs only on valid input.
    auto fail = [&](const std::string& why) {
        throw std::runtime_error(std::string(origin) + ": " + why);
    };
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        fail(e.what());
    }
    if (!doc.is_object())
        fail("the catalogue must be a JSON object");
    PropsList p;
    // A new list member needs a row here, or Parse rejects its key as unknown.
    const std::pair<const char*, std::vector<std::string>*> lists[] = {
        {"generalList", &p.generalList},
        {"propsList", &p.propsList},
        {"designList", &p.designList},
        {"triggerList", &p.triggerList},
        {"interactablesList", &p.interactablesList},
        {"enemyTemplateList", &p.enemyTemplateList},
        {"decals", &p.decals},
        {"overlays", &p.overlays},
        {"tileSprites", &p.tileSprites},
        {"decalSprites", &p.decalSprites},
        {"lightSprites", &p.lightSprites}};
    const std::pair<const char*, std::string*> names[] = {
        {"missingObject", &p.missingObject}, {"missingTileTexture", &p.missingTileTexture}};
    // Keys must match exactly, unlike the names in lookups: "Decals" is refused where "decals" is
    // accepted.
    for (const auto& [key, value] : doc.items()) {
        bool known = false;
        for (auto [name, list] : lists) {
            if (key != name)
                continue;
            known = true;
            if (!value.is_array())
                fail("\"" + key + "\" must be an array of names");
            for (const auto& item : value) {
                // The type test comes first because get_ref throws the JSON library's own
                // exception on a non-string, which would bypass fail and its origin prefix.
                if (!item.is_string() || item.get_ref<const std::string&>().empty())
                    fail("\"" + key + "\" must hold only non-empty names");
                list->push_back(item.get<std::string>());
            }
        }
        for (auto [name, field] : names) {
            if (key != name)
                continue;
            known = true;
            // Unlike list entries, a placeholder may be an empty string.
            if (!value.is_string())
                fail("\"" + key + "\" must be a name");
            *field = value.get<std::string>();
        }
        // "comment" may hold a value of any type and is ignored.
        if (!known && key != "comment")
            fail("unknown field \"" + key + "\"");
    }
    return p;
}

PropsList PropsList::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read catalogue '" + file.string() + "'");
    std::ostringstream text;
    // An empty file leaves the text empty, which Parse then rejects as malformed JSON.
    text << in.rdbuf();
    return Parse(text.str(), file.string());
}

const PropsList& PropsList::Default() {
    // Initialised once even when threads race; if Load throws, nothing is kept and the next call
    // tries again.
    static const PropsList catalogue = [] { return Load(Assets::Resolve("props.json")); }();
    return catalogue;
}

}  // namespace hf::mapdata
