#pragma once

#include <sys/types.h>

#include <string>

namespace korvalin {

// Makes the file writable by its owner (adds the owner write bit) and changes
// nothing else. Raises a Failure when the file cannot be reached or changed.
void SetAttributesNormal(const std::string& path);

// The same for a caller that has just read the file's mode (links followed):
// a file that is writable already costs no system call.
void SetAttributesNormal(const std::string& path, mode_t currentMode);

}  // namespace korvalin
