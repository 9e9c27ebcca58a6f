#pragma once

#include "cli/command.h"

namespace CLI {
class App;
}

namespace korvalin {

// Declares `korvalin log archive|compact|path` on `log`, the log command's
// parser; the one chosen runs through RunChosenCommand.
void DeclareLogCommands(CLI::App& log, Subcommands& commands);

}  // namespace korvalin
