#pragma once

#include <string>

namespace korvalin {

// Makes the file writable by its owner (adds the owner write bit) and changes
// nothing else. Raises a Failure when the file cannot be reached or changed.
void SetAttributesNormal(const std::string& path);

}  // namespace korvalin
