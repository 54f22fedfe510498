// The result of an editor command. Creating one broadcasts it at once, so the top bar can show
// a failure as a toast whether or not the caller looks at the result.
#pragma once

#include <string>

#include "engine/core/Event.h"

namespace hf::editor {

struct CommandStatus {
    bool isSuccess = true;
    // Empty on success.
    std::string errorMessage;

    // Raised by every CommandStatus created.
    static Event<const CommandStatus&> onCommandDone;

    CommandStatus(bool b, std::string e);
    static CommandStatus Success() { return {true, ""}; }
    static CommandStatus Failure(std::string message) { return {false, std::move(message)}; }
};

}  // namespace hf::editor
