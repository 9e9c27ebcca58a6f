#pragma once

#include "cli/command.h"

namespace CLI {
class App;
}

namespace korvalin {

// Declares `korvalin playlist make|check|expand|copy` on `playlist`, the
// playlist command's parser; the one chosen runs through RunChosenCommand.
void DeclarePlaylistCommands(CLI::App& playlist, Subcommands& commands);

}  // namespace korvalin
