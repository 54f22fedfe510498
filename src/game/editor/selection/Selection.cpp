/*
 * Keeps the selection as an ordered list of uids and resolves them in the document at each use,
 * because undo or deletion may have removed an object. SetSelection is the one place that assigns
 * the list, so its event covers taps, boxes, pruning and pasting alike. A drag writes positions
 * straight into the document and becomes one undo step when EndLiveEdit hands over the records
 * saved at its start; rotation and nudges instead submit changed copies through MapManager. The
 * clipboard reads the list through SelectorController, leaves out static objects and selects what
 * it pasted.
 */
#include "game/editor/selection/Selection.h"

#include <algorithm>

#include "game/editor/MapEditorManager.h"
#include "game/editor/MapManager.h"
#include "game/editor/MapView.h"
#include "game/editor/tools/EditorTools.h"

namespace hf::editor {

// ---- SelectorController ----

bool SelectorController::IsSelected(ObjectUid uid) const {
    return std::find(selection_.begin(), selection_.end(), uid) != selection_.end();
}

// The cycling index is reset only for an empty selection, since CheckSelection sets the index just
// before it calls this. The event is raised even when the new list equals the old one.
void SelectorController::SetSelection(std::vector<ObjectUid> uids) {
    calculateDragOffset = false;
    if (uids.empty())
        selectionListIndex = 0;
    selection_ = std::move(uids);
    onSelectionChanged.Invoke(selection_);
}

void SelectorController::Prune(const MapDocument& doc) {
    std::vector<ObjectUid> kept;
    for (ObjectUid u : selection_) {
        if (doc.Find(u))
            kept.push_back(u);
    }
    // Without this comparison listeners would get an event after document changes that left the
    // selection untouched. The order of the remaining objects is kept.
    if (kept != selection_)
        SetSelection(std::move(kept));
}

void SelectorController::Initialize() {
    selectedObjects.clear();
    lastTapPosition = {};
    SetSelection({});
}

void SelectorController::OnActivate(bool activated) {
    if (!activated) {
        // Leaving the tool in the middle of a drag still commits the movement so far; without it
        // the document would stay changed with no undo step. An unfinished box is simply dropped.
        EndLiveEdit("Move");
        boxing_ = false;
        dragging_ = false;
    }
}

void SelectorController::CheckSelection(Vec2 pos) {
    MapManager& maps = mapEditorManager->mapManager();
    const ObjectUid floor = maps.currentSelectedFloorUid();
    const std::vector<ObjectUid> under =
        mapEditorManager->view().Pick(pos, tapSelectionRadius, floor, maps.document());
    // A tap on nothing clears the selection, except in additive mode, where a missed tap must not
    // lose a selection being built up.
    if (under.empty()) {
        selectedObjects.clear();
        lastTapPosition = pos;
        if (!additive)
            SetSelection({});
        return;
    }
    selectedObjects = under;
    const Vec2 d = pos - lastTapPosition;
    // A tap close to the last one steps to the next object in the stack. The squared distance is
    // compared, so with the default radius of 0.2 the limit is 0.1, about 0.32 world units. With
    // two stacked objects, repeated taps give index 0, 1, then 0 again.
    if (d.x * d.x + d.y * d.y <= tapSelectionRadius * 0.5f) {
        selectionListIndex += 1;
        if (selectionListIndex >= static_cast<int>(selectedObjects.size()))
            selectionListIndex = 0;
    } else {
        selectionListIndex = 0;
    }
    lastTapPosition = pos;
    const ObjectUid picked = selectedObjects[static_cast<std::size_t>(selectionListIndex)];
    // Additive mode toggles the picked object: a selected one is removed, another one is appended
    // at the end, so the earlier order stays.
    if (additive) {
        std::vector<ObjectUid> next = selection_;
        const auto it = std::find(next.begin(), next.end(), picked);
        if (it != next.end())
            next.erase(it);
        else
            next.push_back(picked);
        SetSelection(std::move(next));
    } else {
        SetSelection({picked});
    }
}

void SelectorController::OnTap(Vec2 pos) {
    if (mapEditorManager->IsDialogOpen())
        return;
    CheckSelection(pos);
}

std::optional<std::pair<Vec2, Vec2>> SelectorController::SelectionBox() const {
    if (!boxing_)
        return std::nullopt;
    return std::make_pair(boxStart_, boxEnd_);
}

// The first event of a gesture decides between moving and boxing, and dragging_ or boxing_ holds
// that choice until OnPanEnd or until the tool is left.
void SelectorController::OnPan(Vec3 /*delta*/, Vec3 point) {
    if (mapEditorManager->IsDialogOpen())
        return;
    MapManager& maps = mapEditorManager->mapManager();
    MapDocument& doc = maps.document();
    const Vec2 p = point.XY();
    if (!dragging_ && !boxing_) {
        // A drag that starts on a selected, movable object moves the selection; elsewhere it
        // draws a selection box. Both start where the finger went down.
        const Vec2 start = mapEditorManager->PanStart();
        const std::vector<ObjectUid> under = mapEditorManager->view().Pick(
            start, tapSelectionRadius, maps.currentSelectedFloorUid(), doc);
        bool onSelection = false;
        for (ObjectUid u : under) {
            // The first selected object in the stack decides, even when an unselected one lies
            // above it. If it is static, a box starts instead.
            if (IsSelected(u)) {
                const EditorObject* o = doc.Find(u);
                onSelection = o && !o->Base().isStatic;
                break;
            }
        }
        if (onSelection) {
            dragging_ = true;
            // liveBefore_ and dragStart_ are filled together and share their indices, which the
            // move loop below relies on. Static objects are recorded too and skipped when moving.
            liveBefore_.clear();
            dragStart_.clear();
            for (ObjectUid u : selection_) {
                if (const EditorObject* o = doc.Find(u)) {
                    liveBefore_.push_back(*o);
                    dragStart_.push_back(o->Base().position);
                }
            }
            dragOrigin_ = start;
            calculateDragOffset = true;
            if (const EditorObject* first = doc.Find(selection_.front()))
                dragOffset = Vec2{first->Base().position.x, first->Base().position.y} - start;
        } else {
            boxing_ = true;
            boxStart_ = start;
        }
    }
    if (boxing_) {
        boxEnd_ = p;
        return;
    }
    // The offset is measured from the start of the drag, not from the last event, so snapping
    // never accumulates rounding errors.
    Vec2 offset = p - dragOrigin_;
    if (auto* placement = mapEditorManager->GetController<PlacementController>()) {
        if (placement->snapping && !liveBefore_.empty()) {
            // Only the first recorded object is snapped, and its correction applies to the whole
            // group, which keeps the spacing between objects. With a step of 0.5, a start x of 1.2
            // and an offset of 0.4, the target 1.6 snaps to 1.5 and the offset becomes 0.3.
            const auto& s = dragStart_.front();
            const Vec2 snapped = placement->Snap({s.x + offset.x, s.y + offset.y});
            offset = {snapped.x - s.x, snapped.y - s.y};
        }
    }
    for (std::size_t i = 0; i < liveBefore_.size(); ++i) {
        EditorObject* o = doc.Find(liveBefore_[i].uid);
        if (!o || o->Base().isStatic)
            continue;
        o->Base().position.x = dragStart_[i].x + offset.x;
        o->Base().position.y = dragStart_[i].y + offset.y;
    }
    // Views are told about each movement, but no undo step exists until EndLiveEdit runs.
    maps.onDocumentChanged.Invoke();
}

// Commits the drag with the records from before it, under a name such as "Move object" or "Move 3
// objects". With no records it commits nothing, so OnActivate may call it when no drag is running.
void SelectorController::EndLiveEdit(const char* name) {
    if (!liveBefore_.empty()) {
        const std::size_t n = liveBefore_.size();
        mapEditorManager->mapManager().CommitLiveEdit(
            std::string(name) + (n == 1 ? " object" : " " + std::to_string(n) + " objects"),
            liveBefore_);
    }
    liveBefore_.clear();
    dragStart_.clear();
}

void SelectorController::OnPanEnd() {
    calculateDragOffset = false;
    if (boxing_) {
        boxing_ = false;
        const Rect r = Rect::FromMinMax(boxStart_, boxEnd_);
        MapManager& maps = mapEditorManager->mapManager();
        std::vector<ObjectUid> inside = mapEditorManager->view().InRect(r, maps.document());
        const ObjectUid floor = maps.currentSelectedFloorUid();
        // The rectangle query is given no floor, so objects on other floors, or on none, are
        // removed here.
        inside.erase(std::remove_if(inside.begin(), inside.end(),
                                    [&](ObjectUid u) {
                                        const EditorFloor* f = maps.document().FloorOf(u);
                                        return !f || f->uid != floor;
                                    }),
                     inside.end());
        // Unlike an additive tap, an additive box only adds: objects already selected stay
        // selected.
        if (additive) {
            std::vector<ObjectUid> next = selection_;
            for (ObjectUid u : inside) {
                if (!IsSelected(u))
                    next.push_back(u);
            }
            SetSelection(std::move(next));
        } else {
            SetSelection(std::move(inside));
        }
        return;
    }
    if (dragging_) {
        dragging_ = false;
        EndLiveEdit("Move");
    }
}

// Each object turns about its own position, not about the centre of the group. Positive degrees
// lower the stored angle: 90 turned by 15 becomes 75.
void SelectorController::RotateSelection(float degrees) {
    MapManager& maps = mapEditorManager->mapManager();
    std::vector<EditorObject> after;
    for (ObjectUid u : selection_) {
        const EditorObject* o = maps.document().Find(u);
        if (!o || o->Base().isStatic)
            continue;
        EditorObject copy = *o;
        copy.Base().angle -= degrees;
        after.push_back(std::move(copy));
    }
    maps.ChangeObjects(
        after.size() == 1 ? "Rotate object" : "Rotate " + std::to_string(after.size()) + " objects",
        after);
}

void SelectorController::MoveSelection(Vec2 offset) {
    MapManager& maps = mapEditorManager->mapManager();
    std::vector<EditorObject> after;
    for (ObjectUid u : selection_) {
        const EditorObject* o = maps.document().Find(u);
        if (!o || o->Base().isStatic)
            continue;
        // The change is made on a copy, so the document still holds the old record when
        // ChangeObjects receives the new one.
        EditorObject copy = *o;
        copy.Base().position.x += offset.x;
        copy.Base().position.y += offset.y;
        after.push_back(std::move(copy));
    }
    maps.ChangeObjects(
        after.size() == 1 ? "Move object" : "Move " + std::to_string(after.size()) + " objects",
        after);
}

void SelectorController::OnRotate(float amt) {
    if (selection_.empty() || mapEditorManager->IsDialogOpen())
        return;
    RotateSelection(amt);
}

// ---- ClipboardManager ----

std::vector<EditorObject> ClipboardManager::SelectedRecords() const {
    std::vector<EditorObject> out;
    auto* sel = manager_.GetController<SelectorController>();
    if (!sel)
        return out;
    for (ObjectUid u : sel->Selection()) {
        const EditorObject* o = manager_.mapManager().document().Find(u);
        if (o && !o->Base().isStatic)
            out.push_back(*o);
    }
    return out;
}

void ClipboardManager::Copy() {
    copyInstance_ = SelectedRecords();
    onClipboardChanged.Invoke(copyInstance_.size());
}

void ClipboardManager::Cut() {
    Copy();
    std::vector<ObjectUid> uids;
    // The uids come from the copied records rather than the selection, so static objects are not
    // deleted.
    for (const EditorObject& o : copyInstance_)
        uids.push_back(o.uid);
    manager_.mapManager().DeleteObjects(uids);
}

void ClipboardManager::Paste() {
    if (copyInstance_.empty())
        return;
    auto* cam = manager_.GetController<CameraController>();
    const Vec2 centre = cam ? cam->position() : Vec2{};
    const std::vector<ObjectUid> pasted =
        manager_.mapManager().PasteObjects(copyInstance_, {centre.x, centre.y});
    if (pasted.empty())
        return;
    // The tool is switched before the selection is set, so the pasted objects can be dragged at
    // once. A paste that yields nothing leaves both as they were.
    manager_.SetActiveComponent(ComponentType::Selection);
    if (auto* sel = manager_.GetController<SelectorController>())
        sel->SetSelection(pasted);
}

void ClipboardManager::Duplicate() {
    const std::vector<EditorObject> records = SelectedRecords();
    if (records.empty())
        return;
    float cx = 0;
    float cy = 0;
    for (const EditorObject& o : records) {
        cx += o.Base().position.x;
        cy += o.Base().position.y;
    }
    const float n = static_cast<float>(records.size());
    // The target is the mean position moved one unit right and one down, so the copies do not
    // cover the originals. Objects at (0, 0) and (4, 2) have the mean (2, 1) and give the target
    // (3, 0).
    const std::vector<ObjectUid> pasted =
        manager_.mapManager().PasteObjects(records, {cx / n + 1.0f, cy / n - 1.0f});
    if (auto* sel = manager_.GetController<SelectorController>())
        sel->SetSelection(pasted);
}

}  // namespace hf::editor
