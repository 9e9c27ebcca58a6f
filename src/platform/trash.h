#pragma once

#include <string>

namespace korvalin {

// Moves one file or folder to the user's desktop trash (freedesktop.org
// trash specification, through GIO), with the information the desktop needs
// to restore it; on Windows to the recycle bin, through the shell's file
// operation with undo allowed. Returns an empty text on success, otherwise why it failed.
std::string MoveToTrash(const std::string& path);

}  // namespace korvalin
