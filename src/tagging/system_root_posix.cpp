/*
 * Knows the POSIX root by exact text alone, without resolving links.
 */
#include "tagging/system_root.h"

namespace korvalin {

bool IsSystemRoot(std::string_view path) { return path == "/"; }

}  // namespace korvalin
