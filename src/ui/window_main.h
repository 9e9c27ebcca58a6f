#pragma once

#include "base/hooks.h"

namespace korvalin {

// The hooks of the window front: messages in a modal message box, and a yield
// that handles the pending events. Called from a run's thread, a message is
// shown by the window's thread later and the yield does nothing.
Hooks WindowHooks();

// Whether there is a display to show a window on. Qt ends the process when it
// finds none, so this is asked first.
bool HasDisplay();

// Opens the main window and runs until it is closed; returns the exit status.
int RunWindow(int argc, char** argv);

}  // namespace korvalin
