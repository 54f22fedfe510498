// The editor menu's dialogs: the file list that chooses a map file to open or save, the map info
// editor, and the menu itself (new, save, save as, open, exit, publish).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/editor/CommandStatus.h"
#include "game/editor/panels/PublishReport.h"
#include "game/ui/DialogBase.h"

namespace hf::backend {
class RESTHandler;
}

namespace hf::editor {

class MapEditorManager;
class MapManager;

// The English text of an editor text key (the localisation tables win when they hold it); the
// key itself when neither knows it, so a literal question shows as written.
std::string EditorText(const std::string& key);

class FileListDialog : public ui::DialogBase {
public:
    enum class FileMode { Open = 0, Save = 1 };

    struct FileListItem {
        // Full path of the file.
        std::string myFileName;
        // The file name without folder or extension.
        std::string displayText;
    };

    // Lists `folder` (the editor's maps); asks its questions on `confirm`.
    FileListDialog(std::filesystem::path folder, ui::ConfirmDialog& confirm);

    FileMode fileMode = FileMode::Open;
    // The name being chosen (no folder, no extension).
    std::string fileName;
    // The name put into fileName when the dialog opens.
    std::string currentFile;
    std::function<void(const std::filesystem::path&)> onConfirm;
    // The rows while shown; none while hidden.
    std::vector<FileListItem> rows;

    // Opens the dialog in mode `fm` with `defName` as the name.
    void ShowFileDialog(FileMode fm, std::function<void(const std::filesystem::path&)> onConfirm,
                        std::string defName);
    // The OK button: checks the name, asks before overwriting, then runs onConfirm and hides.
    CommandStatus Confirm();
    // Lists the folder's "*.json" files, by name; fails when the folder cannot be listed.
    CommandStatus GetFileList();
    // A row was clicked: its display name becomes the name.
    void SelectFile(const std::string& dn, const std::string& fn);
    // Why a typed name cannot be a file name ("" when it can); `cleaned` gets the name without
    // the spaces around it.
    static std::string CheckFileName(const std::string& name, std::string* cleaned = nullptr);

protected:
    void OnShowDialog() override;
    void OnHideDialog() override;
    void DrawDialog() override;

private:
    std::filesystem::path folder_;
    ui::ConfirmDialog& confirm_;
    int selected_ = -1;
};

// Edits the map info live: each input is taken when it holds an acceptable value, so clearing an
// input never clears the stored value.
class MapInfoDialog : public ui::DialogBase {
public:
    static constexpr std::size_t MIN_NAME_LENGTH = 4;

    explicit MapInfoDialog(MapManager& maps);

    std::string mapNameText;
    std::string mapDescriptionText;
    ui::TextBox maxGeneratorsCount;
    std::string versionText;

    // The handlers of the four inputs (the text as typed).
    void OnNameChanged(const std::string& text);
    void OnDescriptionChanged(const std::string& text);
    void OnGeneratorsChanged(const std::string& text);
    void OnVersionChanged(const std::string& text);
    // Generators placed on the map (the upper limit of the required count).
    int PlacedGenerators() const;
    // Counts the generator input's highlight down.
    void Update(float deltaSeconds) { maxGeneratorsCount.Update(deltaSeconds); }

protected:
    void OnShowDialog() override;
    void DrawDialog() override;

private:
    MapManager& maps_;
};

class MenuDialog : public ui::DialogBase {
public:
    MenuDialog(MapEditorManager& manager, FileListDialog& files, ui::ConfirmDialog& confirm);

    // The backend client publishing uses; RESTHandler::Current() when null.
    backend::RESTHandler* rest = nullptr;
    // Messages of the menu (the editor's toast).
    std::function<void(const std::string&)> toast;
    // The short bot report played before publishing (its program and data folder may be set;
    // the data folder is reportFolder's "data" when not).
    PublishReport report;
    // Where the report's matches write (the data folder's "publish-report" when empty).
    std::filesystem::path reportFolder;

    // The five buttons, and save under a new name.
    void OnNew();
    void OnSave();
    void OnSaveAs();
    void OnOpen();
    void OnExit();
    // Checks the map, then plays the short bot report; its dialog publishes (with the
    // measured escape rate) or cancels.
    void OnPublish();
    // The report dialog's two buttons.
    void PublishMeasured();
    void CancelReport();
    bool ReportShown() const { return reportShown_; }
    // Publishing is offered only while the user is logged in.
    bool CanPublish() const;
    // Saves to a chosen path; a copy of a published map under another name asks whether it
    // keeps the published map's ID (replacing that map on the next publish) or gets a new one.
    void SaveTo(const std::filesystem::path& path);

protected:
    void DrawDialog() override;
    // Closing the menu stops a report under way.
    void OnHideDialog() override { CancelReport(); }

private:
    backend::RESTHandler* Rest() const;
    void Toast(const std::string& text) const;
    void Upload(std::optional<double> escapeRate);
    void StartReport();
    void DrawReport();

    MapEditorManager& manager_;
    FileListDialog& files_;
    ui::ConfirmDialog& confirm_;
    bool reportShown_ = false;
    std::string reportError_;
};

}  // namespace hf::editor
