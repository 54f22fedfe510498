/*
 * Keeps the edits in one list with a cursor, position_: the steps before it are applied to the
 * document and can be undone, those from it on can be redone.
 */
#include "game/editor/commands/History.h"

namespace hf::editor {

void History::Do(MapDocument& doc, std::unique_ptr<EditorCommand> command) {
    command->Redo(doc);
    Push(std::move(command));
}

void History::Push(std::unique_ptr<EditorCommand> command) {
    steps_.resize(position_);
    // The saved state lay among the redo steps just dropped, so no undo or redo can reach it
    // again.
    if (savedPosition_ > position_)
        savedLost_ = true;
    steps_.push_back(std::move(command));
    ++position_;
    // Dropping the oldest step shifts both positions down by one; a saved position of 0 cannot
    // shift, so that state is lost.
    while (steps_.size() > maxSteps && !steps_.empty()) {
        steps_.erase(steps_.begin());
        --position_;
        if (savedPosition_ == 0)
            savedLost_ = true;
        else
            --savedPosition_;
    }
    onChanged.Invoke();
}

bool History::Undo(MapDocument& doc) {
    if (!CanUndo())
        return false;
    --position_;
    steps_[position_]->Undo(doc);
    onChanged.Invoke();
    return true;
}

bool History::Redo(MapDocument& doc) {
    if (!CanRedo())
        return false;
    steps_[position_]->Redo(doc);
    ++position_;
    onChanged.Invoke();
    return true;
}

std::string History::UndoName() const {
    return CanUndo() ? steps_[position_ - 1]->Name() : std::string();
}

std::string History::RedoName() const {
    return CanRedo() ? steps_[position_]->Name() : std::string();
}

void History::Clear() {
    steps_.clear();
    position_ = 0;
    savedPosition_ = 0;
    savedLost_ = false;
    onChanged.Invoke();
}

void History::MarkSaved() {
    savedPosition_ = position_;
    savedLost_ = false;
}

}  // namespace hf::editor
