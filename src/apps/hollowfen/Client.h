// Start-up and main loop of the game client.
#pragma once

#include "ClientOptions.h"

namespace hf::client {

// Runs the client until its window is closed, Quit is requested or options.frames have run.
// Returns the process exit code: 0 on success, 1 on a failure (its one-line reason printed to
// stderr).
int RunClient(const ClientOptions& options);

}  // namespace hf::client
