#include <gtest/gtest.h>

#include "engine/core/Templates.h"
#include "engine/render/SpriteRenderer.h"

#include "game/world/FloorData.h"
#include "game/world/WorldFixture.h"

namespace hf::world::test {
namespace {

// Every name a map can hold, the floor, the spawner and the stand-in player are templates that
// build, and every object of a map-placeable template draws something or is a pure trigger.
TEST(Catalogue, EveryCatalogueTemplateBuildsFromTheTemplatesFolder) {
    Application app;
    TemplateLibrary& lib = CatalogueTemplates();
    const mapdata::PropsList& props = mapdata::PropsList::Default();
    std::vector<std::string> names = props.allProps();
    // The enemy templates need the monster's components (game/ai); its tests build them.
    names.push_back(props.missingObject);
    names.push_back("Floor");
    names.push_back("Enemy Spawner");
    names.push_back("Survivor");
    const std::vector<std::string> invisible = {"Trigger Area",      "Ambient Zone",
                                                "Interaction Group", "Player Spawn Point",
                                                "Enemy Spawn Point", "Enemy Spawner"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(lib.Contains(name));
        GameObject& go = lib.Instantiate(name);
        const bool drawn = !go.GetComponentsInChildren<SpriteRenderer>(false).empty();
        const bool expectDrawn =
            std::find(invisible.begin(), invisible.end(), name) == invisible.end();
        EXPECT_EQ(drawn, expectDrawn);
        Destroy(go);
    }
    app.RunFrame();
}

TEST(Catalogue, TheFloorTemplateHasTheStructureTheLoaderNeeds) {
    Application app;
    GameObject& floor = CatalogueTemplates().Instantiate("Floor");
    auto* fd = floor.GetComponent<FloorData>();
    ASSERT_NE(fd, nullptr);
    for (const char* child :
         {"Bounds", "Bounds/Frames/Top", "Bounds/Frames/Bottom", "Bounds/Frames/Left",
          "Bounds/Frames/Right", "Props", "Decals", "Overlays", "Tiles"})
        EXPECT_NE(floor.transform().Find(child), nullptr) << child;
    fd->size = {7, 5};
    EXPECT_NO_THROW(fd->Initialize());
    EXPECT_EQ(fd->wallPoints[0], (Vec2{-3, -2}));
}

}  // namespace
}  // namespace hf::world::test
