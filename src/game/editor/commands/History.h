// The editor's one undo history. Every edit of the map is an EditorCommand that can be undone
// and redone; the history also says whether the map differs from the last saved state.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"

namespace hf::editor {

class MapDocument;

// One reversible edit of the document.
class EditorCommand {
public:
    virtual ~EditorCommand() = default;
    // What the edit did, for the interface ("Move 3 objects").
    virtual std::string Name() const = 0;
    // Applies the edit (again) to the document.
    virtual void Redo(MapDocument& doc) = 0;
    // Reverts it: the document is exactly as before Redo.
    virtual void Undo(MapDocument& doc) = 0;
};

class History {
public:
    // Steps kept; the oldest are dropped beyond it.
    std::size_t maxSteps = 500;

    // Raised after every change of the document through this history (do, undo, redo, clear).
    Event<> onChanged;

    // Runs the command's Redo on `doc` and keeps it; the redo steps after the current one are
    // dropped.
    void Do(MapDocument& doc, std::unique_ptr<EditorCommand> command);
    // Keeps a command whose effect is already in the document (a drag applied live).
    void Push(std::unique_ptr<EditorCommand> command);
    // Reverts the last step; false when there is none.
    bool Undo(MapDocument& doc);
    // Applies the step undone last; false when there is none.
    bool Redo(MapDocument& doc);
    bool CanUndo() const { return position_ > 0; }
    bool CanRedo() const { return position_ < steps_.size(); }
    // Name of the step Undo / Redo would take; "" when none.
    std::string UndoName() const;
    std::string RedoName() const;
    std::size_t Size() const { return steps_.size(); }

    // Forgets every step; the current state becomes the saved one (new map, open).
    void Clear();
    // The current state is what is on disk now.
    void MarkSaved();
    // The current state is not on disk (work recovered or carried back from a play test).
    void MarkUnsaved() { savedLost_ = true; }
    // The map differs from the saved state (also after undoing past a save).
    bool IsDirty() const { return savedPosition_ != position_ || savedLost_; }

private:
    std::vector<std::unique_ptr<EditorCommand>> steps_;
    std::size_t position_ = 0;
    std::size_t savedPosition_ = 0;
    // The saved state fell out of the kept steps.
    bool savedLost_ = false;
};

}  // namespace hf::editor
