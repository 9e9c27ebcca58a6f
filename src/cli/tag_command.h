#pragma once

#include <cstdio>
#include <string>

#include "cli/output_options.h"
#include "tagging/run_tagging.h"

namespace CLI {
class App;
}

namespace korvalin {

// `korvalin tag FOLDER [options]` exits with ExitClean when the run logged no
// error entry, ExitErrors when it logged one (or its output could not be
// written), and ExitNotStarted for a usage error, a bad folder or a log it
// cannot write.

// What `korvalin tag` takes from its command line.
struct TagArguments {
    std::string Folder;
    std::string TagVersion = "id3v1";
    bool NoRecursive = false;
    bool NoAlbum = false;
    bool NoPlaylists = false;
    OutputOptions Output;
};

// Declares the tag command's arguments on `command`, bound to `arguments`.
void DeclareTagCommand(CLI::App& command, TagArguments& arguments);

// Runs the tagging run that the arguments ask for and prints its summary.
// Ctrl-C and SIGTERM stop the run before its next file while it is at work.
int RunTagCommand(const TagArguments& arguments, std::FILE* out, std::FILE* err);

// The end of the tag command's help: the files in use, examples and the exit
// statuses. Asked only when the help is shown.
std::string TagHelpFooter();

// The summary line: "12 files listed, 10 MP3 files taken up, 9 written, ...",
// naming the size of the undo record when it exceeds 100 MB.
std::string SummaryText(const RunSummary& summary, bool dryRun);
// The summary as one JSON object on one line ("undo_record_bytes" when the
// record exceeds 100 MB).
std::string SummaryJson(const RunSummary& summary, bool dryRun);

}  // namespace korvalin
