// The editor's interface: the top bar (tools, undo and redo, file commands, lighting, IDs,
// exit), the object palette, the floors panel, the properties of the selection, the map info,
// the file dialogs and the message and confirmation boxes, plus the gizmos drawn over the map.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/Widgets.h"

#include "game/editor/MapDocument.h"
#include "game/editor/panels/EditorDialogs.h"
#include "game/editor/panels/EditorScreens.h"
#include "game/mapdata/PlayCheck.h"
#include "game/ui/DialogBase.h"

namespace hf::editor {

class MapEditorManager;

class EditorPanels {
public:
    explicit EditorPanels(MapEditorManager& manager);
    // Creates the panels that follow the tools (after the tools exist).
    void InitializeScreens();

    // Builds every window of this frame (between the interface's BeginFrame and EndFrame).
    void Draw();
    // A message or question, the menu or a file dialog is open.
    bool IsDialogOpen() const;
    // An OK-only message; `onOk` runs once it is closed.
    void ShowMessage(const std::string& text, std::function<void()> onOk = {});
    // The text of the open question or message ("" when none).
    std::string DialogText() const;
    // Answers the open question or message: OK (true) or Cancel (false), as the buttons do.
    void AnswerDialog(bool ok);
    // Asks the question of text key (or literal text) `msgID`.
    void Confirm(const std::string& msgID, std::function<void()> onOk,
                 std::function<void()> onCancel = {});
    // Save under the current file name, or ask for one.
    void SaveCurrent();
    // Counts the toast and the highlights down.
    void Update(float deltaSeconds);
    // Lists the map check's findings on the overlay (hidden when there are none).
    void ShowProblems(std::vector<mapdata::MapProblem> problems);
    const std::vector<mapdata::MapProblem>& Problems() const { return problems_; }

    ui::Toast& toast() { return toast_; }
    ui::ConfirmDialog& confirm() { return confirm_; }
    FileListDialog& fileList() { return fileList_; }
    MapInfoDialog& mapInfo() { return mapInfo_; }
    MenuDialog& menu() { return menu_; }
    FloorDialog& floorDialog() { return *floorDialog_; }
    ObjectListDialog& objectList() { return *objectList_; }
    ObjectPlacementPanel& placementPanel() { return *placementPanel_; }
    OverlayScreen& overlay() { return *overlay_; }

    // The last inspector edit, as "field: before -> after" ("" before the first).
    const std::string& LastEdit() const { return lastEdit_; }

private:
    void DrawTopBar();
    void DrawProperties();
    // Copy, duplicate and delete of the selection (when `editable`) and the last edit's line.
    void DrawSelectionActions(bool editable);
    void DrawProblems();
    void DrawGizmos();
    void Commit(const std::string& field, const std::string& before, const std::string& after,
                const std::vector<EditorObject>& records);

    MapEditorManager& manager_;
    // The OK-only message box (the disclaimer).
    ui::ModalDialog dialog_{"##hf_editor_dialog"};
    std::function<void()> messageOk_;
    ui::ConfirmDialog confirm_;
    ui::Toast toast_;
    FileListDialog fileList_;
    MapInfoDialog mapInfo_;
    MenuDialog menu_;
    std::unique_ptr<FloorDialog> floorDialog_;
    std::unique_ptr<ObjectListDialog> objectList_;
    std::unique_ptr<ObjectPlacementPanel> placementPanel_;
    std::unique_ptr<OverlayScreen> overlay_;
    std::vector<mapdata::MapProblem> problems_;
    bool showProblems_ = false;
    // Which windows are open.
    bool showProperties_ = true;
    // Records of the selection when the active widget was first touched (one undo step per
    // widget interaction).
    std::vector<EditorObject> liveBefore_;
    std::string liveField_;
    std::string liveBeforeText_;
    std::string liveAfterText_;
    std::string lastEdit_;
};

}  // namespace hf::editor
