/*
 * Checks how scenes are loaded, replaced and unloaded, and which scene an object belongs to. The
 * fixture registers three builders; LoadScene runs the builder within the call, so root objects
 * are there on return, while objects of a replaced scene go only when a frame ends. That is why
 * the tests run a frame before looking for objects that should be gone.
 */
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/SceneManager.h"

#include "TestSupport.h"

namespace hf {
namespace {

struct SceneTest : test::AppFixture {
    // Bound after the base fixture has constructed app, and ready before the constructor body uses
    // it.
    SceneManager& sm = app.scenes();
    SceneTest() {
        // The names are string literals, so the pointer copied into a builder stays valid after
        // the loop.
        for (const char* name : {"Menu", "Game", "Overlay"}) {
            sm.RegisterScene(name,
                             [name](Scene&) { GameObject::Create(std::string(name) + "Root"); });
        }
    }
    std::vector<std::string> RootNames(const Scene& s) {
        std::vector<std::string> out;
        for (GameObject* go : s.GetRootGameObjects())
            out.push_back(go->name());
        return out;
    }
};

TEST_F(SceneTest, SingleLoadReplacesEverythingButKeptObjects) {
    Ref<GameObject> loose(GameObject::Create("Loose"));
    GameObject& keeper = GameObject::Create("Engine");
    GameObject& keptChild = GameObject::Create("Child", &keeper.transform());
    DontDestroyOnLoad(keptChild);  // keeps the whole tree, from its root

    Scene& menu = sm.LoadScene("Menu");
    EXPECT_EQ(&sm.GetActiveScene(), &menu);
    EXPECT_EQ(RootNames(menu), (std::vector<std::string>{"MenuRoot"}));
    Ref<GameObject> menuRoot(menu.GetRootGameObjects()[0]);
    app.RunFrame(0.01f);
    EXPECT_FALSE(loose) << "objects of the unloaded scene are destroyed at the end of the frame";

    Scene& game = sm.LoadScene("Game", LoadSceneMode::Single);
    app.RunFrame(0.01f);
    EXPECT_FALSE(menuRoot);
    EXPECT_EQ(sm.GetSceneByName("Menu"), nullptr);
    EXPECT_EQ(&sm.GetActiveScene(), &game);
    EXPECT_EQ(&keeper.scene(), &sm.dontDestroyOnLoadScene());
    EXPECT_EQ(&keptChild.scene(), &sm.dontDestroyOnLoadScene());
    EXPECT_EQ(app.AllObjects().size(), 3u);  // Engine, Child, GameRoot
}

TEST_F(SceneTest, AdditiveLoadKeepsTheActiveSceneAndUnloadDestroysOnlyItsObjects) {
    Scene& game = sm.LoadScene("Game");
    Scene& overlay = sm.LoadScene("Overlay", LoadSceneMode::Additive);
    EXPECT_EQ(&sm.GetActiveScene(), &game);
    EXPECT_EQ(RootNames(overlay), (std::vector<std::string>{"OverlayRoot"}))
        << "builder objects land in their scene";
    // Outside a builder new objects go to the active scene, here Game, even though Overlay was
    // loaded last.
    EXPECT_EQ(&GameObject::Create("Later").scene(), &game);
    EXPECT_EQ(sm.GetLoadedScenes().size(), 2u);

    EXPECT_TRUE(sm.UnloadScene("Overlay"));
    // The first call takes the scene off the loaded ones at once, so the second finds nothing to
    // unload even before a frame has run.
    EXPECT_FALSE(sm.UnloadScene("Overlay"));
    app.RunFrame(0.01f);
    EXPECT_EQ(app.Find("OverlayRoot"), nullptr);
    EXPECT_NE(app.Find("GameRoot"), nullptr);
}

TEST_F(SceneTest, UnloadingTheActiveSceneActivatesAnother) {
    Scene& game = sm.LoadScene("Game");
    Scene& overlay = sm.LoadScene("Overlay", LoadSceneMode::Additive);
    sm.UnloadScene(game);
    EXPECT_EQ(&sm.GetActiveScene(), &overlay);
    sm.UnloadScene(overlay);
    EXPECT_TRUE(sm.GetActiveScene().isLoaded()) << "there is always an active scene";
    EXPECT_EQ(sm.GetActiveScene().name(), "");
}

TEST_F(SceneTest, EventsReportLoadsAndUnloadsInOrder) {
    std::vector<std::string> events;
    auto a = sm.sceneLoaded.Subscribe([&](Scene& s, LoadSceneMode m) {
        events.push_back("loaded " + s.name() + (m == LoadSceneMode::Additive ? " additive" : ""));
        EXPECT_FALSE(s.GetRootGameObjects().empty()) << "the builder has run";
    });
    auto b =
        sm.sceneUnloaded.Subscribe([&](Scene& s) { events.push_back("unloaded " + s.name()); });
    sm.LoadScene("Menu");
    sm.LoadScene("Overlay", LoadSceneMode::Additive);
    sm.LoadScene("Game");
    // The first entry is the starting scene, which Menu replaces. The additive load unloads
    // nothing; loading Game then unloads Menu and Overlay in the order they were loaded, before it
    // is reported itself.
    EXPECT_EQ(events,
              (std::vector<std::string>{"unloaded ", "loaded Menu", "loaded Overlay additive",
                                        "unloaded Menu", "unloaded Overlay", "loaded Game"}));
}

TEST_F(SceneTest, UnknownSceneOrFailingBuilderLeavesTheCurrentScene) {
    Scene& menu = sm.LoadScene("Menu");
    EXPECT_THROW(sm.LoadScene("Nope"), std::invalid_argument);
    EXPECT_EQ(&sm.GetActiveScene(), &menu);

    // Fails after making an object, so the load must undo both the half-built scene and Half; the
    // frame below lets the queued destruction happen.
    sm.RegisterScene("Broken", [](Scene&) {
        GameObject::Create("Half");
        throw std::runtime_error("builder failed");
    });
    EXPECT_THROW(sm.LoadScene("Broken", LoadSceneMode::Additive), std::runtime_error);
    EXPECT_EQ(&sm.GetActiveScene(), &menu);
    EXPECT_EQ(sm.GetSceneByName("Broken"), nullptr);
    app.RunFrame(0.01f);
    EXPECT_EQ(app.Find("Half"), nullptr);
}

TEST_F(SceneTest, ChildReparentedAcrossScenesFollowsItsNewRoot) {
    Scene& game = sm.LoadScene("Game");
    GameObject& holder = GameObject::Create("Holder");
    DontDestroyOnLoad(holder);
    GameObject& item = GameObject::Create("Item");
    EXPECT_EQ(&item.scene(), &game);
    // An object's scene follows from its root, so reparenting moves Item out of Game and saves it
    // from the Menu load. Being a child, it cannot be moved to a scene by itself, and the last
    // call throws.
    item.transform().SetParent(&holder.transform());
    EXPECT_EQ(&item.scene(), &sm.dontDestroyOnLoadScene());
    sm.LoadScene("Menu");
    app.RunFrame(0.01f);
    EXPECT_NE(app.Find("Holder/Item"), nullptr);
    EXPECT_THROW(sm.MoveGameObjectToScene(item, sm.GetActiveScene()), std::invalid_argument);
}

}  // namespace
}  // namespace hf
