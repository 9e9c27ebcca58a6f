/*
 * Passes errno through unchanged, so a call made in between could overwrite it.
 */
#include <cerrno>

#include "cli/output_error.h"

namespace korvalin {

int LastOutputError() { return errno; }

}  // namespace korvalin
