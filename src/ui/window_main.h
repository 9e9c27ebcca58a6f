#pragma once

namespace korvalin {

// Whether there is a display to show a window on. Qt ends the process when it
// finds none, so this is asked first.
bool HasDisplay();

// Opens the main window and runs until it is closed; returns the exit status.
int RunWindow(int argc, char** argv);

}  // namespace korvalin
