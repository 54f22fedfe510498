/*
 * Draws the editor's menu with its file chooser, map info inputs and publishing steps, and turns
 * clicks into calls on the editor's managers. The file chooser knows nothing of saving or opening:
 * the menu hands it a callback, which gets the chosen path once the name has passed the checks.
 * Publishing runs in stages, from the checks in OnPublish through the bot report and a
 * confirmation to the upload, whose reply stores the map's ID and saves the file again. Questions
 * and server replies come back through callbacks, so the steps after them run later than the
 * click.
 */
#include "game/editor/panels/EditorDialogs.h"

#include <algorithm>
#include <map>
#include <system_error>

#include <imgui.h>

#include "engine/core/DataFolder.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/ui/Widgets.h"

#include "game/backend/RESTHandler.h"
#include "game/editor/MapEditorManager.h"
#include "game/editor/MapManager.h"
#include "game/editor/files/MapFileManager.h"
#include "game/editor/files/RecoveryStore.h"
#include "game/mapdata/PlayCheck.h"
#include "game/ui/MenuText.h"

namespace hf::editor {

namespace {

const std::map<std::string, std::string>& EnglishTexts() {
    // Keys here must be lower case, because EditorText lowers the key before it looks here. A key
    // with capitals in this table would not be found.
    static const std::map<std::string, std::string> texts = {
        {"ui.mapeditor.unsavedexit", "The map has unsaved changes that will be lost. Go on?"},
        {"ui.mapeditor.overwrite", "A map file of this name exists. Replace it?"},
        {"ui.mapeditor.confirmpublish",
         "Publish this map? Everyone will be able to download and play it."},
        {"ui.mapeditor.resetidconfirm",
         "Give every object a new ID, 1, 2, 3, ...? Links follow their targets."},
        {"ui.mapeditor.keeppublishedid",
         "This map is published. Should the copy replace the published map when you publish "
         "it? Cancel gives the copy its own place on the server."},
        {"ui.mapeditor.recover",
         "The editor was not closed properly last time. Restore the unsaved map it was "
         "working on? Cancel discards it."},
        {"ui.mapeditor.publishapproval", "The map is published."},
        {"ui.mapeditor.opentext", "Open"},
        {"ui.mapeditor.savetext", "Save"},
        {"ui.mapeditor.untitled", "Untitled"},
    };
    return texts;
}

// Characters no file name may hold on any platform the game runs on.
bool InvalidFileCharacter(unsigned char c) {
    static const std::string invalid = "<>:\"/\\|?*";
    // The parameter is unsigned so that bytes of 0x80 and above, as in UTF-8 letters, do not count
    // as control characters. As a signed char they would be negative and fall below 0x20.
    return c < 0x20 || invalid.find(static_cast<char>(c)) != std::string::npos;
}

}  // namespace

std::string EditorText(const std::string& key) {
    // A result equal to the key counts as "no translation", and the English table is tried next.
    // Text found in neither comes back unchanged, with its capitals kept.
    std::string localised = ui::Tr(key);
    if (localised != key)
        return localised;
    const auto& texts = EnglishTexts();
    auto it = texts.find(ToLower(key));
    return it == texts.end() ? key : it->second;
}

// ---- FileListDialog ----

FileListDialog::FileListDialog(std::filesystem::path folder, ui::ConfirmDialog& confirm)
    : folder_(std::move(folder)), confirm_(confirm) {}

// The mode, callback and name are set before ShowDialog because OnShowDialog copies currentFile
// into fileName.
void FileListDialog::ShowFileDialog(FileMode fm,
                                    std::function<void(const std::filesystem::path&)> onOk,
                                    std::string defName) {
    fileMode = fm;
    onConfirm = std::move(onOk);
    currentFile = std::move(defName);
    ShowDialog();
}

void FileListDialog::OnShowDialog() {
    GetFileList();
    fileName = currentFile;
    // The rows have just been listed anew, so an index from the last showing could point at
    // another file.
    selected_ = -1;
}

void FileListDialog::OnHideDialog() {
    rows.clear();
}

CommandStatus FileListDialog::GetFileList() {
    rows.clear();
    Log::Info("CHECKING MAPS ON: '" + folder_.string() + "'");
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives a Failure and empty rows instead
    // of an exception. OnShowDialog does not use the result; the dialog then draws its "No maps
    // in" line.
    std::filesystem::directory_iterator it(folder_, ec);
    if (ec)
        return CommandStatus::Failure("The maps folder cannot be read: " + ec.message());
    for (const auto& entry : it) {
        if (entry.path().extension() == MapFileManager::EXTENSION)
            rows.push_back({entry.path().string(), entry.path().stem().string()});
    }
    std::sort(rows.begin(), rows.end(), [](const FileListItem& a, const FileListItem& b) {
        return a.displayText < b.displayText;
    });
    return CommandStatus::Success();
}

void FileListDialog::SelectFile(const std::string& dn, const std::string& /*fn*/) {
    fileName = dn;
}

// Trims first and judges the trimmed name, so " cave " passes as "cave". `cleaned` is filled
// before the checks and so holds the trimmed name even when a problem is returned. The blank test
// has to come before the others, since back() needs at least one character.
std::string FileListDialog::CheckFileName(const std::string& name, std::string* cleaned) {
    const std::string trimmed(Trim(name));
    if (cleaned)
        *cleaned = trimmed;
    if (trimmed.empty())
        return "File name is blank";
    if (std::any_of(trimmed.begin(), trimmed.end(),
                    [](char c) { return InvalidFileCharacter(static_cast<unsigned char>(c)); }) ||
        trimmed == "." || trimmed == ".." || trimmed.back() == '.')
        return "File name is not valid";
    return "";
}

CommandStatus FileListDialog::Confirm() {
    std::string name;
    if (std::string problem = CheckFileName(fileName, &name); !problem.empty())
        return CommandStatus::Failure(problem);
    // The extension is appended to the text rather than replaced on the path, so a name with a dot
    // stays whole: "cave.v2" becomes "cave.v2.json", where replacing would give "cave.json".
    const std::filesystem::path path = folder_ / (name + MapFileManager::EXTENSION);
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    // The path is captured by value because the overwrite question can run this after Confirm has
    // returned. The callback is copied because it may call ShowFileDialog, which assigns onConfirm
    // while the old function would still be running.
    auto finish = [this, path] {
        // The dialog is hidden first: what onConfirm does may show it again.
        auto callback = onConfirm;
        HideDialog();
        if (callback)
            callback(path);
    };
    if (fileMode == FileMode::Save) {
        if (exists)
            confirm_.Show("ui.mapeditor.overwrite", finish);
        else
            finish();
        // Success means that the name was accepted. When the overwrite question is showing,
        // nothing has been saved yet and the dialog stays open behind it.
        return CommandStatus::Success();
    }
    if (!exists)
        return CommandStatus::Failure("File does not exist");
    finish();
    return CommandStatus::Success();
}

void FileListDialog::DrawDialog() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    bool open = true;
    // ImGui takes the window's identity from the part after "###", so the visible title can change
    // with the mode while it stays the same window.
    const char* title = fileMode == FileMode::Save ? "Save map###hf_files" : "Open map###hf_files";
    ImGui::Begin(title, &open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse);
    if (rows.empty())
        ImGui::TextDisabled("No maps in %s", folder_.string().c_str());
    // The names are built in the order of rows, so selected_ is a valid index into both.
    std::vector<std::string> names;
    names.reserve(rows.size());
    for (const FileListItem& r : rows)
        names.push_back(r.displayText);
    if (ui::ScrollList("##files", names, &selected_, 8) && selected_ >= 0)
        SelectFile(rows[static_cast<std::size_t>(selected_)].displayText,
                   rows[static_cast<std::size_t>(selected_)].myFileName);
    ui::TextFieldOptions options;
    options.hint = "file name";
    options.maxLength = 40;
    // SetKeyboardFocusHere acts on the next widget, so it must stand directly before the name
    // input. Asking only on the appearing frame lets the user move the focus elsewhere afterwards.
    if (ImGui::IsWindowAppearing())
        ImGui::SetKeyboardFocusHere();
    const bool submitted = ui::TextField("File", &fileName, options).submitted;
    const std::string label =
        EditorText(fileMode == FileMode::Save ? "ui.mapeditor.savetext" : "ui.mapeditor.opentext");
    const bool ok = ui::Button(label.c_str(), ImVec2(100, 0)) || submitted;
    ImGui::SameLine();
    const bool cancel = ui::Button("Cancel", ImVec2(100, 0));
    ImGui::End();
    // The buttons are acted on after End, because Confirm may hide this dialog and run a callback
    // that opens others. When Confirm refuses the name, the dialog stays open with the typed text.
    if (ok)
        Confirm();
    else if (cancel || !open)
        HideDialog();
}

// ---- MapInfoDialog ----

MapInfoDialog::MapInfoDialog(MapManager& maps) : maps_(maps) {
    maxGeneratorsCount.validatorType = ui::TextBox::ValidatorType::Integer;
}

void MapInfoDialog::OnShowDialog() {
    const mapdata::MapInfo& info = maps_.mapInfo();
    mapNameText = std::string(Trim(info.mapName.value_or("")));
    mapDescriptionText = std::string(Trim(info.description.value_or("")));
    maxGeneratorsCount.text = std::to_string(info.maxGenerators);
    // The fallback fills the input alone; the map info is not changed by showing the dialog.
    versionText = std::string(Trim(info.version.value_or("")));
    if (versionText.empty())
        versionText = "0.1";
}

// Counts afresh on each call. DrawDialog calls it every frame, so the limit shown follows
// generators placed or removed while the dialog is open.
int MapInfoDialog::PlacedGenerators() const {
    int n = 0;
    for (const EditorObject* o : maps_.document().AllObjects()) {
        if (o->IsEntity() && EqualsIgnoreCase(o->TemplateName(), "Generator"))
            ++n;
    }
    return n;
}

// Works on the trimmed name, so typing a space after it changes nothing. While "Cave" is being
// typed, "Cav" is too short and the stored name stays; the fourth character stores it. The
// comparison with the stored name avoids a ChangeMapInfo call that would change nothing.
void MapInfoDialog::OnNameChanged(const std::string& text) {
    const std::string name(Trim(text));
    if (ui::CharacterCount(name) < MIN_NAME_LENGTH || name == maps_.mapInfo().mapName.value_or(""))
        return;
    mapdata::MapInfo next = maps_.mapInfo();
    next.mapName = name;
    maps_.ChangeMapInfo(next);
}

// Unlike the name, the description is stored as typed, with the spaces around it; trimming serves
// only to reject blank text.
void MapInfoDialog::OnDescriptionChanged(const std::string& text) {
    if (Trim(text).empty() || text == maps_.mapInfo().description.value_or(""))
        return;
    mapdata::MapInfo next = maps_.mapInfo();
    next.description = text;
    maps_.ChangeMapInfo(next);
}

// Takes a count from 1 up to the generators placed. With three placed, 3 is stored, while 5
// highlights the input and leaves the stored count alone. With none placed the limit is still 1,
// so the range is never empty. Blank text and text that gives no number end quietly, so the user
// can clear the input and type again.
void MapInfoDialog::OnGeneratorsChanged(const std::string& text) {
    // GetResultInt reads the box and not the argument, so a direct call has to put its text there
    // first. DrawDialog passes the box's own text, which makes this a harmless self-assignment.
    maxGeneratorsCount.text = text;
    if (Trim(text).empty())
        return;
    const auto [ok, value] = maxGeneratorsCount.GetResultInt();
    if (!ok)
        return;
    // A count the map cannot meet would make it unwinnable.
    if (value < 1 || value > std::max(1, PlacedGenerators())) {
        maxGeneratorsCount.Highlight();
        return;
    }
    if (value == maps_.mapInfo().maxGenerators)
        return;
    mapdata::MapInfo next = maps_.mapInfo();
    next.maxGenerators = value;
    maps_.ChangeMapInfo(next);
}

void MapInfoDialog::OnVersionChanged(const std::string& text) {
    const std::string version(Trim(text));
    if (version.empty() || version == maps_.mapInfo().version.value_or(""))
        return;
    mapdata::MapInfo next = maps_.mapInfo();
    next.version = version;
    maps_.ChangeMapInfo(next);
}

void MapInfoDialog::DrawDialog() {
    ImGui::SetNextWindowSize(ImVec2(340, 0), ImGuiCond_FirstUseEver);
    bool open = true;
    ImGui::Begin("Map info", &open,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize);
    if (ui::TextField("Name", &mapNameText).changed)
        OnNameChanged(mapNameText);
    ImGui::TextDisabled("At least %d characters", static_cast<int>(MIN_NAME_LENGTH));
    if (ui::TextField("Description", &mapDescriptionText).changed)
        OnDescriptionChanged(mapDescriptionText);
    if (maxGeneratorsCount.Draw("Generators to repair", 60))
        OnGeneratorsChanged(maxGeneratorsCount.text);
    ImGui::SameLine();
    ImGui::TextDisabled("(1 to %d placed)", std::max(1, PlacedGenerators()));
    if (ui::TextField("Version", &versionText).changed)
        OnVersionChanged(versionText);
    ImGui::End();
    if (!open)
        HideDialog();
}

// ---- MenuDialog ----

MenuDialog::MenuDialog(MapEditorManager& manager, FileListDialog& files, ui::ConfirmDialog& confirm)
    : manager_(manager), files_(files), confirm_(confirm) {}

// Looked up at each use and not kept, so a change of the current client takes effect at the next
// call.
backend::RESTHandler* MenuDialog::Rest() const {
    return rest ? rest : backend::RESTHandler::Current();
}

void MenuDialog::Toast(const std::string& text) const {
    if (toast)
        toast(text);
}

bool MenuDialog::CanPublish() const {
    backend::RESTHandler* r = Rest();
    return r && r->isLoggedIn();
}

void MenuDialog::OnNew() {
    // New map work sits in the callback, so it happens only if GuardUnsaved lets it run; until
    // then the edited map and the menu stay as they are.
    manager_.GuardUnsaved([this] {
        manager_.mapFileManager().NewMap();
        manager_.recovery().Discard();
        HideDialog();
    });
}

void MenuDialog::OnSave() {
    if (manager_.mapManager().IsMapSaved()) {
        if (manager_.mapFileManager().Save(MapManager::mapFileName).isSuccess) {
            Toast("Saved " + MapManager::mapFileName + MapFileManager::EXTENSION);
            manager_.CheckMap();
        }
        // This return also covers a failed save: it does not turn into a "save as".
        return;
    }
    OnSaveAs();
}

void MenuDialog::OnSaveAs() {
    files_.ShowFileDialog(
        FileListDialog::FileMode::Save, [this](const std::filesystem::path& p) { SaveTo(p); },
        MapManager::mapFileName);
}

// Decides whether the save makes a copy of a published map. With "cave" being edited and an ID
// set, saving to "cave2.json" asks first, while saving to "cave.json" goes straight on. A map
// without a file name or without an ID has nothing to keep apart and is saved at once.
void MenuDialog::SaveTo(const std::filesystem::path& path) {
    auto save = [this, path] {
        if (manager_.mapFileManager().SaveAs(path).isSuccess) {
            Toast("Saved " + path.filename().string());
            manager_.CheckMap();
        }
    };
    const bool copy =
        !MapManager::mapFileName.empty() && path.stem().string() != MapManager::mapFileName;
    mapdata::MapInfo& info = manager_.mapManager().mapInfo();
    if (copy && !info.mapID.value_or("").empty()) {
        // Both answers save. The first keeps the ID; the other clears it before saving, so the
        // file is written without it. The lambdas hold their own copy of `save`, because the
        // answer comes after SaveTo has returned.
        confirm_.Show("ui.mapeditor.keeppublishedid", save, [this, save] {
            manager_.mapManager().mapInfo().mapID = "";
            save();
        });
        return;
    }
    save();
}

void MenuDialog::OnOpen() {
    manager_.GuardUnsaved([this] {
        files_.ShowFileDialog(
            FileListDialog::FileMode::Open,
            [this](const std::filesystem::path& p) {
                // The menu closes only after a successful open; after a failure it stays up for
                // another try.
                if (manager_.mapFileManager().Open(p).isSuccess) {
                    manager_.recovery().Discard();
                    HideDialog();
                }
            },
            MapManager::mapFileName);
    });
}

void MenuDialog::OnExit() {
    manager_.ExitToMainMenu();
}

// Each check ends the publishing with a message, and the map check comes last, once the simple
// conditions hold. A file name is required because Upload saves the map under it when the server
// has answered. Problems that do not block are let through.
void MenuDialog::OnPublish() {
    if (!CanPublish()) {
        Toast("Log in to publish maps");
        return;
    }
    if (!manager_.HasPlayerSpawner()) {
        Toast("No player spawners found!");
        return;
    }
    if (!manager_.mapManager().IsMapSaved()) {
        Toast("The map needs to be saved first as file before uploading!");
        return;
    }
    if (Trim(manager_.mapManager().mapInfo().mapName.value_or("")).empty()) {
        Toast("Please add map name before publishing");
        return;
    }
    if (mapdata::HasBlockingProblem(manager_.CheckMap())) {
        Toast("The map check found problems: fix them before publishing");
        return;
    }
    StartReport();
}

void MenuDialog::StartReport() {
    std::optional<mapdata::World> world = manager_.mapFileManager().GetWorldData();
    // An error left from an earlier report must go, because DrawReport shows it ahead of the
    // progress and the results.
    reportError_.clear();
    std::filesystem::path folder = reportFolder;
    if (folder.empty()) {
        // A folder that cannot be resolved leaves `folder` empty, which skips the matches below
        // but still shows the report dialog.
        try {
            folder = DataFolder::Resolve("publish-report");
        } catch (const std::exception& e) {
            Log::Warning(std::string("PUBLISH REPORT: no data folder: ") + e.what());
        }
    }
    std::string error = "the map could not be read";
    bool started = false;
    if (world && !folder.empty()) {
        // The matches play what is published: the map as it is now.
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const std::filesystem::path mapFile = folder / "measured.json";
        // The matches keep their files apart from the running game's.
        if (report.dataFolder.empty())
            report.dataFolder = folder / "data";
        // Writing the map and starting the matches share one try, so a failure in either ends as
        // text in `error` and not as an exception in the menu.
        try {
            WriteFileAtomic(mapFile, mapdata::World::Write(*world));
            started = report.Start(mapFile, folder / "matches", &error);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    // Shown even when the matches did not start: the dialog then gives the reason and still offers
    // Publish.
    reportShown_ = true;
    if (!started) {
        // Publishing does not depend on the bots: it goes on without a measure.
        reportError_ = "The bots could not play the map: " + error;
        Log::Warning("PUBLISH REPORT: " + error);
    }
}

void MenuDialog::PublishMeasured() {
    // The rate stays empty unless the matches finished, so a report that failed passes no measure
    // on. It is read before Cancel, so it does not depend on what Cancel leaves in the summary,
    // and it is carried by value until the question is answered.
    std::optional<double> rate;
    if (report.state() == PublishReport::State::Finished)
        rate = report.summary().escapeRate;
    report.Cancel();
    reportShown_ = false;
    confirm_.Show("ui.mapeditor.confirmpublish", [this, rate] { Upload(rate); });
}

void MenuDialog::CancelReport() {
    report.Cancel();
    reportShown_ = false;
}

void MenuDialog::DrawReport() {
    // Polling comes first so that the state and match count drawn below are those of this frame.
    // The report is polled nowhere else in the menu.
    report.Poll();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::Begin("Difficulty###hf_editor_publish_report", nullptr,
                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse);
    const PublishReport::State state = report.state();
    if (!reportError_.empty()) {
        ImGui::TextWrapped("%s", reportError_.c_str());
    } else if (state == PublishReport::State::Running) {
        // One is added because done() counts finished matches: with 2 of 10 done, match 3 is shown
        // and the bar stands at 0.2. The minimum keeps the text from showing match 11 when all ten
        // are done.
        ImGui::Text("%d bots play the map: match %d of %d", report.bots,
                    std::min(report.done() + 1, report.matches), report.matches);
        // The divisor is at least 1, so a match count of zero cannot cause a division by zero.
        ImGui::ProgressBar(
            static_cast<float>(report.done()) / static_cast<float>(std::max(1, report.matches)),
            ImVec2(320, 0));
    } else {
        for (const std::string& line : PublishReportLines(report.summary()))
            ImGui::TextUnformatted(line.c_str());
        for (const std::string& e : report.summary().errors)
            ImGui::TextWrapped("%s", e.c_str());
    }
    // A start error overrides the state, so Publish can be used at once. Otherwise the button
    // waits until the matches no longer run, while Cancel works throughout.
    const bool running = state == PublishReport::State::Running && reportError_.empty();
    if (ui::Button("Publish", ImVec2(150, 0), !running))
        PublishMeasured();
    ImGui::SameLine();
    if (ui::Button("Cancel", ImVec2(150, 0)))
        CancelReport();
    ImGui::End();
}

void MenuDialog::Upload(std::optional<double> escapeRate) {
    backend::RESTHandler* r = Rest();
    // The map is read again here, as StartReport's records were local to it. No records, as when a
    // tile has no sprite, or no client ends the upload before anything is sent.
    std::optional<mapdata::World> world = manager_.mapFileManager().GetWorldData();
    if (!r || !world) {
        Toast("Upload failed!");
        return;
    }
    Log::Info("UPLOADING MAP: " + manager_.mapManager().mapInfo().mapID.value_or(""));
    // Both callbacks hold `this`, so the menu must still exist when the reply arrives. The new ID
    // is set before the save, which puts it into the file.
    r->UploadMap(
        *world, escapeRate,
        [this](const backend::UploadResponse& response) {
            manager_.mapManager().mapInfo().mapID = response.id;
            // The file carries the ID, so publishing it again updates the same map.
            manager_.mapFileManager().Save(MapManager::mapFileName);
            // The capitals in this key do no harm: EditorText lowers it before searching the
            // English table.
            Toast(EditorText("UI.MapEditor.PublishApproval"));
            Log::Info("UPLOADED MAP: " + response.id);
        },
        [this](const backend::RequestError&) { Toast("Upload failed!"); });
}

void MenuDialog::DrawDialog() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    bool open = true;
    // The report is a window of its own, drawn before the menu's Begin. It is drawn and polled
    // only while the menu itself is drawn.
    if (reportShown_)
        DrawReport();
    ImGui::Begin("Menu###hf_editor_menu", &open,
                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse);
    const ImVec2 size(200, 0);
    if (ui::Button("New map", size))
        OnNew();
    if (ui::Button("Save", size))
        OnSave();
    if (ui::Button("Save as...", size))
        OnSaveAs();
    if (ui::Button("Open...", size))
        OnOpen();
    // Asked once per frame, so the button and its tooltip agree.
    const bool canPublish = CanPublish();
    if (ui::Button("Publish", size, canPublish))
        OnPublish();
    // ImGui does not report a disabled item as hovered without this flag, and the tooltip is
    // needed just when the button is disabled.
    if (!canPublish && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Log in to publish maps");
    if (ui::Button("Account...", size)) {
        HideDialog();
        manager_.ShowAccount();
    }
    if (ui::Button("Exit to the menu", size))
        OnExit();
    ImGui::End();
    if (!open)
        HideDialog();
}

}  // namespace hf::editor
