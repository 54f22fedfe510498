/*
 * Runs the editor's publishing against a real backend server started in the test process, and the
 * bot-match report that comes before it. The fixture starts the server first, because the client
 * takes its address from it, and then hands the client and a toast collector to the editor's menu.
 * A publish passes through the menu's checks, the report, a confirmation dialog and the upload;
 * the tests call `Drain` to finish pending requests before they look at results. The report's
 * runner and its summing are also tested without editor or server, with a shell script in the
 * game's place.
 */
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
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
    // The order matters: the base class makes `editor` and `dir`, and port 0 lets the system
    // choose a free port, so the address is known once the server has started and `MakeClient` can
    // read it. The menu gets a plain pointer to the client, which the fixture goes on owning.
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
        editor->panels().menu().reportFolder = dir.path() / "publish-report";
    }
    // Publish in the menu, then the report dialog's Publish once its matches are done (or at
    // once when no bots can play: no program is set here unless a test sets one).
    void PublishThroughReport() {
        MenuDialog& menu = editor->panels().menu();
        menu.OnPublish();
        ASSERT_TRUE(menu.ReportShown()) << LastToast();
        // `Poll` is what moves the report on, so it is called until the state leaves Running; 6000
        // turns of 10 ms give up after about a minute. With no program set the loop is skipped.
        for (int i = 0; i < 6000 && menu.report.state() == PublishReport::State::Running; ++i) {
            menu.report.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        menu.PublishMeasured();
    }

    // Needs a started `server`. Clients with different folders share neither the protected store
    // nor the downloaded maps, so they act as separate players.
    std::unique_ptr<backend::RESTHandler> MakeClient(const fs::path& folder) {
        auto r = std::make_unique<backend::RESTHandler>(
            backend::ProtectedStore(folder / "protected"), folder);
        r->URL = server->BaseUrl();
        return r;
    }
    void LogIn() {
        rest->Register("author", "password1", "author@example.org", nullptr, nullptr);
        // The registration has to be finished before the login is sent, or the account might not
        // exist yet. Both calls pass null callbacks, so `isLoggedIn` is what tells the outcome.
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
        // Goes the way a user does, through the file dialog. The name has no extension; "cellar"
        // ends up as cellar.json in the editor's folder.
        menu.OnSaveAs();
        editor->panels().fileList().fileName = file;
        ASSERT_TRUE(editor->panels().fileList().Confirm().isSuccess);
    }
    std::string LastToast() const { return toasts.empty() ? "" : toasts.back(); }

    // Members are destroyed in reverse order, so the client goes before the server, and the server
    // before the folder that holds its data.
    hf::testing::TempDir serverDir{"editor-backend"};
    std::unique_ptr<backend::BackendServer> server;
    std::unique_ptr<backend::RESTHandler> rest;
    std::vector<std::string> toasts;
};

TEST_F(EditorPublishTest, PublishingIsRefusedUntilTheMapIsReady) {
    // The steps build on each other: after the first, each `before` removes the reason for the
    // previous refusal and leaves the next one in place, so the table also fixes the order in
    // which the menu checks. Moving or dropping a row can change the toasts of the rows after it.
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
        EXPECT_FALSE(editor->panels().menu().ReportShown()) << s.what;
        EXPECT_EQ(rest->Pending(), 0u) << s.what;
    }
    // True although the last step was refused for the missing exit: whether publishing is offered
    // does not depend on the map check, which refuses later, in `OnPublish`.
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
    PublishThroughReport();
    ASSERT_TRUE(editor->panels().confirm().IsShown()) << LastToast();
    EXPECT_EQ(editor->panels().confirm().Key(), "ui.mapeditor.confirmpublish");
    editor->panels().AnswerDialog(true);
    Drain(*rest);
    EXPECT_EQ(LastToast(), EditorText("UI.MapEditor.PublishApproval"));
    const std::string id = maps().mapInfo().mapID.value_or("");
    ASSERT_FALSE(id.empty());
    // Read from the file and not from the editor: the new ID has to reach the disk after the
    // upload, and the clean history below shows that it is not left as an unsaved edit.
    const mapdata::World onDisk = mapdata::World::Read(
        ReadFileOrThrow(editor->mapFileManager().EditorFolder() / "cellar.json"));
    EXPECT_EQ(onDisk.mapInfo.mapID.value_or(""), id) << "the file now carries the published ID";
    EXPECT_FALSE(maps().history.IsDirty());

    // Publishing again updates the same map.
    maps().mapInfo().description = "now with a description";
    PublishThroughReport();
    editor->panels().AnswerDialog(true);
    Drain(*rest);
    EXPECT_EQ(maps().mapInfo().mapID.value_or(""), id);

    // Another data folder lists and downloads it from the same backend.
    hf::testing::TempDir other{"editor-second"};
    auto second = MakeClient(other.path());
    std::vector<mapdata::MapInfo> listed;
    // This client has not logged in, so listing and downloading work without an account. If no
    // list came, `listed` would stay empty and the size check below would end the test.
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
    // The server goes away after the login and the save, so the menu's checks still pass and the
    // failure comes from the upload itself.
    server.reset();
    PublishThroughReport();
    editor->panels().AnswerDialog(true);
    Drain(*rest);
    EXPECT_EQ(LastToast(), "Upload failed!");
    EXPECT_EQ(maps().mapInfo().mapID.value_or(""), "");
    EXPECT_EQ(ReadFileOrThrow(editor->mapFileManager().EditorFolder() / "cellar.json"), before);
}

// The sum of single-match reports, as the dialog shows it.
TEST(PublishReportSummary, SumsTheMatchesAsTheFullReportWould) {
    auto match = [](int survivors, int escaped, double time, const std::vector<int>& generators,
                    const std::vector<std::pair<int, std::string>>& objects) {
        nlohmann::json r = {{"matchesPlayed", 1},
                            {"survivors", survivors},
                            {"escaped", escaped},
                            {"medianMatchTime", time},
                            {"generatorsNeverRepaired", nlohmann::json::array()},
                            {"objectsNeverReached", nlohmann::json::array()},
                            {"errors", nlohmann::json::array()}};
        for (int g : generators)
            r["generatorsNeverRepaired"].push_back(
                {{"id", g}, {"name", "Generator " + std::to_string(g)}});
        for (const auto& [id, name] : objects)
            r["objectsNeverReached"].push_back({{"id", id}, {"name", name}});
        return r;
    };
    // Has no survivors, times or lists, so the summing has to cope with missing keys as well as
    // with a match that was not played.
    const nlohmann::json failed = {{"matchesPlayed", 0}, {"errors", {"the map did not load"}}};
    // Case one: 1 + 2 of 3 + 3 survivors escaped, 50 %; the median of 60 and 90 is 75 seconds,
    // 1:15; generator 8 and object 13 drop out, since just one match missed them. Case two: 6 of 9
    // is 67 %, and of 30, 65.4 and 200 the middle is 65.4, shown as 1:05; the failed match adds an
    // error but no survivors and no time. Case three has no survivors to divide by, so a dash is
    // shown in place of a rate.
    struct Case {
        const char* what;
        std::vector<nlohmann::json> reports;
        std::vector<std::string> lines;
        std::size_t errors;
    } cases[] = {
        {"what every match left undone is listed",
         {match(3, 1, 60.0, {7, 8}, {{12, "Wardrobe"}, {13, "Vent"}}),
          match(3, 2, 90.0, {7}, {{12, "Wardrobe"}})},
         {"Escape rate 50 %", "Median match time 1:15", "Generators never repaired: Generator 7",
          "Objects never reached: Wardrobe 12"},
         0},
        {"an odd count takes the middle time; a failed match counts no survivor",
         {match(3, 3, 200.0, {}, {}), failed, match(3, 0, 30.0, {}, {}), match(3, 3, 65.4, {}, {})},
         {"Escape rate 67 %", "Median match time 1:05", "Generators never repaired: none",
          "Objects never reached: none"},
         1},
        {"nothing played is no measure",
         {failed},
         {"Escape rate \xe2\x80\x94", "Median match time 0:00", "Generators never repaired: none",
          "Objects never reached: none"},
         1},
    };
    for (const Case& c : cases) {
        const PublishReportSummary s = PublishReportSummary::FromReports(c.reports);
        EXPECT_EQ(PublishReportLines(s), c.lines) << c.what;
        EXPECT_EQ(s.errors.size(), c.errors) << c.what;
    }
    // The rate is absent and not 0, which keeps "nothing was played" apart from "nobody escaped".
    EXPECT_FALSE(PublishReportSummary::FromReports({failed}).escapeRate);
}

// A stand-in for the game: a script that writes a one-match report after `delay` seconds (its
// pid into pid-<seed>).
fs::path FakeGame(const fs::path& folder, const std::string& delay) {
    fs::path script = folder / "fake-game.sh";
    // The loop shifts by one argument a turn, so options it does not know, and the values
    // themselves, are passed over. The shell writes its process ID before it sleeps, which lets a
    // test find a match that is still running. The temporary stream closes at the end of the
    // statement, so the file is complete and closed before it is run.
    std::ofstream(script) << "#!/bin/sh\n"
                             "while [ $# -gt 0 ]; do case \"$1\" in --report) out=$2;; --seed) "
                             "seed=$2;; esac; shift; done\n"
                             "echo $$ > \"$(dirname \"$out\")/pid-$seed\"\n"
                             "sleep "
                          << delay
                          << "\n"
                             "echo '{\"matchesPlayed\":1,\"survivors\":2,\"escaped\":1,"
                             "\"medianMatchTime\":40}' > \"$out\"\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

TEST(PublishReport, RunsOneMatchAfterAnotherAndCancelStopsTheRunningOne) {
    hf::testing::TempDir dir{"publish-report"};
    const fs::path map = dir.path() / "map.json";
    std::ofstream(map) << "{}";
    PublishReport report;
    report.matches = 3;
    report.seed = 10;
    report.program = FakeGame(dir.path(), "0");
    std::string error;
    ASSERT_TRUE(report.Start(map, dir.path() / "run", &error)) << error;
    std::vector<int> progress;
    for (int i = 0; i < 3000 && report.state() == PublishReport::State::Running; ++i) {
        report.Poll();
        if (progress.empty() || progress.back() != report.done())
            progress.push_back(report.done());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(report.state(), PublishReport::State::Finished);
    EXPECT_EQ(progress, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(report.summary().matches, 3);
    EXPECT_EQ(report.summary().survivors, 6);
    EXPECT_DOUBLE_EQ(report.summary().escapeRate.value_or(-1.0), 0.5);
    for (const char* seed : {"pid-10", "pid-11", "pid-12"})
        EXPECT_TRUE(fs::exists(dir.path() / "run" / seed)) << seed;

    // A match that would take a minute: cancelled, it is gone and no other starts.
    report.program = FakeGame(dir.path(), "60");
    ASSERT_TRUE(report.Start(map, dir.path() / "run", &error)) << error;
    // Same folder and seed as the first run, so `Start` has to have removed the old files:
    // otherwise this would find the finished match's pid, and pid-11 would still be there at the
    // end.
    const fs::path pidFile = dir.path() / "run" / "pid-10";
    for (int i = 0; i < 2000 && !fs::exists(pidFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int pid = 0;
    // The shell creates the file before it writes the number, so an early read can find it empty
    // and leave `pid` at 0; it is then read again.
    for (int i = 0; i < 200 && pid == 0; ++i) {
        std::ifstream(pidFile) >> pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(pid, 0);
    report.Poll();
    EXPECT_EQ(report.state(), PublishReport::State::Running);
    report.Cancel();
    EXPECT_EQ(report.state(), PublishReport::State::Cancelled);
    // Signal 0 sends nothing and just tests whether the process exists. A killed child that has
    // not been waited for still counts, so `Cancel` must collect it too.
    EXPECT_NE(::kill(pid, 0), 0) << "the match's process is gone";
    report.Poll();
    EXPECT_EQ(report.done(), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "run" / "pid-11"));

    // A program that cannot start is said at once.
    report.program = dir.path() / "no-such-game";
    EXPECT_FALSE(report.Start(map, dir.path() / "run", &error));
    EXPECT_NE(error.find("no-such-game"), std::string::npos) << error;
}

#ifdef HF_CLIENT_EXE
// The whole way: the game's bots play the saved map in their own processes, the dialog shows
// the sum, and the published map carries the measured escape rate.
TEST_F(EditorPublishTest, TheBotsPlayTheMapFirstAndThePublishedMapCarriesTheirEscapeRate) {
    LogIn();
    BuildPlayableMap("Measured Run");
    SaveAs("measured");
    MenuDialog& menu = editor->panels().menu();
    menu.report.program = HF_CLIENT_EXE;
    menu.report.dataFolder = dir.path() / "bots-data";
    menu.report.matches = 2;
    PublishThroughReport();
    ASSERT_EQ(menu.report.done(), 2);
    const PublishReportSummary& s = menu.report.summary();
    // The message is evaluated on failure alone, so `front` is not called on an empty list.
    EXPECT_TRUE(s.errors.empty()) << s.errors.front();
    ASSERT_TRUE(s.escapeRate);
    EXPECT_EQ(s.survivors, 2 * PublishReport::BOTS);
    ASSERT_TRUE(editor->panels().confirm().IsShown());
    editor->panels().AnswerDialog(true);
    Drain(*rest);
    EXPECT_EQ(LastToast(), EditorText("UI.MapEditor.PublishApproval"));
    std::vector<mapdata::MapInfo> listed;
    rest->GetMapList([&](const std::vector<mapdata::MapInfo>& l) { listed = l; }, nullptr);
    Drain(*rest);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_TRUE(listed[0].escapeRate);
    EXPECT_NEAR(*listed[0].escapeRate, *s.escapeRate, 1e-6);
}
#endif

}  // namespace
}  // namespace hf::editor
