#pragma once

#include "base/hooks.h"

namespace korvalin {

// The hooks of the window front: messages in a modal message box, and a yield
// that handles the pending events. Called from a run's thread, a message is
// shown by the window's thread later and the yield does nothing.
Hooks WindowHooks();

}  // namespace korvalin
