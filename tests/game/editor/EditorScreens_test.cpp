/*
 * Drives the editor's panels through their own handlers and fields, on an editor that the fixture
 * starts anew for each test. A dialog's handler changes the map held by the map manager, and the
 * checks read the result there or in the panel's texts and flags. The overlay is tested the other
 * way round: the map, selection or clipboard changes first and its texts have to follow. Steps
 * inside a test build on each other, so their order matters.
 */
#include "game/editor/panels/EditorScreens.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/editor/MapEditorManager.h"
#include "game/editor/MapManager.h"
#include "game/editor/files/MapFileManager.h"
#include "game/editor/panels/EditorPanels.h"
#include "game/editor/selection/Selection.h"

#include "EditorSceneFixture.h"

namespace hf::editor {
namespace {

using mapdata::EntityType;

// Both helpers go through the editor pointer on each call, so they still reach the current editor
// after the fixture has restarted it.
class EditorScreensTest : public EditorSceneTest {
protected:
    EditorPanels& panels() { return editor->panels(); }
    ComponentType Mode() const { return editor->activeComponent()->componentType; }
};

TEST_F(EditorScreensTest, TheObjectListPagesThroughACategory) {
    ObjectListDialog& list = panels().objectList();
    list.pageSize = 8;
    list.gameEntities.clear();
    // Seventeen props on pages of eight give 8, 8 and 1, so the last page is a partial one. The
    // Designs entry shows that the filter works: counted in, it would make the last page hold 2.
    for (int i = 0; i < 17; ++i)
        list.gameEntities.emplace_back("Prop " + std::to_string(i), EntityType::Props);
    list.gameEntities.emplace_back("Lamp", EntityType::Designs);
    struct Case {
        int page;
        int items;
        bool previous;
        bool next;
        const char* first;
    };
    const std::vector<Case> cases = {
        {0, 8, false, true, "Prop 0"},
        {1, 8, true, true, "Prop 8"},
        {2, 1, true, false, "Prop 16"},
    };
    // The page size and the entries are set before the tab is selected, because the checks read
    // the list which that selection fills.
    list.SelectTab(EntityType::Props);
    for (const Case& c : cases) {
        ASSERT_EQ(list.currentPageIndex, c.page);
        EXPECT_EQ(list.lastItemCount, c.items) << "page " << c.page;
        EXPECT_EQ(static_cast<int>(list.items.size()), c.items) << "page " << c.page;
        EXPECT_EQ(list.previousShown, c.previous) << "page " << c.page;
        EXPECT_EQ(list.nextShown, c.next) << "page " << c.page;
        EXPECT_EQ(list.items.front(), c.first) << "page " << c.page;
        // The last case does not page on, so the list is still on page 2 when the next tab is
        // selected and the return to page 0 is a real change.
        if (c.next)
            list.NextPage();
    }
    // Another category starts at its first page.
    list.SelectTab(EntityType::Designs);
    EXPECT_EQ(list.currentPageIndex, 0);
    EXPECT_EQ(list.items, std::vector<std::string>{"Lamp"});
    EXPECT_FALSE(list.nextShown);
    ASSERT_TRUE(list.markedTab);
    EXPECT_EQ(*list.markedTab, EntityType::Designs);
}

TEST_F(EditorScreensTest, TheCatalogueListStartsOnGeneralAndPlacesWhatIsChosen) {
    ObjectListDialog& list = panels().objectList();
    // The mark and the filter are separate state: the list already filters by General while no tab
    // is marked.
    EXPECT_FALSE(list.markedTab) << "no tab is marked at start";
    EXPECT_EQ(list.currentFilter, EntityType::General);
    ASSERT_FALSE(list.items.empty());
    for (const mapdata::GameEntity& e : list.gameEntities)
        EXPECT_TRUE(maps().catalogue.Describe(e.entityAsset).found) << e.entityAsset;

    // Decals and overlays are offered with the design pieces.
    list.pageSize = 100;
    list.SelectTab(EntityType::Designs);
    for (const char* name : {"Ceiling Lamp", "Blood Decal", "Fog Overlay"})
        EXPECT_NE(std::find(list.items.begin(), list.items.end(), name), list.items.end()) << name;

    // Choosing an entry closes the list and enters placement mode, but adds nothing to the map
    // yet.
    list.PlaceObject("Crate");
    EXPECT_FALSE(list.IsShown());
    EXPECT_EQ(Mode(), ComponentType::Placement);
    EXPECT_TRUE(panels().placementPanel().IsShown());
    // Counted after the choice and before OK, so the one extra object can only come from OnOK.
    const std::size_t before = maps().document().AllObjects().size();
    panels().placementPanel().OnOK();
    EXPECT_EQ(maps().document().AllObjects().size(), before + 1);

    // Cancelling goes back to camera mode and opens the list again, so the author can choose
    // something else.
    list.PlaceObject("Barrel");
    panels().placementPanel().OnCancel();
    EXPECT_EQ(Mode(), ComponentType::Camera);
    EXPECT_FALSE(panels().placementPanel().IsShown());
    EXPECT_TRUE(list.IsShown());
}

TEST_F(EditorScreensTest, TheFloorDialogSwitchesAddsResizesAndDeletesFloors) {
    FloorDialog& floors = panels().floorDialog();
    floors.ShowDialog();
    EXPECT_EQ(floors.floorName, "1F");
    EXPECT_EQ(floors.mapWidth.text, "50");
    // Names count from one and indexes from zero, so index 1 is shown as "2F".
    floors.OnNext();
    EXPECT_EQ(floors.floorName, "2F");
    EXPECT_EQ(floors.currentFloorIndex, 1);

    struct Case {
        const char* width;
        const char* height;
        bool apply;
        // Expected width of floor 2F afterwards, and whether a box turned red.
        int width2F;
        bool red;
    };
    // The rows run in order on the same floor: the first sets the width to 30 and the others must
    // leave it there. "3O" ends in a letter and "" is empty, so neither is a number and the box
    // turns red. "4" is a number, so the box stays plain although the command refuses it. The
    // height is valid throughout, which leaves the width as the only cause.
    const std::vector<Case> cases = {
        {"30", "20", true, 30, false},
        {"3O", "20", true, 30, true},
        {"4", "20", true, 30, false},  // below the limit: refused by the command
        {"", "20", true, 30, true},
    };
    for (const Case& c : cases) {
        // Lets the highlight of the row before run out. Without this the "4" row would still see
        // the red left by "3O".
        floors.mapWidth.Update(1.0f);
        floors.mapHeight.Update(1.0f);
        floors.mapWidth.text = c.width;
        floors.mapHeight.text = c.height;
        floors.OnApply();
        EXPECT_EQ(maps().floors()[1]->record.width, c.width2F) << c.width;
        EXPECT_EQ(floors.mapWidth.onHighlight(), c.red) << c.width;
    }
    // Text that is not a number adds no floor, so the count stays at three until 12 by 10 is
    // entered.
    floors.mapWidth.Update(1.0f);
    floors.mapWidth.text = "x";
    floors.OnAdd();
    EXPECT_EQ(maps().floors().size(), 3u);
    floors.mapWidth.text = "12";
    floors.mapHeight.text = "10";
    floors.OnAdd();
    ASSERT_EQ(maps().floors().size(), 4u);
    EXPECT_EQ(maps().floors()[3]->record.width, 12);

    // The hidden flag goes to the selected floor, so floor index 1 is selected before it is
    // toggled.
    maps().SelectFloor(1);
    floors.OnHiddenChanged(true);
    EXPECT_TRUE(maps().floors()[1]->record.hiddenFloor);
    floors.OnHiddenChanged(false);
    EXPECT_FALSE(maps().floors()[1]->record.hiddenFloor);

    // Delete asks nothing; the dialog shows the floor that takes the deleted one's place.
    maps().SelectFloor(1);
    // The widths are 50, 30, 50 and 12 before the deletion and 50, 50 and 12 after it. Reading 50
    // under the name "2F" therefore shows that the dialog was refreshed and no longer holds the
    // deleted floor's 30.
    floors.OnDelete();
    EXPECT_FALSE(panels().IsDialogOpen());
    EXPECT_EQ(maps().floors().size(), 3u);
    EXPECT_EQ(floors.floorName, "2F");
    EXPECT_EQ(floors.mapWidth.text, "50");
}

TEST_F(EditorScreensTest, ThePropertiesTitleNamesInteractiveObjectsWithTheirId) {
    Place("Key Door", {1, 1});
    Place("Blood Decal", {3, 1});
    const EditorObject* door = nullptr;
    const EditorObject* decal = nullptr;
    for (const EditorObject* o : maps().document().AllObjects()) {
        if (o->TemplateName() == "Key Door")
            door = o;
        if (o->TemplateName() == "Blood Decal")
            decal = o;
    }
    ASSERT_TRUE(door && decal);
    // The expected id is read from the door itself, so the check does not depend on how ids are
    // given out.
    EXPECT_EQ(PropertiesTitle(*door, maps().catalogue),
              "Key Door [#" + std::to_string(door->Base().id) + "]");
    EXPECT_EQ(PropertiesTitle(*decal, maps().catalogue), "Blood Decal");
}

TEST_F(EditorScreensTest, TheOverlayShowsFloorFileAndClipboard) {
    OverlayScreen& overlay = panels().overlay();
    EXPECT_EQ(overlay.fileNameText, "[Untitled]");
    EXPECT_EQ(overlay.floorNameText, "1F (50x50)");
    // No frame runs between saving and the check, so the overlay has to be updated within the
    // call. The same holds for the floor and selection changes below.
    ASSERT_TRUE(editor->mapFileManager().Save("attic").isSuccess);
    EXPECT_EQ(overlay.fileNameText, "[attic]");
    maps().SelectFloor(2);
    EXPECT_EQ(overlay.floorNameText, "3F (50x50)");
    maps().SelectFloor(0);

    EXPECT_FALSE(overlay.clipboardShown);
    const ObjectUid crate = Place("Crate", {2, 2});
    EXPECT_TRUE(overlay.clipboardShown) << "placing selects the new object";
    EXPECT_TRUE(overlay.copyUsable);
    EXPECT_FALSE(overlay.pasteUsable);
    // The ground tile is fixed: it cannot be copied.
    selector().SetSelection({maps().currentSelectedFloor()->objects.front().uid});
    EXPECT_FALSE(overlay.copyUsable);
    // The crate is selected again because the ground tile, selected just before, cannot be copied.
    selector().SetSelection({crate});
    editor->clipboard().Copy();
    EXPECT_TRUE(overlay.pasteUsable);
    EXPECT_EQ(overlay.pasteObjectText, "Crate");
    // The clipboard controls belong to selection mode, so changing to the camera hides them even
    // after a copy.
    editor->SetActiveComponent(ComponentType::Camera);
    EXPECT_FALSE(overlay.clipboardShown);
    editor->mapFileManager().NewMap();
    EXPECT_EQ(overlay.fileNameText, "[Untitled]");
}

}  // namespace
}  // namespace hf::editor
