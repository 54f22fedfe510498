// A "MapEditorScene" of its own for a test: the editor root over a temporary data folder, fed by
// an input system that polls nothing; the first visit's disclaimer is answered.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/input/InputSystem.h"

#include "game/editor/MapEditorManager.h"
#include "game/editor/MapManager.h"
#include "game/editor/panels/EditorPanels.h"
#include "game/editor/playtest/PlayTestController.h"
#include "game/editor/selection/Selection.h"
#include "game/editor/tools/EditorTools.h"
#include "game/world/WorldScene.h"

#include "support/TempDir.h"

namespace hf::editor {

inline TemplateLibrary& Templates() {
    static TemplateLibrary* lib = [] {
        world::RegisterWorldComponents();
        auto* l = new TemplateLibrary();
        world::LoadWorldTemplates(*l);
        return l;
    }();
    return *lib;
}

class EditorSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapManager::mapFileName.clear();
        PlayTestController::Cleanup();
        MapEditorManager::shownDisclaimer = false;
        input->pollSdl = false;
        inputSub = input->AttachTo(app);
        StartEditor();
        // The disclaimer of the first visit.
        EXPECT_FALSE(editor->panels().DialogText().empty());
        editor->panels().AnswerDialog(true);
    }
    void TearDown() override {
        MapManager::mapFileName.clear();
        PlayTestController::Cleanup();
    }

    // Creates the editor's root (as the scene's builder does) and runs one frame.
    void StartEditor() {
        GameObject& root = GameObject::Create("Map Editor");
        auto m = std::make_unique<MapEditorManager>();
        m->inputSystem = input;
        m->templates = &Templates();
        m->dataFolder = dir.path();
        editor = &static_cast<MapEditorManager&>(
            root.AddComponent(std::move(m), ComponentTypeInfoOf<MapEditorManager>()));
        rootRef = root;
        app.RunFrame();
    }
    // Leaves the editor's scene and comes back to it (a new editor over the same folder).
    void RestartEditor() {
        Destroy(rootRef.Get());
        app.RunFrame();
        StartEditor();
    }

    SelectorController& selector() { return *editor->GetController<SelectorController>(); }
    PlacementController& placement() { return *editor->GetController<PlacementController>(); }
    CameraController& camera() { return *editor->GetController<CameraController>(); }
    MapManager& maps() { return editor->mapManager(); }
    ObjectUid Place(const char* name, Vec2 at) {
        placement().ShowIndicator(true, name);
        placement().OnTap(at);
        app.RunFrame();
        return selector().currentSelectedObject();
    }

    hf::testing::TempDir dir{"editor-scene"};
    Application app;
    std::shared_ptr<InputSystem> input = std::make_shared<InputSystem>();
    SubscriptionSet inputSub;
    MapEditorManager* editor = nullptr;
    Ref<GameObject> rootRef;
};

}  // namespace hf::editor
