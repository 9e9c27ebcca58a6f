#pragma once

#include "cli/command_support.h"

namespace CLI {
class App;
}

namespace korvalin {

// Adds `korvalin log archive|compact|path` to `app`; when one of them is
// chosen, parsing leaves its work in `action`.
void AddLogCommands(CLI::App& app, CommandAction& action);

}  // namespace korvalin
