#pragma once

#include <cstdio>
#include <string>

#include "cli/output_options.h"

namespace CLI {
class App;
}

namespace korvalin {

// What `korvalin undo FOLDER [options]` takes from its command line.
struct UndoArguments {
    std::string Folder;
    OutputOptions Output;
};

// Declares the undo command's arguments on `command`, bound to `arguments`.
void DeclareUndoCommand(CLI::App& command, UndoArguments& arguments);

// Undoes the last run on the folder and prints the summary. Exits as
// `korvalin tag` does: ExitClean, ExitErrors when the undo logged an error
// entry (a file left alone or not put back), ExitNotStarted when it could not
// start, and the signal's status after Ctrl-C or SIGTERM.
int RunUndoCommand(const UndoArguments& arguments, std::FILE* out, std::FILE* err);

}  // namespace korvalin
