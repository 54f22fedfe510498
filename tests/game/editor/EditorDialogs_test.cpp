/*
 * Drives the editor's dialogs as a user would, with menu commands, typed text and answers, then
 * checks the map files and the edited document. A save runs from the menu to the file dialog,
 * whose Confirm checks the name and passes a path to a callback. That callback may raise a
 * question instead of writing at once, so tests have to answer it before they look at the file.
 * The confirm dialog, toast and text box are also tested alone, without an editor scene.
 */
#include "game/editor/panels/EditorDialogs.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Files.h"
#include "engine/core/Strings.h"

#include "game/editor/MapEditorManager.h"
#include "game/editor/MapManager.h"
#include "game/editor/files/MapFileManager.h"
#include "game/editor/panels/EditorPanels.h"
#include "game/ui/DialogBase.h"

#include "EditorSceneFixture.h"

namespace hf::editor {
namespace {

namespace fs = std::filesystem;

class EditorDialogTest : public EditorSceneTest {
protected:
    EditorPanels& panels() { return editor->panels(); }
    MenuDialog& menu() { return panels().menu(); }
    FileListDialog& files() { return panels().fileList(); }
    // The name comes without its extension, as it is typed in the file dialog, which adds ".json"
    // itself.
    fs::path MapFile(const std::string& name) {
        return editor->mapFileManager().EditorFolder() / (name + ".json");
    }
    // Saves the edited map as `name` through the menu, replacing a file of that name.
    void SaveAs(const std::string& name) {
        menu().OnSaveAs();
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_TRUE(files().IsShown());
        files().fileName = name;
        ASSERT_TRUE(files().Confirm().isSuccess);
        // The question comes up only when the file already exists. Checking the key keeps the
        // helper from agreeing to some other question by accident.
        if (panels().confirm().IsShown() && panels().confirm().Key() == "ui.mapeditor.overwrite")
            panels().AnswerDialog(true);
        // The dialog text also carries the text of an open question, so this fails on an error
        // message and on a question left unanswered.
        ASSERT_TRUE(panels().DialogText().empty()) << panels().DialogText();
    }
};

TEST(ConfirmDialog, AsksByKeyAndRunsTheAnswerAfterHiding) {
    ui::ConfirmDialog dialog;
    // Knows a single key. The empty result for other keys lets the test see what the dialog does
    // when a text is missing.
    dialog.lookup = [](const std::string& key) -> std::optional<std::string> {
        if (key == "known")
            return std::string("Known text");
        return std::nullopt;
    };
    std::vector<std::string> ran;
    // The OK callback records whether the dialog is still visible at the moment it runs; the
    // expected "ok" means it was hidden first.
    dialog.Show(
        "known", [&] { ran.push_back(dialog.IsShown() ? "ok shown" : "ok"); },
        [&] { ran.push_back("cancel"); });
    EXPECT_TRUE(dialog.IsShown());
    EXPECT_EQ(dialog.Text(), "Known text");
    dialog.Answer(true);
    EXPECT_FALSE(dialog.IsShown());
    // An unknown key keeps the previous text; the callbacks are the new question's only.
    dialog.Show("unknown", nullptr, [&] { ran.push_back("cancel 2"); });
    EXPECT_EQ(dialog.Text(), "Known text");
    EXPECT_EQ(dialog.Key(), "unknown");
    dialog.Answer(false);
    // The dialog is already hidden, so this second answer must not run the callback again: "cancel
    // 2" is expected once.
    dialog.Answer(false);
    EXPECT_EQ(ran, (std::vector<std::string>{"ok", "cancel 2"}));
}

TEST(ConfirmDialog, AnAnswerMayAskTheNextQuestion) {
    ui::ConfirmDialog dialog;
    bool second = false;
    // The callback reuses the dialog that is calling it. This works only if hiding and clearing
    // the old question happen before the callback runs; done afterwards, they would wipe out the
    // second question.
    dialog.Show("first", [&] { dialog.Show("second", [&] { second = true; }); });
    dialog.Answer(true);
    ASSERT_TRUE(dialog.IsShown());
    EXPECT_EQ(dialog.Key(), "second");
    dialog.Answer(true);
    EXPECT_TRUE(second);
}

TEST(Toast, ANewMessageRestartsItsFiveSeconds) {
    ui::Toast toast;
    EXPECT_FALSE(toast.IsShown());
    toast.Show("first");
    toast.Update(4.0f);
    toast.Show("second");
    // Eight seconds have passed in all, but only four since the second message. Without the
    // restart the toast would be gone by now.
    toast.Update(4.0f);
    EXPECT_TRUE(toast.IsShown());
    EXPECT_EQ(toast.Text(), "second");
    // 4 + 1 reaches five seconds exactly, and that is enough to hide it.
    toast.Update(1.0f);
    EXPECT_FALSE(toast.IsShown());
    EXPECT_EQ(toast.time, 0.0f);
}

TEST(TextBox, ParsesWholeAndDecimalNumbersAndHighlightsTheRest) {
    struct Case {
        const char* text;
        bool intOk;
        int intValue;
        bool floatOk;
        float floatValue;
    };
    // Blanks around a number are accepted, but trailing letters spoil the whole text. The last row
    // is too large for an int yet fits a float. A failed parse has to return zero along with
    // false.
    const std::vector<Case> cases = {
        {"12", true, 12, true, 12.0f},
        {" -3 ", true, -3, true, -3.0f},
        {"2.5", false, 0, true, 2.5f},
        {"", false, 0, false, 0.0f},
        {"abc", false, 0, false, 0.0f},
        {"4x", false, 0, false, 0.0f},
        {"99999999999", false, 0, true, 99999999999.0f},
    };
    for (const Case& c : cases) {
        ui::TextBox box;
        box.text = c.text;
        const auto [iok, iv] = box.GetResultInt();
        EXPECT_EQ(iok, c.intOk) << c.text;
        EXPECT_EQ(iv, c.intValue) << c.text;
        // The highlight is a side effect of the failed integer parse, so it is checked before
        // anything else touches the box.
        EXPECT_EQ(box.onHighlight(), !c.intOk) << c.text;
        // One update of the full duration is enough to end the highlight.
        box.Update(ui::TextBox::HIGHLIGHT_SECONDS);
        EXPECT_FALSE(box.onHighlight()) << c.text;
        const auto [fok, fv] = box.GetResultFloat();
        EXPECT_EQ(fok, c.floatOk) << c.text;
        EXPECT_FLOAT_EQ(fv, c.floatValue) << c.text;
    }
}

TEST_F(EditorDialogTest, UnsavedWorkIsAskedAboutOnlyWhenThereIsSome) {
    enum class Command { New, Open, Exit };
    struct Case {
        Command command;
        bool unsaved;
        bool answer;
        // The command went ahead.
        bool done;
    };
    // With nothing unsaved no question is asked, so in those rows the answer only shows up in the
    // failure text.
    const std::vector<Case> cases = {
        {Command::New, false, true, true},   {Command::New, true, false, false},
        {Command::New, true, true, true},    {Command::Open, false, true, true},
        {Command::Open, true, false, false}, {Command::Open, true, true, true},
        {Command::Exit, false, true, true},  {Command::Exit, true, false, false},
        {Command::Exit, true, true, true},
    };
    const char* names[] = {"New", "Open", "Exit"};
    for (const Case& c : cases) {
        const std::string name = std::string(names[static_cast<int>(c.command)]) +
                                 (c.unsaved ? " unsaved" : " saved") +
                                 (c.answer ? " ok" : " cancel");
        // Every round starts from a saved map with one crate. From the second round on the file
        // exists, and SaveAs replaces it.
        editor->mapFileManager().NewMap();
        Place("Crate", {1, 1});
        SaveAs("guarded");
        if (c.unsaved)
            Place("Barrel", {2, 2});
        bool left = false;
        // Records the exit instead of leaving the editor. It is set anew each round because it
        // refers to that round's flag.
        editor->exitToMenu = [&] { left = true; };
        // Counted after the optional barrel, so it is the number of objects that New has to bring
        // down.
        const std::size_t objects = maps().document().AllObjects().size();
        switch (c.command) {
            case Command::New:
                menu().OnNew();
                break;
            case Command::Open:
                menu().OnOpen();
                break;
            case Command::Exit:
                menu().OnExit();
                break;
        }
        // The question must appear exactly when there is unsaved work, whatever the command.
        EXPECT_EQ(panels().confirm().IsShown(), c.unsaved) << name;
        if (c.unsaved) {
            EXPECT_EQ(panels().confirm().Key(), "ui.mapeditor.unsavedexit") << name;
            EXPECT_NE(panels().DialogText().find("unsaved changes"), std::string::npos) << name;
            panels().AnswerDialog(c.answer);
        }
        // Each command leaves a different trace: New empties the map, Open shows the file dialog
        // and Exit calls the hook.
        bool done = false;
        switch (c.command) {
            case Command::New:
                done = maps().document().AllObjects().size() < objects;
                break;
            case Command::Open:
                done = files().IsShown();
                break;
            case Command::Exit:
                done = left;
                break;
        }
        EXPECT_EQ(done, c.done) << name;
        // A successful Open leaves the file dialog up, and it has to be closed before the next
        // round.
        if (files().IsShown())
            files().HideDialog();
        EXPECT_FALSE(panels().IsDialogOpen()) << name;
    }
}

TEST_F(EditorDialogTest, TheFileDialogChecksTheNameAndOpensOnlyExistingFiles) {
    // The only map the Open rows can find; "attic" is never saved.
    SaveAs("cellar");
    struct Case {
        FileListDialog::FileMode mode;
        const char* name;
        const char* message;  // "" when it succeeds
    };
    using M = FileListDialog::FileMode;
    // The name is trimmed before it is judged, so four blanks count as blank and "  cellar " opens
    // cellar. Blanks inside a name are allowed. Only Open needs the file to exist.
    const std::vector<Case> cases = {
        {M::Save, "", "File name is blank"},
        {M::Save, "    ", "File name is blank"},
        {M::Open, "  ", "File name is blank"},
        {M::Save, "a/b", "File name is not valid"},
        {M::Save, "a\\b", "File name is not valid"},
        {M::Save, "what?", "File name is not valid"},
        {M::Save, "..", "File name is not valid"},
        {M::Save, "tab\there", "File name is not valid"},
        {M::Open, "attic", "File does not exist"},
        {M::Open, "cellar", ""},
        {M::Open, "  cellar ", ""},
        {M::Save, "new one", ""},
    };
    for (const Case& c : cases) {
        fs::path chosen;
        // The callback just keeps the path, which shows both that it was called and what it was
        // given.
        files().ShowFileDialog(
            c.mode, [&](const fs::path& p) { chosen = p; }, c.name);
        // The field shows the name as it was passed in, outer blanks included; Confirm deals with
        // them.
        EXPECT_EQ(files().fileName, c.name);
        const CommandStatus status = files().Confirm();
        EXPECT_EQ(status.errorMessage, c.message) << "'" << c.name << "'";
        EXPECT_EQ(status.isSuccess, std::string(c.message).empty()) << c.name;
        // A failure keeps the dialog open and calls nothing.
        EXPECT_EQ(files().IsShown(), !status.isSuccess) << c.name;
        if (status.isSuccess)
            EXPECT_EQ(chosen.filename().string(), std::string(Trim(c.name)) + ".json");
        else
            EXPECT_TRUE(chosen.empty()) << c.name;
        // Failed rows leave the dialog open, so it is closed here for every row.
        files().HideDialog();
    }
}

TEST_F(EditorDialogTest, TheFileListShowsTheEditorMapsWhileShown) {
    // Saved in reverse order, so that the rows below prove the list is sorted by name.
    SaveAs("b-map");
    SaveAs("a-map");
    // Lies in the same folder but is not a .json file, so it must not become a row.
    WriteFileAtomic(editor->mapFileManager().EditorFolder() / "notes.txt", "not a map");
    // No callback is needed, since this test never confirms the dialog.
    files().ShowFileDialog(FileListDialog::FileMode::Open, nullptr, "a-map");
    ASSERT_EQ(files().rows.size(), 2u);
    EXPECT_EQ(files().rows[0].displayText, "a-map");
    EXPECT_EQ(files().rows[1].displayText, "b-map");
    // A row carries both the bare name for display and the full path of its file.
    EXPECT_EQ(files().rows[1].myFileName, MapFile("b-map").string());
    files().SelectFile(files().rows[1].displayText, files().rows[1].myFileName);
    EXPECT_EQ(files().fileName, "b-map");
    files().HideDialog();
    EXPECT_TRUE(files().rows.empty());
}

TEST_F(EditorDialogTest, SavingOverAnExistingFileAsksFirst) {
    Place("Crate", {1, 1});
    SaveAs("manor");
    // Kept to tell whether the file was written; the new map below has two barrels in place of the
    // crate, so a save must change the text.
    const std::string before = ReadFileOrThrow(MapFile("manor"));
    editor->mapFileManager().NewMap();
    Place("Barrel", {2, 2});
    Place("Barrel", {3, 2});

    menu().OnSaveAs();
    files().fileName = "manor";
    // Confirm reports success because the name was acceptable. Nothing is written yet: the
    // overwrite question is still open.
    EXPECT_TRUE(files().Confirm().isSuccess);
    ASSERT_TRUE(panels().confirm().IsShown());
    EXPECT_EQ(panels().confirm().Key(), "ui.mapeditor.overwrite");
    // Cancel: the file is untouched and the file dialog stays.
    panels().AnswerDialog(false);
    EXPECT_EQ(ReadFileOrThrow(MapFile("manor")), before);
    EXPECT_TRUE(files().IsShown());
    // A cancelled save must not mark the edits as saved, or the unsaved work question would be
    // skipped later.
    EXPECT_TRUE(maps().history.IsDirty());
    // OK: written, dialog hidden.
    files().Confirm();
    // The dialog stayed open with its name, so confirming again raised the same question, and this
    // time it is accepted.
    panels().AnswerDialog(true);
    EXPECT_FALSE(files().IsShown());
    EXPECT_NE(ReadFileOrThrow(MapFile("manor")), before);
    EXPECT_EQ(MapManager::mapFileName, "manor");
    EXPECT_FALSE(maps().history.IsDirty());
}

TEST_F(EditorDialogTest, SaveWritesAnOpenedMapAgainAndAsksANewMapForAName) {
    // A new map has no file name to write to, so Save opens the file dialog in save mode.
    menu().OnSave();
    EXPECT_TRUE(files().IsShown());
    EXPECT_EQ(files().fileMode, FileListDialog::FileMode::Save);
    files().fileName = "first";
    files().Confirm();
    EXPECT_TRUE(fs::exists(MapFile("first")));
    Place("Crate", {1, 1});
    // The map now has a name, so Save writes straight to its file and does not ask about
    // overwriting it.
    menu().OnSave();
    EXPECT_FALSE(files().IsShown());
    EXPECT_FALSE(panels().IsDialogOpen());
    EXPECT_FALSE(maps().history.IsDirty());
    EXPECT_NE(ReadFileOrThrow(MapFile("first")).find("\"Crate\""), std::string::npos);
}

TEST_F(EditorDialogTest, ACopyOfAPublishedMapKeepsItsIdOnlyWhenTheUserSaysSo) {
    struct Case {
        const char* copyName;
        bool asked;
        bool answer;
        const char* id;
    };
    // The answer decides the id in the copy: OK keeps "abc123" and cancel leaves it empty. The
    // first row is never asked, so its answer has no effect.
    const std::vector<Case> cases = {
        {"published", false, true, "abc123"},  // saving under its own name
        {"copy-kept", true, true, "abc123"},
        {"copy-fresh", true, false, ""},
    };
    for (const Case& c : cases) {
        // Each row writes the published file afresh with its id, so an answer in one row cannot
        // affect the next.
        editor->mapFileManager().NewMap();
        maps().mapInfo().mapID = "abc123";
        maps().mapInfo().mapName = "Published";
        SaveAs("published");
        // Passes the chosen path straight to the menu's SaveTo, which is where the questions about
        // overwriting and the id come from.
        files().ShowFileDialog(
            FileListDialog::FileMode::Save, [&](const fs::path& p) { menu().SaveTo(p); },
            "published");
        files().fileName = c.copyName;
        files().Confirm();
        // Only this row saves to a file that already exists.
        if (std::string(c.copyName) == "published")
            panels().AnswerDialog(true);  // the overwrite question
        EXPECT_EQ(panels().confirm().IsShown(), c.asked) << c.copyName;
        if (c.asked) {
            EXPECT_EQ(panels().confirm().Key(), "ui.mapeditor.keeppublishedid");
            panels().AnswerDialog(c.answer);
        }
        // Reads the id back from the written file, as the document in memory could differ from
        // what was saved.
        const mapdata::World saved = mapdata::World::Read(ReadFileOrThrow(MapFile(c.copyName)));
        EXPECT_EQ(saved.mapInfo.mapID.value_or(""), c.id) << c.copyName;
        EXPECT_EQ(MapManager::mapFileName, c.copyName);
    }
}

TEST_F(EditorDialogTest, TheMapInfoTakesOnlyAcceptableValues) {
    // Two generators on the map set the upper limit for the rows below: a maximum of 2 is accepted
    // and 3 is refused.
    Place("Generator", {1, 1});
    Place("Generator", {3, 1});
    maps().mapInfo().mapName = "Old name";
    maps().mapInfo().maxGenerators = 1;
    maps().mapInfo().description = "old";
    maps().mapInfo().version = "0.1";
    MapInfoDialog& info = panels().mapInfo();
    info.ShowDialog();
    // Opening the dialog fills its fields from the map info.
    EXPECT_EQ(info.mapNameText, "Old name");
    EXPECT_EQ(info.maxGeneratorsCount.text, "1");
    struct Case {
        std::function<void()> type;
        const char* name;
        int generators;
        const char* description;
        const char* version;
    };
    // The rows build on each other and list the whole state after each step, so a refused edit
    // shows as no change. A name is trimmed first and then needs four characters: "   abc   " is
    // nine characters long but only three count, while "abcd" passes.
    const std::vector<Case> cases = {
        {[&] { info.OnNameChanged("abc"); }, "Old name", 1, "old", "0.1"},
        {[&] { info.OnNameChanged("   abc   "); }, "Old name", 1, "old", "0.1"},
        {[&] { info.OnNameChanged("      "); }, "Old name", 1, "old", "0.1"},
        {[&] { info.OnNameChanged(""); }, "Old name", 1, "old", "0.1"},
        {[&] { info.OnNameChanged("abcd"); }, "abcd", 1, "old", "0.1"},
        {[&] { info.OnNameChanged("  Manor  "); }, "Manor", 1, "old", "0.1"},
        {[&] { info.OnGeneratorsChanged("0"); }, "Manor", 1, "old", "0.1"},
        {[&] { info.OnGeneratorsChanged("-2"); }, "Manor", 1, "old", "0.1"},
        {[&] { info.OnGeneratorsChanged("3"); }, "Manor", 1, "old", "0.1"},
        {[&] { info.OnGeneratorsChanged("two"); }, "Manor", 1, "old", "0.1"},
        {[&] { info.OnGeneratorsChanged(""); }, "Manor", 1, "old", "0.1"},
        {[&] { info.OnGeneratorsChanged("2"); }, "Manor", 2, "old", "0.1"},
        {[&] { info.OnDescriptionChanged("   "); }, "Manor", 2, "old", "0.1"},
        {[&] { info.OnDescriptionChanged("A house"); }, "Manor", 2, "A house", "0.1"},
        {[&] { info.OnVersionChanged(""); }, "Manor", 2, "A house", "0.1"},
        {[&] { info.OnVersionChanged(" 1.2 "); }, "Manor", 2, "A house", "1.2"},
    };
    int step = 0;
    for (const Case& c : cases) {
        c.type();
        const mapdata::MapInfo& now = maps().mapInfo();
        EXPECT_EQ(now.mapName.value_or(""), c.name) << "step " << step;
        EXPECT_EQ(now.maxGenerators, c.generators) << "step " << step;
        EXPECT_EQ(now.description.value_or(""), c.description) << "step " << step;
        EXPECT_EQ(now.version.value_or(""), c.version) << "step " << step;
        ++step;
    }
    // An edit of the info is one undoable step.
    maps().Undo();
    // Takes back only the last row, from "1.2" to "0.1".
    EXPECT_EQ(maps().mapInfo().version.value_or(""), "0.1");
}

}  // namespace
}  // namespace hf::editor
