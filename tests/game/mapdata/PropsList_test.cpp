/*
 * Checks how a catalogue of template and sprite names is parsed, searched, listed and rejected.
 * Most tests parse a small JSON text and compare the answers with literal results, and the last
 * one runs the same lookups on the installed catalogue from Default(). Lookup order and palette
 * order are two separate sequences over the same lists, so a change to one must not be copied to
 * the other. Tests that edit or query a catalogue work on a freshly parsed object, which keeps
 * them independent of one another.
 */
#include "game/mapdata/PropsList.h"

#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace hf::mapdata {
namespace {

// Some names repeat on purpose: "Shared" sits in three lists, "Twice" and "Layered" in two each.
// That lets the order tests show that repeats are kept. "Pig Killer" is only an enemy template, so
// it also shows which lookups leave that list out.
PropsList Sample() {
    return PropsList::Parse(R"({
        "generalList": ["Floor Tile", "Shared"],
        "propsList": ["Crate", "Shared"],
        "designList": ["Candle", "Twice"],
        "triggerList": ["Trigger Area", "Twice"],
        "interactablesList": ["Door", "Shared"],
        "enemyTemplateList": ["Pig Killer"],
        "missingObject": "Missing Object",
        "decals": ["Blood Decal", "Layered"],
        "overlays": ["Fog Overlay", "Layered"],
        "tileSprites": ["wood_dark", "dirt"],
        "decalSprites": ["blood_splatter"],
        "lightSprites": ["soft", "cone"],
        "missingTileTexture": "missing_tile"
    })");
}

// The order is props, general, interactables, designs, triggers, decals, overlays, not the order
// of the JSON fields. Repeats stay, giving 14 entries with "Shared" three times. Enemy templates
// and sprite names are not part of the result.
TEST(PropsList, AllPropsConcatenatesInLookupOrder) {
    EXPECT_EQ(Sample().allProps(),
              (std::vector<std::string>{"Crate", "Shared", "Floor Tile", "Shared", "Door", "Shared",
                                        "Candle", "Twice", "Trigger Area", "Twice", "Blood Decal",
                                        "Layered", "Fog Overlay", "Layered"}));
}

TEST(PropsList, LookupsIgnoreCaseAndFallBackToPlaceholders) {
    PropsList p = Sample();
    struct Case {
        const char* name;
        std::string prop;
        std::string tile;
    };
    // Each name goes through both lookups, so a name known to one must give the placeholder of the
    // other. A hit returns the catalogue's spelling: "Wood_Dark" gives "wood_dark". Only case is
    // ignored, so "Crate " with its trailing space is a miss.
    const Case cases[] = {
        {"crate", "Crate", "missing_tile"},
        {"FLOOR TILE", "Floor Tile", "missing_tile"},
        {"fog overlay", "Fog Overlay", "missing_tile"},
        {"Pig Killer", "Missing Object", "missing_tile"},
        {"", "Missing Object", "missing_tile"},
        {"Wood_Dark", "Missing Object", "wood_dark"},
        {"DIRT", "Missing Object", "dirt"},
        {"Crate ", "Missing Object", "missing_tile"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.GetProp(c.name), c.prop) << c.name;
        EXPECT_EQ(p.GetTileSprite(c.name), c.tile) << c.name;
    }
    // These two lookups have no placeholder and return null on a miss. The ASSERT stops the test
    // before the next line would dereference a null pointer.
    ASSERT_NE(p.GetLightSprite("SOFT"), nullptr);
    EXPECT_EQ(*p.GetLightSprite("SOFT"), "soft");
    EXPECT_EQ(p.GetLightSprite("missing"), nullptr);
    ASSERT_NE(p.GetEnemyTemplate("pig killer"), nullptr);
    EXPECT_EQ(p.GetEnemyTemplate("Crate"), nullptr);
}

// One name is spelled with different capitals in each list, so the spelling that GetProp returns
// tells which list answered.
TEST(PropsList, EarlierCategoryWinsForTheSameName) {
    PropsList p = PropsList::Parse(R"({
        "generalList": ["dup"], "propsList": ["DUP"], "interactablesList": ["Dup"],
        "designList": ["dUp"], "triggerList": ["duP"], "decals": ["DUp"], "overlays": ["dup "]
    })");
    // Remove the winner one category at a time: the next in allProps() order takes over.
    const char* expected[] = {"DUP", "dup", "Dup", "dUp", "duP", "DUp"};
    // Pass one gets "DUP" from propsList and empties it, pass two gets "dup" from generalList, and
    // so on until "DUp" from decals. Six passes empty six lists.
    for (const char* want : expected) {
        EXPECT_EQ(p.GetProp("dup"), want);
        for (auto* list : {&p.propsList, &p.generalList, &p.interactablesList, &p.designList,
                           &p.triggerList, &p.decals}) {
            if (!list->empty()) {
                list->clear();
                // Without this break the first pass would empty all six lists and the second
                // lookup would already fail.
                break;
            }
        }
    }
    // Only the overlay "dup " is left, and its trailing space keeps it from matching. The JSON
    // sets no missingObject, so the fallback is an empty string.
    EXPECT_EQ(p.GetProp("dup"), "") << "no placeholder in this catalogue";
}

// Here general comes before props and interactables come last, unlike allProps(). A name in two
// categories yields two entities that differ in type, as "Shared" does. Decals, overlays and enemy
// templates give no entity.
TEST(PropsList, GameEntitiesFollowThePaletteOrder) {
    std::vector<GameEntity> entities = Sample().GetGameEntities();
    std::vector<std::pair<std::string, EntityType>> got;
    for (const auto& e : entities)
        got.emplace_back(e.entityAsset, e.entityType);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, EntityType>>{
                       {"Floor Tile", EntityType::General},
                       {"Shared", EntityType::General},
                       {"Crate", EntityType::Props},
                       {"Shared", EntityType::Props},
                       {"Candle", EntityType::Designs},
                       {"Twice", EntityType::Designs},
                       {"Trigger Area", EntityType::Triggers},
                       {"Twice", EntityType::Triggers},
                       {"Door", EntityType::Interactables},
                       {"Shared", EntityType::Interactables}}));
}

TEST(PropsList, MalformedCataloguesNameTheProblem) {
    struct Case {
        const char* text;
        const char* part;
    };
    // "[" fails as JSON, while "[]" is valid JSON of the wrong shape, so the two need different
    // messages. The misspelled "propList" must be refused; if it were ignored, the list would
    // silently stay empty.
    const Case cases[] = {
        {"[", "props.json:"},
        {"[]", "must be a JSON object"},
        {R"({"propsList": "Crate"})", "\"propsList\" must be an array"},
        {R"({"propsList": ["Crate", 3]})", "non-empty names"},
        {R"({"propsList": [""]})", "non-empty names"},
        {R"({"missingObject": ["x"]})", "\"missingObject\" must be a name"},
        {R"({"propList": []})", "unknown field \"propList\""},
    };
    for (const Case& c : cases) {
        try {
            PropsList::Parse(c.text, "props.json");
            // Reached only when Parse accepts the bad text. It records a failure without leaving
            // the test, so the remaining rows still run.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.part), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(PropsList::Load("/nonexistent/props.json"), std::runtime_error);
}

TEST(PropsList, InstalledCatalogueHoldsWhatMapsName) {
    const PropsList& p = PropsList::Default();
    EXPECT_EQ(p.missingObject, "Missing Object");
    EXPECT_EQ(p.missingTileTexture, "missing_tile");
    for (const char* name : {"Floor Tile",
                             "Wall",
                             "Wall Corner",
                             "Door",
                             "Key Door",
                             "Exit Door",
                             "Key",
                             "Medkit",
                             "Generator",
                             "Vent",
                             "Vault Window",
                             "Note",
                             "Locker",
                             "Wardrobe",
                             "Hiding Bed",
                             "Stairs Up",
                             "Stairs Down",
                             "Candle",
                             "Flickering Bulb",
                             "Trigger Area",
                             "Switch",
                             "Interaction Group",
                             "Ambient Zone",
                             "Player Spawn Point",
                             "Enemy Spawn Point",
                             "Blood Decal",
                             "Fog Overlay"}) {
        // An unknown name would come back as "Missing Object", so getting the same name back
        // proves that the entry exists with exactly this spelling.
        EXPECT_EQ(p.GetProp(name), name);
    }
    ASSERT_NE(p.GetEnemyTemplate("Pig Killer"), nullptr);
    for (const char* tile : {"wood_dark", "tiles_white", "concrete", "carpet_red", "dirt"})
        EXPECT_EQ(p.GetTileSprite(tile), tile);
    EXPECT_FALSE(p.lightSprites.empty());
    EXPECT_FALSE(p.decalSprites.empty());
    // Every template name is listed once across the categories.
    std::set<std::string> seen;
    // insert().second is false for a name already seen. A repeat in a later category could not be
    // reached through GetProp, because the earlier category wins.
    for (const auto& name : p.allProps())
        EXPECT_TRUE(seen.insert(name).second) << name;
}

}  // namespace
}  // namespace hf::mapdata
