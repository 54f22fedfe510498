// The editor's interface: the top bar (tools, undo and redo, file commands, lighting, IDs,
// exit), the object palette, the floors panel, the properties of the selection, the map info,
// the file dialogs and the message and confirmation boxes, plus the gizmos drawn over the map.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/Widgets.h"

#include "game/editor/MapDocument.h"

namespace hf::editor {

class MapEditorManager;

class EditorPanels {
public:
    explicit EditorPanels(MapEditorManager& manager);

    // Builds every window of this frame (between the interface's BeginFrame and EndFrame).
    void Draw();
    // A message or confirmation box, or a file dialog, is open.
    bool IsDialogOpen() const;
    // An OK-only message.
    void ShowMessage(const std::string& text);
    // The text of the open message or question ("" when none).
    std::string DialogText() const { return dialog_.IsOpen() ? dialog_.Message() : std::string(); }
    // Answers the open box: OK (true) or Cancel (false), as the buttons do.
    void AnswerDialog(bool ok);
    // Asks; `onOk` runs when the user agrees.
    void Confirm(const std::string& text, std::function<void()> onOk);
    // Save under the current file name, or ask for one.
    void SaveCurrent();

    // The last inspector edit, as "field: before -> after" ("" before the first).
    const std::string& LastEdit() const { return lastEdit_; }

private:
    void DrawTopBar();
    void DrawPalette();
    void DrawFloors();
    void DrawProperties();
    // Copy, duplicate and delete of the selection (when `editable`) and the last edit's line.
    void DrawSelectionActions(bool editable);
    void DrawMapInfo();
    void DrawFileDialogs();
    void DrawGizmos();
    void Commit(const std::string& field, const std::string& before, const std::string& after,
                const std::vector<EditorObject>& records);

    MapEditorManager& manager_;
    ui::ModalDialog dialog_{"##hf_editor_dialog"};
    // Which windows are open.
    bool showPalette_ = true;
    bool showFloors_ = true;
    bool showProperties_ = true;
    bool showMapInfo_ = false;
    bool showOpen_ = false;
    bool showSaveAs_ = false;
    int paletteTab_ = 0;
    int paletteSelected_ = -1;
    std::string saveAsName_;
    std::vector<std::string> openFiles_;
    int openSelected_ = -1;
    int newFloorW_ = 30;
    int newFloorH_ = 30;
    int floorW_ = 0;
    int floorH_ = 0;
    bool floorHidden_ = false;
    ObjectUid floorFieldsFor_ = 0;
    // Map info fields being typed.
    std::string infoName_;
    std::string infoDescription_;
    std::string infoVersion_;
    int infoGenerators_ = 0;
    bool infoLoaded_ = false;
    // Records of the selection when the active widget was first touched (one undo step per
    // widget interaction).
    std::vector<EditorObject> liveBefore_;
    std::string liveField_;
    std::string liveBeforeText_;
    std::string liveAfterText_;
    std::string lastEdit_;
    // What OK of the open box runs (for answers given without the interface).
    std::function<void()> pendingOk_;
    int pendingAnswer_ = -1;
};

}  // namespace hf::editor
