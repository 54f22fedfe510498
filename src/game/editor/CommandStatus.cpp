/*
 * Copying or moving a status bypasses this constructor, so onCommandDone is not raised again.
 */
#include "game/editor/CommandStatus.h"

namespace hf::editor {

Event<const CommandStatus&> CommandStatus::onCommandDone;

CommandStatus::CommandStatus(bool b, std::string e) : isSuccess(b), errorMessage(std::move(e)) {
    onCommandDone.Invoke(*this);
}

}  // namespace hf::editor
