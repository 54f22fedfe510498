// The selection tool (tap to select, cycling through stacked objects; shift adds or removes;
// a drag on a selected object moves the whole selection, a drag elsewhere draws a selection
// box; rotation turns it) and the clipboard that copies, cuts, pastes and duplicates groups.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"

#include "game/editor/MapDocument.h"
#include "game/editor/tools/EditorTools.h"

namespace hf::editor {

class SelectorController final : public MapEditorComponentBase {
public:
    SelectorController() : MapEditorComponentBase(ComponentType::Selection) {}

    float tapSelectionRadius = 0.2f;
    int selectionListIndex = 0;
    // The distinct objects under the last tap, topmost first.
    std::vector<ObjectUid> selectedObjects;
    Vec2 lastTapPosition;
    bool calculateDragOffset = false;
    Vec2 dragOffset;
    // Held by the caller while a tap or box should add to / toggle in the selection.
    bool additive = false;

    // Raised by every change of the selection.
    Event<const std::vector<ObjectUid>&> onSelectionChanged;

    // The selection, in the order it was made.
    const std::vector<ObjectUid>& Selection() const { return selection_; }
    // The one selected object, or 0 when none or several are selected.
    ObjectUid currentSelectedObject() const {
        return selection_.size() == 1 ? selection_.front() : 0;
    }
    bool IsSelected(ObjectUid uid) const;
    // Replaces the selection (empty: nothing selected).
    void SetSelection(std::vector<ObjectUid> uids);
    // Drops objects that are no longer in the document (after undo, delete, open).
    void Prune(const MapDocument& doc);
    // Selects the object under a world point (see the class comment).
    void CheckSelection(Vec2 pos);
    // The selection box being drawn (world corners), if any.
    std::optional<std::pair<Vec2, Vec2>> SelectionBox() const;

    // Rotates the selection by `degrees` as one step (keyboard and rotate gesture end).
    void RotateSelection(float degrees);
    // Moves the selection by a world offset as one step (arrow nudges).
    void MoveSelection(Vec2 offset);

    void Initialize() override;
    void OnTap(Vec2 pos) override;
    void OnPan(Vec3 delta, Vec3 point) override;
    void OnPanEnd() override;
    void OnRotate(float amt) override;
    void OnActivate(bool activated) override;

private:
    void EndLiveEdit(const char* name);
    std::vector<ObjectUid> selection_;
    // A drag of objects or a box is running.
    bool dragging_ = false;
    bool boxing_ = false;
    Vec2 boxStart_;
    Vec2 boxEnd_;
    // Records of the selection at the start of a drag or rotation, for its undo step.
    std::vector<EditorObject> liveBefore_;
    // Positions at the start of the drag, by selection order.
    std::vector<mapdata::Vector3> dragStart_;
    Vec2 dragOrigin_;
};

class ClipboardManager {
public:
    explicit ClipboardManager(MapEditorManager& manager) : manager_(manager) {}

    // The copied records (empty: nothing to paste).
    const std::vector<EditorObject>& Contents() const { return copyInstance_; }
    // Raised by every copy with the number of objects copied.
    Event<std::size_t> onClipboardChanged;

    // Copies the selection (fixed objects are left out); an empty selection empties it.
    void Copy();
    // Copies and deletes the selection as one step.
    void Cut();
    // Places copies at the centre of the view with new IDs and selects them.
    void Paste();
    // Copies and pastes next to the originals, leaving the clipboard as it was.
    void Duplicate();

private:
    std::vector<EditorObject> SelectedRecords() const;
    MapEditorManager& manager_;
    std::vector<EditorObject> copyInstance_;
};

}  // namespace hf::editor
