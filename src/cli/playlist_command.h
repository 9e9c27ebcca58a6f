#pragma once

#include "cli/command_support.h"

namespace CLI {
class App;
}

namespace korvalin {

// Adds `korvalin playlist make|check|expand|copy` to `app`; when one of them
// is chosen, parsing leaves its work in `action`.
void AddPlaylistCommands(CLI::App& app, CommandAction& action);

}  // namespace korvalin
