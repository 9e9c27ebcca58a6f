#pragma once

#include "platform/hooks.h"

namespace korvalin {

// The hooks of the window front: messages in a modal message box, and a yield
// that handles the pending events.
Hooks WindowHooks();

// Opens the main window and runs until it is closed; returns the exit status.
int RunWindow(int argc, char** argv);

}  // namespace korvalin
