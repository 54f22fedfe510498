/*
 * Checks that unsaved editor work outlives a crash, a restart and a play test. Time is simulated
 * by running frames, so the autosave's thirty seconds need no real waiting. Unsaved edits go from
 * the document into a recovery copy apart from the user's file, and after `RestartEditor` a dialog
 * offers that copy, which `AnswerDialog` accepts or declines. A play test instead leaves its state
 * in the static `PlayTestController::testingWorld`; the next editor start takes it back and asks
 * nothing. Such statics outlive the editor, so the tests set or check them around a restart.
 */
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Files.h"

#include "game/editor/MapEditorManager.h"
#include "game/editor/MapManager.h"
#include "game/editor/files/MapFileManager.h"
#include "game/editor/files/RecoveryStore.h"
#include "game/editor/panels/EditorDialogs.h"
#include "game/editor/panels/EditorPanels.h"
#include "game/editor/playtest/PlayTestController.h"

#include "EditorFixture.h"
#include "EditorSceneFixture.h"

namespace hf::editor {
namespace {

namespace fs = std::filesystem;

// `userFile` keeps what `SaveHouse` wrote, so that a test can later show that autosave and
// recovery have left the user's own file as it was.
class EditorRecoveryTest : public EditorSceneTest {
protected:
    fs::path MapFile(const std::string& name) {
        return editor->mapFileManager().EditorFolder() / (name + ".json");
    }
    // Runs frames of a quarter second for `seconds`.
    void Run(float seconds) {
        // 0.25 adds up without rounding error, so the number of frames is exact: 31 seconds are
        // 124 frames.
        for (float t = 0; t < seconds; t += 0.25f)
            app.RunFrame(0.25f);
    }
    bool HasCrate() const {
        for (const EditorObject* o : editor->mapManager().document().AllObjects()) {
            if (o->TemplateName() == "Crate")
                return true;
        }
        return false;
    }
    void SaveHouse() {
        ASSERT_TRUE(editor->mapFileManager().Save("house").isSuccess);
        userFile = ReadFileOrThrow(MapFile("house"));
    }
    std::string userFile;
};

TEST_F(EditorRecoveryTest, ACopyIsWrittenEveryThirtySecondsOfUnsavedWorkOnly) {
    SaveHouse();
    RecoveryStore& store = editor->recovery();
    Run(40);
    EXPECT_FALSE(store.Exists()) << "nothing to recover from a saved map";
    Place("Crate", {1, 1});
    // The thirty seconds count from the unsaved work: a timer repeating since the start would pass
    // 60 within this call, as 40 seconds have gone already, and the copy would be there too early.
    Run(29);
    EXPECT_FALSE(store.Exists());
    Run(2);
    ASSERT_TRUE(store.Exists());
    auto copy = store.Read();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->fileName, "house");
    EXPECT_EQ(testing::Bytes(copy->world), testing::Bytes(maps().document().ToWorld()));
    EXPECT_EQ(ReadFileOrThrow(MapFile("house")), userFile) << "the user's file is not touched";
    // Outside the folder the map list and the file dialog scan.
    EXPECT_NE(store.Path().parent_path(), editor->mapFileManager().EditorFolder());
    editor->panels().fileList().ShowFileDialog(FileListDialog::FileMode::Open, nullptr, "");
    EXPECT_EQ(editor->panels().fileList().rows.size(), 1u);
    editor->panels().fileList().HideDialog();
    // Saving makes the copy unneeded.
    editor->panels().SaveCurrent();
    EXPECT_FALSE(store.Exists());
}

TEST_F(EditorRecoveryTest, TheNextStartOffersTheWorkAndDecliningRemovesIt) {
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "declined");
        SaveHouse();
        Place("Crate", {1, 1});
        Run(31);
        ASSERT_TRUE(editor->recovery().Exists());
        // As after a crash: the editor starts again with the copy left behind.
        RestartEditor();
        EXPECT_EQ(editor->panels().confirm().Key(), "ui.mapeditor.recover");
        ASSERT_TRUE(editor->panels().confirm().IsShown());
        EXPECT_FALSE(HasCrate()) << "the user's file is opened first";
        editor->panels().AnswerDialog(accept);
        EXPECT_EQ(HasCrate(), accept);
        EXPECT_EQ(MapManager::mapFileName, "house");
        EXPECT_EQ(maps().history.IsDirty(), accept) << "recovered work is still unsaved";
        // An accepted copy stays on disk while the work is unsaved, so a second crash would not
        // lose it; a declined one is removed.
        EXPECT_EQ(editor->recovery().Exists(), accept);
        EXPECT_EQ(ReadFileOrThrow(MapFile("house")), userFile);
        // Clears the copy and the map, so that the second round starts without the first one's
        // crate.
        editor->mapFileManager().NewMap();
        EXPECT_FALSE(editor->recovery().Exists());
    }
}

TEST_F(EditorRecoveryTest, TheRecoveryQuestionWaitsForTheDisclaimer) {
    Place("Crate", {1, 1});
    Run(31);
    ASSERT_TRUE(editor->recovery().Exists());
    // The first visit of a new run of the program.
    MapEditorManager::shownDisclaimer = false;
    RestartEditor();
    // Both dialogs are due and the disclaimer comes first; the first answer goes to it and brings
    // up the recovery question. `shownDisclaimer` is reset by hand because, being static, it does
    // not go away with the old editor.
    EXPECT_FALSE(editor->panels().confirm().IsShown());
    EXPECT_EQ(editor->panels().DialogText(), editor->disclaimerText);
    editor->panels().AnswerDialog(true);
    ASSERT_TRUE(editor->panels().confirm().IsShown());
    EXPECT_EQ(editor->panels().confirm().Key(), "ui.mapeditor.recover");
    editor->panels().AnswerDialog(true);
    EXPECT_TRUE(HasCrate());
}

TEST_F(EditorRecoveryTest, TheWorkSurvivesAKilledProcess) {
    SaveHouse();
    // The child tells through this pipe that its autosave has run, so the parent kills it after
    // the copy was written and not at some guessed time.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child edits, lets the autosave run and then hangs until it is killed.
        ::close(ready[0]);
        // After the fork the child has its own memory, so this edit can reach the parent through
        // the files on disk and not through the document. The child must not return from the test
        // body, or the fixture's cleanup would run in both processes.
        Place("Crate", {1, 1});
        Run(31);
        const char done = editor->recovery().Exists() ? 'y' : 'n';
        (void)!::write(ready[1], &done, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char done = 0;
    // The parent has closed its write end, so if the child dies early the read returns 0 and does
    // not block for good.
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // SIGKILL cannot be caught, so no destructor or exit handler in the child has tidied up or
    // saved anything.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(done, 'y');

    EXPECT_FALSE(HasCrate()) << "the edit was made in the child only";
    RestartEditor();
    ASSERT_EQ(editor->panels().confirm().Key(), "ui.mapeditor.recover");
    editor->panels().AnswerDialog(true);
    EXPECT_TRUE(HasCrate());
    EXPECT_EQ(ReadFileOrThrow(MapFile("house")), userFile);
}

class PlayTestTest : public EditorRecoveryTest {
protected:
    void SetUp() override {
        EditorRecoveryTest::SetUp();
        Arm();
    }
    // The game is not started here: the map it would be given is kept.
    void Arm() {
        // The map arrives by reference, so a copy is kept for the test to look at. Returning true
        // reports the game as started. `Arm` has to be called again after `RestartEditor` before
        // another play test, since the hook was set on the editor before it.
        editor->playTest().startGame = [this](const mapdata::World& w) {
            played = w;
            ++started;
            return true;
        };
    }
    mapdata::World played;
    int started = 0;
};

TEST_F(PlayTestTest, TheEditorComesBackToTheSameMap) {
    WriteFileAtomic(MapFile("every"), testing::Bytes(testing::EveryKindMap()));
    ASSERT_TRUE(editor->mapFileManager().Open(MapFile("every")).isSuccess);
    Place("Crate", {2, 3});
    maps().SelectFloor(1);
    const std::string before = testing::Bytes(maps().document().ToWorld());
    int maxId = 0;
    for (const EditorObject* o : maps().document().AllObjects())
        maxId = std::max(maxId, o->Base().id);

    ASSERT_TRUE(editor->playTest().Run().isSuccess);
    EXPECT_EQ(started, 1);
    ASSERT_TRUE(PlayTestController::testingWorld);
    // The test has not let thirty seconds pass, so it is the start of the play test that wrote
    // this copy. It is there before the restart, yet the returning test takes precedence and no
    // question is asked.
    EXPECT_TRUE(editor->recovery().Exists()) << "a crash in the game loses nothing";
    // The room carries the map as text: it reads back as it was sent.
    EXPECT_EQ(played.worldData.size(), 2u);
    EXPECT_EQ(testing::Bytes(mapdata::World::Read(testing::Bytes(played))), testing::Bytes(played));

    RestartEditor();
    EXPECT_FALSE(PlayTestController::testingWorld);
    EXPECT_FALSE(editor->panels().confirm().IsShown()) << "no recovery question after a test";
    EXPECT_EQ(testing::Bytes(maps().document().ToWorld()), before);
    EXPECT_EQ(MapManager::mapFileName, "every");
    EXPECT_EQ(maps().SelectedFloorPosition(), 1);
    EXPECT_TRUE(maps().history.IsDirty()) << "the crate is still not saved";
    Arm();
    maps().SelectFloor(0);
    Place("Barrel", {1, 1});
    const EditorObject* barrel = maps().document().Find(selector().currentSelectedObject());
    ASSERT_TRUE(barrel);
    // Objects refer to each other by ID, so a new one must be numbered above those that came back
    // with the map, or it could take over another's links.
    EXPECT_GT(barrel->Base().id, maxId);
}

TEST_F(PlayTestTest, AnUnsavedMapComesBackUnsavedAndASavedOneClean) {
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "saved" : "unsaved");
        editor->mapFileManager().NewMap();
        Place("Player Spawn Point", {0, 0});
        if (saved)
            SaveHouse();
        ASSERT_TRUE(editor->playTest().Run().isSuccess);
        RestartEditor();
        Arm();
        EXPECT_EQ(MapManager::mapFileName, saved ? "house" : "");
        EXPECT_EQ(maps().history.IsDirty(), !saved);
        EXPECT_EQ(maps().document().playerSpawns.size(), 1u);
    }
}

TEST_F(PlayTestTest, AMapThatCannotBePlayedDoesNotStart) {
    struct Case {
        const char* what;
        std::function<void()> setUp;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"only an enemy spawn point",
         [this] {
             Place("Enemy Spawn Point", {0, 0});
         },
         "No player spawners found!"},
        {"no game to start",
         [this] {
             Place("Player Spawn Point", {0, 0});
             editor->playTest().startGame = [](const mapdata::World&) { return false; };
         },
         "The play test cannot start here."},
        {"no game at all",
         [this] {
             Place("Player Spawn Point", {0, 0});
             editor->playTest().startGame = nullptr;
         },
         "The play test cannot start here."},
    };
    for (const Case& c : cases) {
        editor->mapFileManager().NewMap();
        // `Arm` runs before the case's own set-up, which may replace the hook; the other way round
        // it would put a working one back.
        Arm();
        c.setUp();
        const CommandStatus status = editor->playTest().Run();
        EXPECT_FALSE(status.isSuccess) << c.what;
        EXPECT_EQ(status.errorMessage, c.message) << c.what;
        EXPECT_EQ(editor->panels().toast().Text(), c.message) << c.what;
        EXPECT_FALSE(PlayTestController::testingWorld) << c.what;
    }
    EXPECT_EQ(started, 0);
}

TEST_F(PlayTestTest, LeavingForTheMenuDropsAPendingTest) {
    Place("Player Spawn Point", {0, 0});
    ASSERT_TRUE(editor->playTest().Run().isSuccess);
    editor->exitToMenu = [] {};
    editor->ExitToMainMenu();
    editor->panels().AnswerDialog(true);
    // Were the pending test kept, the next editor start would bring back its map in place of a new
    // one.
    EXPECT_FALSE(PlayTestController::testingWorld);
    RestartEditor();
    EXPECT_EQ(maps().document().playerSpawns.size(), 0u) << "a new map";
}

}  // namespace
}  // namespace hf::editor
