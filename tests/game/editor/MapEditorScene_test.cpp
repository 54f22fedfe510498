/*
 * Runs the whole editor inside an application's frame loop and calls the controllers' tap, drag
 * and clipboard handlers directly, in place of real input. Place() taps with the placement
 * controller, runs a frame and returns the selected object, so a test goes on in selection mode
 * with the new object selected. Edits are then checked in the map manager's document and history,
 * and the shown objects in the view. Some flags are static and outlive an editor, which is why the
 * tests look at them both on starting and on leaving.
 */
#include <memory>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Physics2D.h"

#include "game/core/Engine.h"
#include "game/editor/MapEditorManager.h"
#include "game/editor/MapManager.h"
#include "game/editor/MapView.h"
#include "game/editor/panels/EditorPanels.h"
#include "game/editor/selection/Selection.h"
#include "game/world/WorldScene.h"

#include "EditorSceneFixture.h"
#include "support/TempDir.h"

namespace hf::editor {
namespace {

TEST_F(EditorSceneTest, StartsANewMapInCameraModeWithItsFlagsSet) {
    EXPECT_TRUE(MapEditorManager::IsActive);
    EXPECT_TRUE(core::Engine::isMapEditorActive);
    EXPECT_FALSE(MapEditorManager::IsLightingEnabled);
    EXPECT_TRUE(MapEditorManager::shownDisclaimer);
    EXPECT_TRUE(Physics2D::Of(app).queriesHitTriggers);
    EXPECT_EQ(editor->activeComponent()->componentType, ComponentType::Camera);
    EXPECT_EQ(maps().floors().size(), 3u);
    // Each floor's ground tile is shown.
    EXPECT_EQ(editor->view().ShownCount(), 3u);
    // The editor registers its gestures with the shared input system; the test for leaving the
    // scene expects this list to be empty again.
    EXPECT_EQ(input->gestures.Recognizers().size(), 2u);
}

TEST_F(EditorSceneTest, TheDisclaimerIsShownOncePerRunAndLeavingAsksAboutUnsavedWork) {
    // Placing something makes the map differ from its saved state, which is what makes leaving ask
    // first.
    Place("Crate", {1, 1});
    bool left = false;
    // Stands in for the change of scene, so the test sees whether leaving went ahead while the
    // editor stays alive. It captures a local by reference and may only be called within this
    // test.
    editor->exitToMenu = [&] { left = true; };
    editor->ExitToMainMenu();
    EXPECT_FALSE(left);
    EXPECT_NE(editor->panels().DialogText().find("unsaved changes"), std::string::npos);
    editor->panels().AnswerDialog(false);
    EXPECT_FALSE(left);
    // A refusal settles nothing for later: leaving asks again, and only the answer true calls
    // exitToMenu.
    editor->ExitToMainMenu();
    editor->panels().AnswerDialog(true);
    EXPECT_TRUE(left);

    // A second editor in the same run finds the static flag still set by the first, so it opens no
    // dialog.
    GameObject& again = GameObject::Create("Map Editor 2");
    auto m = std::make_unique<MapEditorManager>();
    m->templates = &Templates();
    m->dataFolder = dir.path();
    auto& second = static_cast<MapEditorManager&>(
        again.AddComponent(std::move(m), ComponentTypeInfoOf<MapEditorManager>()));
    EXPECT_TRUE(second.panels().DialogText().empty());
}

TEST_F(EditorSceneTest, EveryTemplateOfTheCatalogueGetsItsEditorEntity) {
    struct Case {
        const char* name;
        EntityKind kind;
        mapdata::ObjectData::Kind data;  // Base: no settings record
    };
    using K = mapdata::ObjectData::Kind;
    // The kind does not follow from the word in the name: "Key Door" is a Door with its own
    // settings, while plain "Door" is one of the Props and has none.
    const std::vector<Case> cases = {
        {"Ceiling Lamp", EntityKind::Light, K::Light},
        {"Flickering Bulb", EntityKind::Light, K::Light},
        {"Switch", EntityKind::Remote, K::Remote},
        {"Lever", EntityKind::Remote, K::Remote},
        {"Trigger Area", EntityKind::Trigger, K::Trigger},
        {"Ambient Zone", EntityKind::Ambient, K::Ambient},
        {"Interaction Group", EntityKind::InteractGroup, K::InteractGroup},
        {"Vent", EntityKind::Vent, K::Vent},
        {"Note", EntityKind::Note, K::Note},
        {"Key Door", EntityKind::Door, K::Door},
        {"Key", EntityKind::Key, K::Key},
        {"Blood Decal", EntityKind::Decal, K::Base},
        {"Floor Tile", EntityKind::FloorTile, K::Base},
        {"Generator", EntityKind::Props, K::Base},
        {"Door", EntityKind::Props, K::Base},
    };
    const EditorCatalogue& cat = maps().catalogue;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object is only built from the catalogue and never added to the document, so the rows
        // cannot affect each other.
        const EditorObject o = MakeObject(cat, c.name, {}, 1, 0);
        EXPECT_EQ(KindOf(o, cat), c.kind);
        // Objects without settings may have a null record, which counts as Base in the comparison
        // below.
        const mapdata::ObjectData* d = o.AsEntity()->objectData.get();
        EXPECT_EQ(d ? d->GetKind() : K::Base, c.data);
    }
    // A decal and a tile take their sprite from the template.
    EXPECT_EQ(MakeObject(cat, "Blood Decal", {}, 1, 0).AsEntity()->resID.value_or(""),
              "blood_splatter");
    EXPECT_EQ(MakeObject(cat, "Floor Tile", {}, 1, 0).AsEntity()->resID.value_or(""), "wood_dark");
}

TEST_F(EditorSceneTest, LeavingTheSceneRemovesGesturesAndClearsTheFlag) {
    // The frame after Destroy lets the removal take effect before the checks, in the same order as
    // the fixture's restart. From then on the editor pointer must not be used; TearDown touches
    // static state only.
    Destroy(rootRef.Get());
    app.RunFrame();
    EXPECT_FALSE(MapEditorManager::IsActive);
    EXPECT_FALSE(core::Engine::isMapEditorActive);
    EXPECT_TRUE(input->gestures.Recognizers().empty());
    EXPECT_FALSE(Physics2D::Of(app).queriesHitTriggers);
}

TEST_F(EditorSceneTest, PlacingSelectsTheNewObjectInSelectionMode) {
    // The coordinates are off the grid on purpose: 3.2 lies nearer to 3.0 than to 3.5, and 4.1
    // nearer to 4.0 than to 4.5.
    const ObjectUid crate = Place("Crate", {3.2f, 4.1f});
    // Zero is the uid that stands for no object, so this stops the test if nothing was placed and
    // selected.
    ASSERT_NE(crate, 0u);
    EXPECT_EQ(editor->activeComponent()->componentType, ComponentType::Selection);
    const EditorObject* o = maps().document().Find(crate);
    ASSERT_NE(o, nullptr);
    // Snapping puts it on the half-unit grid.
    EXPECT_EQ(o->Base().position.x, 3.0f);
    EXPECT_EQ(o->Base().position.y, 4.0f);
    ASSERT_NE(editor->view().ObjectOf(crate), nullptr);
    EXPECT_EQ(editor->view().ObjectOf(crate)->name(), "Crate");
    // Leaving selection mode deselects.
    editor->SetActiveComponent(ComponentType::Camera);
    EXPECT_TRUE(selector().Selection().empty());
}

TEST_F(EditorSceneTest, TapsCycleThroughStackedObjectsAndShiftAddsOrRemoves) {
    // All three share one position, so a single tap point lies over the whole stack.
    const ObjectUid a = Place("Crate", {5, 5});
    const ObjectUid b = Place("Barrel", {5, 5});
    const ObjectUid c = Place("Chair", {5, 5});
    editor->SetActiveComponent(ComponentType::Selection);
    std::vector<ObjectUid> seen;
    // Three props, then the ground tile under them (the largest last), then the first again.
    for (int i = 0; i < 5; ++i) {
        // Tapping the same point again moves on to the next object in the stack. Four objects lie
        // there, so the fourth tap reaches the tile and the fifth is back at the first.
        selector().OnTap({5.0f, 5.0f});
        seen.push_back(selector().currentSelectedObject());
    }
    EXPECT_TRUE(maps().document().Find(seen[3])->Base().isStatic);
    EXPECT_EQ(seen[4], seen[0]);
    std::vector<ObjectUid> firstThree(seen.begin(), seen.begin() + 3);
    // Both lists are sorted because the order among the three props is left open; only the tile's
    // place in the cycle is fixed.
    std::sort(firstThree.begin(), firstThree.end());
    std::vector<ObjectUid> all{a, b, c};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(firstThree, all);
    // A tap one unit away starts again at the first object under it.
    const ObjectUid d = Place("Crate", {9, 9});
    editor->SetActiveComponent(ComponentType::Selection);
    selector().OnTap({9.0f, 9.0f});
    EXPECT_EQ(selector().currentSelectedObject(), d);
    // An additive tap toggles. With the crate at (9, 9) selected, tapping the stack makes two, and
    // tapping that crate again takes it out and leaves one.
    selector().additive = true;
    selector().OnTap({5.0f, 5.0f});
    EXPECT_EQ(selector().Selection().size(), 2u);
    selector().OnTap({9.0f, 9.0f});
    EXPECT_EQ(selector().Selection().size(), 1u);
    // Switched off again, or the next taps would change the selection instead of replacing it.
    selector().additive = false;
    // A tap where only the floor is selects its ground tile; off the floor, nothing.
    selector().OnTap({-20.0f, -20.0f});
    ASSERT_EQ(selector().Selection().size(), 1u);
    EXPECT_TRUE(maps().document().Find(selector().Selection()[0])->Base().isStatic);
    selector().OnTap({-200.0f, -20.0f});
    EXPECT_TRUE(selector().Selection().empty());
}

TEST_F(EditorSceneTest, ADragMovesTheSelectionAsOneUndoableStep) {
    const ObjectUid a = Place("Crate", {2, 2});
    const ObjectUid b = Place("Barrel", {4, 2});
    selector().SetSelection({a, b});
    // Taken after both placements, so the difference counts the drag alone.
    const std::size_t steps = maps().history.Size();
    // The drag went down on the crate; its first event comes once the finger has moved.
    editor->SetPanStart({2.0f, 2.0f});
    // The offset is measured from where the drag went down: from (2, 2) to (5, 3) is 3 across and
    // 1 up. The crate goes from x 2 to 5, and the barrel from (4, 2) to (7, 3). The stop at (3,
    // 2.5) leaves no step of its own in the history.
    selector().OnPan({}, {2.0f, 2.0f, 0});
    selector().OnPan({}, {3.0f, 2.5f, 0});
    selector().OnPan({}, {5.0f, 3.0f, 0});
    selector().OnPanEnd();
    EXPECT_EQ(maps().history.Size(), steps + 1);
    EXPECT_EQ(maps().document().Find(a)->Base().position.x, 5.0f);
    EXPECT_EQ(maps().document().Find(b)->Base().position.x, 7.0f);
    EXPECT_EQ(maps().document().Find(b)->Base().position.y, 3.0f);
    // One undo takes both objects back, since they were moved by the same step.
    editor->Undo();
    EXPECT_EQ(maps().document().Find(a)->Base().position.x, 2.0f);
    EXPECT_EQ(maps().document().Find(b)->Base().position.y, 2.0f);
}

TEST_F(EditorSceneTest, ADragOnEmptyFloorSelectsWhatTheBoxHolds) {
    const ObjectUid a = Place("Crate", {2, 2});
    const ObjectUid b = Place("Barrel", {4, 3});
    Place("Chair", {10, 10});
    // Placing left the chair selected, so the selection is emptied before the drag.
    selector().SetSelection({});
    // Only the fixed ground tile lies at this point, so the drag draws a box instead of moving
    // something. The box from (0, 0) to (5, 5) holds the crate and the barrel but not the chair at
    // (10, 10), and the tile under it is not picked up.
    editor->SetPanStart({0.0f, 0.0f});
    selector().OnPan({}, {0.5f, 0.5f, 0});
    selector().OnPan({}, {5.0f, 5.0f, 0});
    // The box is checked before the drag ends, while it is still being drawn.
    ASSERT_TRUE(selector().SelectionBox().has_value());
    selector().OnPanEnd();
    std::vector<ObjectUid> got = selector().Selection();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<ObjectUid>{a, b}));
}

TEST_F(EditorSceneTest, CameraStaysOverTheSelectedFloor) {
    struct Case {
        int size;
        float limit;
    };
    // The limit is half the floor's size rounded down: 50 gives 25, and 5 gives 2 rather than 2.5.
    for (const Case c : {Case{50, 25.0f}, Case{5, 2.0f}}) {
        ASSERT_TRUE(maps().ChangeFloorProperties(0, false, c.size, c.size).isSuccess);
        maps().SelectFloor(0);
        // The target is far outside on both axes and with opposite signs, so each axis has to be
        // held back by itself.
        camera().targetPosition = {1000, -1000, 0};
        // The camera gets 120 frames to come within 0.01 of its limit.
        for (int i = 0; i < 120; ++i)
            app.RunFrame();
        const Vec2 p = camera().position();
        EXPECT_NEAR(p.x, c.limit, 0.01f);
        EXPECT_NEAR(p.y, -c.limit, 0.01f);
    }
}

TEST_F(EditorSceneTest, CopyAndPasteLandInTheViewCentreWithNewIDs) {
    const ObjectUid a = Place("Crate", {2, 2});
    selector().SetSelection({a});
    editor->clipboard().Copy();
    // Deleting the original shows that the clipboard keeps its own copy, and leaves just the two
    // pasted crates to be counted below.
    maps().DeleteObjects({a});
    // Moves the view away from (2, 2), so a paste at the old position would be noticed.
    camera().MoveBy({-6.0f, 1.0f});
    editor->clipboard().Paste();
    editor->clipboard().Paste();
    // Each paste replaces the selection with what it added, so after two pastes one object is
    // selected.
    ASSERT_EQ(selector().Selection().size(), 1u);
    const EditorObject* pasted = maps().document().Find(selector().Selection()[0]);
    EXPECT_NEAR(pasted->Base().position.x, camera().position().x, 1e-4);
    std::vector<int> ids;
    for (const EditorObject* o : maps().document().AllObjects()) {
        if (o->TemplateName() == "Crate")
            ids.push_back(o->Base().id);
    }
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
}

}  // namespace
}  // namespace hf::editor
