#pragma once
// The catalogue of everything a map can hold: template names by palette category, enemy
// templates, decals, overlays, the tile, decal and light sprite lists and the two placeholders.
// Templates and sprites are named by their asset names; every lookup ignores letter case.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hf::mapdata {

// Palette category of an entry.
enum class EntityType : int {
    Props = 0,
    Designs = 1,
    Triggers = 2,
    General = 3,
    Interactables = 4
};

// One palette entry: a template and the category it is offered under.
struct GameEntity {
    GameEntity(std::string asset, EntityType type)
        : entityAsset(std::move(asset)), entityType(type) {}
    // Template name.
    std::string entityAsset;
    EntityType entityType;
};

struct PropsList {
    std::vector<std::string> generalList;
    std::vector<std::string> propsList;
    std::vector<std::string> designList;
    std::vector<std::string> triggerList;
    std::vector<std::string> interactablesList;
    // Enemies an enemy spawn point may name.
    std::vector<std::string> enemyTemplateList;
    // Placeholder template for names not in the catalogue; empty when the catalogue has none.
    std::string missingObject;
    // Templates tagged "Decal" and "Overlay".
    std::vector<std::string> decals;
    std::vector<std::string> overlays;
    std::vector<std::string> tileSprites;
    std::vector<std::string> decalSprites;
    std::vector<std::string> lightSprites;
    // Placeholder sprite for tile sprite names not in tileSprites.
    std::string missingTileTexture;

    // A new list: propsList, generalList, interactablesList, designList, triggerList, decals,
    // overlays, in this order (enemy templates are not part of it).
    std::vector<std::string> allProps() const;
    // The first template of allProps() named `n` ignoring case, else missingObject (which is
    // empty when the catalogue has no placeholder).
    const std::string& GetProp(std::string_view n) const;
    // The first tile sprite named `n` ignoring case, else missingTileTexture.
    const std::string& GetTileSprite(std::string_view n) const;
    // The first light sprite named `n` ignoring case, or null when none is.
    const std::string* GetLightSprite(std::string_view n) const;
    // The first enemy template named `n` ignoring case, or null when none is.
    const std::string* GetEnemyTemplate(std::string_view n) const;
    // Palette entries: generalList as General, then propsList, designList, triggerList and
    // interactablesList under their categories.
    std::vector<GameEntity> GetGameEntities() const;

    // Parses a catalogue text (JSON object of the fields above; missing fields stay empty).
    // Throws std::runtime_error naming `origin` for malformed text or unknown fields.
    static PropsList Parse(std::string_view text, std::string_view origin = "catalogue");
    // Reads a catalogue file; throws std::runtime_error naming the file.
    static PropsList Load(const std::filesystem::path& file);
    // The installed catalogue (assets/props.json), read on first use.
    static const PropsList& Default();
};

}  // namespace hf::mapdata
