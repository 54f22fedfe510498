/*
 * Checks how editor objects are made from a catalogue, held within limits and searched for links
 * to other objects. MakeObject builds a record from a catalogue name and KindOf tells its kind;
 * ClampValues then corrects a record in place for the kind it is given. The catalogue and the
 * sample map come from the shared testing helpers, so the expected names and ids depend on them.
 */
#include "game/editor/entities/EditorEntities.h"

#include <gtest/gtest.h>

#include "game/editor/EditorFixture.h"

namespace hf::editor {
namespace {

TEST(EditorEntities, NewObjectsCarryTheirSettingsDefaults) {
    const EditorCatalogue cat = testing::Catalogue();
    struct Case {
        const char* name;
        EntityKind kind;
    };
    const std::vector<Case> cases = {
        {"Key Door", EntityKind::Door},
        {"Key", EntityKind::Key},
        {"Player Spawn Point", EntityKind::PlayerSpawner},
        {"Enemy Spawn Point", EntityKind::EnemySpawner},
        {"Floor Tile", EntityKind::FloorTile},
        {"Blood Decal", EntityKind::Decal},
        {"Crate", EntityKind::Props},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditorObject o = MakeObject(cat, c.name, {1, 2, 0}, 7, 1);
        EXPECT_EQ(KindOf(o, cat), c.kind);
        EXPECT_EQ(o.Base().position, (mapdata::Vector3{1, 2, 0}));
        // A player spawn point does not take the id passed in and keeps 0; the other kinds get 7.
        EXPECT_EQ(o.Base().id, c.kind == EntityKind::PlayerSpawner ? 0 : 7);
    }
    const EditorObject spawn = MakeObject(cat, "Enemy Spawn Point", {}, 3, 2);
    const auto& sp = std::get<mapdata::EnemySpawnPoint>(spawn.record);
    EXPECT_EQ(sp.floor, 2);
    // The type is not passed in: it comes from the catalogue's defaults.
    EXPECT_EQ(sp.enemyType.value_or(""), "Pig Killer");
    EXPECT_EQ(MakeObject(cat, "Floor Tile", {}, 1, 0).AsEntity()->resID.value_or(""), "wood_light");
}

TEST(EditorEntities, ValuesAreKeptInTheirLimits) {
    const EditorCatalogue cat = testing::Catalogue();
    struct Case {
        const char* what;
        mapdata::Vector2 size;
        mapdata::Vector2 expected;
    };
    // Each side is limited on its own to 0.1 up to 80, so {0, 200} becomes {0.1, 80}. A side of
    // exactly 0.1 is left alone.
    const std::vector<Case> zones = {
        {"zero and huge", {0, 200}, {0.1f, 80}},
        {"negative", {-5, 3}, {0.1f, 3}},
        {"inside", {12.5f, 0.1f}, {12.5f, 0.1f}},
    };
    for (const Case& c : zones) {
        SCOPED_TRACE(c.what);
        EditorObject amb;
        mapdata::Entity e;
        auto d = std::make_unique<mapdata::AmbientData>();
        d->size = c.size;
        e.objectData = std::move(d);
        amb.record = e;
        ClampValues(amb, EntityKind::Ambient);
        // The record holds a copy of the entity, so the result is read through the object.
        EXPECT_EQ(amb.AsEntity()->objectData.As<mapdata::AmbientData>()->size, c.expected);
        EditorObject trig;
        mapdata::Entity t;
        auto td = std::make_unique<mapdata::TriggerData>();
        td->size = c.size;
        t.objectData = std::move(td);
        trig.record = t;
        // Trigger zones share the limits of ambient zones, so the same table serves both.
        ClampValues(trig, EntityKind::Trigger);
        EXPECT_EQ(trig.AsEntity()->objectData.As<mapdata::TriggerData>()->size, c.expected);
    }
    struct DecalCase {
        mapdata::Vector3 scale;
        float expected;
    };
    // Both sides get the mean of x and y, held between 0.3 and 4: {2, 1} gives 1.5 and 0.2 rises
    // to 0.3. The tiny 0.05 is reset to 1 instead of the lower limit.
    const std::vector<DecalCase> decals = {
        {{10, 10, 10}, 4}, {{0.05f, 0.05f, 1}, 1}, {{0.2f, 0.2f, 0.2f}, 0.3f}, {{2, 1, 1}, 1.5f}};
    for (const DecalCase& c : decals) {
        EditorObject o;
        mapdata::Entity e;
        e.scale = c.scale;
        o.record = e;
        ClampValues(o, EntityKind::Decal);
        EXPECT_FLOAT_EQ(o.AsEntity()->scale.x, c.expected);
        EXPECT_FLOAT_EQ(o.AsEntity()->scale.y, c.expected);
    }
    // Passes as long as an ambient zone can be created without throwing.
    const EditorObject amb = MakeObject(cat, "Ambient Zone", {}, 1, 0);
    (void)amb;
}

TEST(EditorEntities, LinksAreFoundInEverySettingsKind) {
    MapDocument doc = MapDocument::FromWorld(testing::EveryKindMap());
    // Gathered in document order, so the comparison also fixes the order of objects and of the
    // links within one object.
    std::vector<int> links;
    for (EditorObject* o : doc.AllObjects()) {
        for (int* l : LinkIDs(*o))
            links.push_back(*l);
    }
    // Switch -> door, trigger -> door, vent <-> vent, group -> door and switch.
    EXPECT_EQ(links, (std::vector<int>{10, 10, 17, 10, 14, 16}));
}

}  // namespace
}  // namespace hf::editor
