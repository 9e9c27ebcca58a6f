/*
 * Ties the `korvalin log` subcommands to the functions that do the work. Each row of LogCommands
 * pairs a declaring function, which binds options to an argument struct, with a running function
 * that later reads the same struct. The two subcommands that take a log share the templates
 * DeclareLogChoice and RunOnLog, which differ only in the footer and the work put into them.
 * DeclareLogCommands hands the table over; nothing runs at that point.
 */
#include "cli/log_command.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "cli/command_support.h"
#include "cli/exit_status.h"
#include "cli/log_maintenance.h"
#include "cli/output_options.h"
#include "cli/printable.h"
#include "platform/app_files.h"
#include "runlog/run_log.h"

namespace korvalin {

namespace {

// A function rather than a constant, since the folder it names depends on LogFilePath(). It
// describes the usual log even when --log is given on the same line.
std::string ArchiveFooter() {
    return "The log goes into the archive folder beside it, named after it (for the\n"
           "usual log, " +
           Printable(ArchiveFolderFor(LogFilePath())) +
           ", made when missing), as\n"
           "\"<name> YYYY-MM-DD .<extension>\" (\"korvalin 2026-03-05 .log\"), dated by its\n"
           "last entry; a second archive of that day adds to the first. The archive is\n"
           "written through a copy, whole, before the log is emptied. The log is locked\n"
           "meanwhile, so that no tagging run writes to it.\n"
           "\n"
           "Exit status:\n"
           "  0  done, or there was nothing to archive\n"
           "  1  the archive could not be written (the log is left as it was), or the\n"
           "     output could not be written\n"
           "  2  usage error, a log that is no regular file (a folder, a FIFO, a\n"
           "     device), or a run is writing the log; nothing was touched\n";
}

// Both sizes come from the constants, so this text follows when they change.
std::string CompactFooter() {
    return "A log longer than " + std::to_string(CompactedLogSize) + " bytes keeps its last " +
           std::to_string(LogCompactSize) +
           " bytes (its first line cut\n"
           "where the count falls) and a line end, through a copy that replaces it whole.\n"
           "The log is locked meanwhile, so that no tagging run writes to it.\n"
           "\n"
           "Exit status:\n"
           "  0  done, or the log was short enough or missing\n"
           "  1  the log could not be trimmed (it is left as it was), or the output could\n"
           "     not be written\n"
           "  2  usage error, a log that is no regular file (a folder, a FIFO, a\n"
           "     device), or a run is writing the log; nothing was touched\n";
}

// What `korvalin log archive|compact` take: `--log FILE`, the log to work on
// instead of the usual one.
struct LogChoice {
    // Unset means --log was not given; a set but empty string is a usage error.
    std::optional<std::string> Log;
};

template <std::string (*Footer)()>
void DeclareLogChoice(CLI::App& command, LogChoice& choice) {
    // Passed uncalled: CLI11 calls it when it prints the help, so other runs never build the text.
    command.footer(Footer);
    DeclareLogOption(command, choice.Log, "work on FILE instead of the usual log");
}

// The work on the chosen log, or the usage error of an empty --log.
template <int (*Work)(const std::string& logPath, std::FILE* out, std::FILE* err)>
int RunOnLog(const LogChoice& choice, std::FILE* out, std::FILE* err) {
    // Checked first, so that an empty name is neither made into a path nor taken for the usual
    // log.
    if (!LogChoiceNamesAFile(choice.Log, err)) return ExitNotStarted;
    return Work(choice.Log ? AbsoluteFromHere(*choice.Log) : LogFilePath(), out, err);
}

// Gives `path` an argument type, so that its row has the same shape as the others.
struct NoArguments {};

void DeclareNothing(CLI::App&, NoArguments&) {}

int RunPath(const NoArguments&, std::FILE* out, std::FILE* err) { return RunLogPath(out, err); }

// Both functions of a row must take the same argument struct.
const Command LogCommands[] = {
    {"archive", "Move the log's entries into a dated archive and empty the log.",
     DeclareLogChoice<ArchiveFooter>, RunOnLog<RunLogArchive>},
    {"compact", "Trim a log longer than 512 KiB to its tail.", DeclareLogChoice<CompactFooter>,
     RunOnLog<RunLogCompact>},
    {"path", "Print the path of the run log.", DeclareNothing, RunPath},
};

}  // namespace

void DeclareLogCommands(CLI::App& log, Subcommands& commands) {
    // At least one and at most one: `korvalin log` alone is a usage error.
    log.require_subcommand(1, 1);
    commands.Declare(log, LogCommands);
}

}  // namespace korvalin
