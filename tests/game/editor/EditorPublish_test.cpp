#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Files.h"

#include "game/backend/ClientFixture.h"
#include "game/backend/RESTHandler.h"
#include "game/editor/MapEditorManager.h"
#include "game/editor/MapManager.h"
#include "game/editor/files/MapFileManager.h"
#include "game/editor/panels/EditorDialogs.h"
#include "game/editor/panels/EditorPanels.h"

#include "EditorSceneFixture.h"
#include "server/backend/BackendServer.h"

namespace hf::editor {
namespace {

namespace fs = std::filesystem;
using backend::test::Drain;

// The editor in front of a real backend on a free loopback port.
class EditorPublishTest : public EditorSceneTest {
protected:
    void SetUp() override {
        EditorSceneTest::SetUp();
        backend::BackendConfig config;
        config.port = 0;
        config.dataDir = serverDir.path();
        config.passwordCost = backend::PasswordCost{1, 8 * 1024};
        config.keepAliveSeconds = 1;
        server = std::make_unique<backend::BackendServer>(config);
        server->Start();
        rest = MakeClient(dir.path() / "game");
        editor->panels().menu().rest = rest.get();
        editor->panels().menu().toast = [this](const std::string& t) { toasts.push_back(t); };
    }

    std::unique_ptr<backend::RESTHandler> MakeClient(const fs::path& folder) {
        auto r = std::make_unique<backend::RESTHandler>(
            backend::ProtectedStore(folder / "protected"), folder);
        r->URL = server->BaseUrl();
        return r;
    }
    void LogIn() {
        rest->Register("author", "password1", "author@example.org", nullptr, nullptr);
        Drain(*rest);
        rest->Login("author", "password1", nullptr, nullptr);
        Drain(*rest);
        ASSERT_TRUE(rest->isLoggedIn());
    }
    // A map the check passes: a survivor spawn, one generator required and placed, an exit.
    void BuildPlayableMap(const std::string& name) {
        Place("Player Spawn Point", {0, 0});
        Place("Generator", {4, 2});
        Place("Exit Door", {-4, -2});
        maps().mapInfo().maxGenerators = 1;
        maps().mapInfo().mapName = name;
    }
    void SaveAs(const std::string& file) {
        MenuDialog& menu = editor->panels().menu();
        menu.OnSaveAs();
        editor->panels().fileList().fileName = file;
        ASSERT_TRUE(editor->panels().fileList().Confirm().isSuccess);
    }
    std::string LastToast() const { return toasts.empty() ? "" : toasts.back(); }

    hf::testing::TempDir serverDir{"editor-backend"};
    std::unique_ptr<backend::BackendServer> server;
    std::unique_ptr<backend::RESTHandler> rest;
    std::vector<std::string> toasts;
};

TEST_F(EditorPublishTest, PublishingIsRefusedUntilTheMapIsReady) {
    struct Step {
        const char* what;
        std::function<void()> before;
        const char* toast;
    };
    const std::vector<Step> steps = {
        {"logged out", [] {}, "Log in to publish maps"},
        {"no survivor spawn", [this] { LogIn(); }, "No player spawners found!"},
        {"not saved",
         [this] {
             Place("Player Spawn Point", {0, 0});
             Place("Generator", {4, 2});
             maps().mapInfo().maxGenerators = 1;
         },
         "The map needs to be saved first as file before uploading!"},
        {"blank name",
         [this] {
             SaveAs("draft");
             maps().mapInfo().mapName = "   ";
         },
         "Please add map name before publishing"},
        {"no exit", [this] { maps().mapInfo().mapName = "Draft"; },
         "The map check found problems: fix them before publishing"},
    };
    EXPECT_FALSE(editor->panels().menu().CanPublish());
    for (const Step& s : steps) {
        s.before();
        editor->panels().menu().OnPublish();
        EXPECT_EQ(LastToast(), s.toast) << s.what;
        EXPECT_FALSE(editor->panels().confirm().IsShown()) << s.what;
        EXPECT_EQ(rest->Pending(), 0u) << s.what;
    }
    EXPECT_TRUE(editor->panels().menu().CanPublish());
    // The check's list names the missing exit on the overlay.
    const auto& problems = editor->panels().Problems();
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.front().message, "No exit");
}

TEST_F(EditorPublishTest, APublishedMapCarriesItsIdAndASecondPlayerDownloadsIt) {
    LogIn();
    BuildPlayableMap("Cellar Run");
    SaveAs("cellar");
    MenuDialog& menu = editor->panels().menu();
    menu.OnPublish();
    ASSERT_TRUE(editor->panels().confirm().IsShown()) << LastToast();
    EXPECT_EQ(editor->panels().confirm().Key(), "ui.mapeditor.confirmpublish");
    editor->panels().AnswerDialog(true);
    Drain(*rest);
    EXPECT_EQ(LastToast(), EditorText("UI.MapEditor.PublishApproval"));
    const std::string id = maps().mapInfo().mapID.value_or("");
    ASSERT_FALSE(id.empty());
    const mapdata::World onDisk = mapdata::World::Read(
        ReadFileOrThrow(editor->mapFileManager().EditorFolder() / "cellar.json"));
    EXPECT_EQ(onDisk.mapInfo.mapID.value_or(""), id) << "the file now carries the published ID";
    EXPECT_FALSE(maps().history.IsDirty());

    // Publishing again updates the same map.
    maps().mapInfo().description = "now with a description";
    menu.OnPublish();
    editor->panels().AnswerDialog(true);
    Drain(*rest);
    EXPECT_EQ(maps().mapInfo().mapID.value_or(""), id);

    // Another data folder lists and downloads it from the same backend.
    hf::testing::TempDir other{"editor-second"};
    auto second = MakeClient(other.path());
    std::vector<mapdata::MapInfo> listed;
    second->GetMapList([&](const std::vector<mapdata::MapInfo>& l) { listed = l; }, nullptr);
    Drain(*second);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].mapID, id);
    EXPECT_EQ(listed[0].mapName, "Cellar Run");
    EXPECT_EQ(listed[0].author, "author");
    bool downloaded = false;
    second->GetMap(
        id, [&] { downloaded = true; }, nullptr);
    Drain(*second);
    ASSERT_TRUE(downloaded);
    EXPECT_TRUE(fs::exists(second->MapsFolder() / (id + ".map")));
}

TEST_F(EditorPublishTest, AFailedUploadSaysSoAndChangesNothing) {
    LogIn();
    BuildPlayableMap("Cellar Run");
    SaveAs("cellar");
    const std::string before =
        ReadFileOrThrow(editor->mapFileManager().EditorFolder() / "cellar.json");
    server.reset();
    editor->panels().menu().OnPublish();
    editor->panels().AnswerDialog(true);
    Drain(*rest);
    EXPECT_EQ(LastToast(), "Upload failed!");
    EXPECT_EQ(maps().mapInfo().mapID.value_or(""), "");
    EXPECT_EQ(ReadFileOrThrow(editor->mapFileManager().EditorFolder() / "cellar.json"), before);
}

}  // namespace
}  // namespace hf::editor
