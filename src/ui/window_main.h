#pragma once

namespace korvalin {

// Opens the main window and runs until it is closed; returns the exit status.
int RunWindow(int argc, char** argv);

}  // namespace korvalin
