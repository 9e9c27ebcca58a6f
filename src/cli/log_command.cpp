#include "cli/log_command.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>

#include "cli/exit_status.h"
#include "cli/log_maintenance.h"
#include "cli/printable.h"
#include "platform/app_files.h"
#include "runlog/run_log.h"

namespace korvalin {

namespace {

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

// `--log FILE`: the log to work on instead of the usual one.
struct LogChoice {
    std::optional<std::string> Log;

    void AddTo(CLI::App* command) {
        command->add_option("--log", Log, "work on FILE instead of the usual log")
            ->option_text("FILE");
    }
    // The path to work on; empty for an empty FILE.
    std::string Path() const { return Log ? AbsoluteFromHere(*Log) : LogFilePath(); }
};

// Stores `run` in `action` when `command` is chosen.
template <typename Run>
void OnChosen(CLI::App* command, CommandAction& action, Run run) {
    // Left-over arguments are checked after parsing, so that an unknown
    // option can be answered with the one that was probably meant.
    command->allow_extras();
    command->callback([&action, run] { action = run; });
}

// The work on the chosen log, or the usage error of an empty --log.
template <typename Work>
CommandAction OnLog(std::shared_ptr<LogChoice> choice, Work work) {
    return [choice, work] {
        const std::string path = choice->Path();
        if (path.empty()) {
            std::fprintf(stderr, "korvalin: --log needs a file name\n");
            return ExitNotStarted;
        }
        return work(path);
    };
}

}  // namespace

void AddLogCommands(CLI::App& app, CommandAction& action) {
    CLI::App* log = app.add_subcommand("log", "Archive, trim or find the run log.");
    log->require_subcommand(1, 1);

    const auto archiveLog = std::make_shared<LogChoice>();
    CLI::App* archive = log->add_subcommand(
        "archive", "Move the log's entries into a dated archive and empty the log.");
    archive->footer(ArchiveFooter);
    archiveLog->AddTo(archive);
    OnChosen(archive, action,
             OnLog(archiveLog, [](const std::string& path) { return RunLogArchive(path); }));

    const auto compactLog = std::make_shared<LogChoice>();
    CLI::App* compact =
        log->add_subcommand("compact", "Trim a log longer than 512 KiB to its tail.");
    compact->footer(CompactFooter);
    compactLog->AddTo(compact);
    OnChosen(compact, action,
             OnLog(compactLog, [](const std::string& path) { return RunLogCompact(path); }));

    CLI::App* path = log->add_subcommand("path", "Print the path of the run log.");
    OnChosen(path, action, [] { return RunLogPath(); });
}

}  // namespace korvalin
