#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace CLI {
class App;
}

// The options by which a command says how it reports and where it logs,
// declared once for every command that takes them.
namespace korvalin {

// How a run over a folder shows what it does on the terminal.
struct CommandOutput {
    bool Quiet = false;  // no progress line, no summary, no error entries on stderr
    bool Json = false;   // the dry run's report and the summary as JSON lines
};

// `-n`, `-q`, `--log FILE` and `--json`, which the runs over a folder (tag,
// undo) take alike.
struct OutputOptions {
    bool DryRun = false;  // change nothing, write no log; print what would be done
    CommandOutput Output;
    std::optional<std::string> Log;  // the log to write, as typed
};

// What a command's help says of the options that mean something of its own
// there.
struct OutputOptionsHelp {
    const char* DryRun;
    const char* Log;
    const char* Json;
};

// Declares `-n,--dry-run`, `-q,--quiet`, `--log FILE` and `--json` on
// `command`, in that order, bound to `options`.
void DeclareOutputOptions(CLI::App& command, OutputOptions& options, const OutputOptionsHelp& help);

// Declares `--log FILE` alone, bound to `log`, for a command that chooses a
// log and prints nothing else of its own.
void DeclareLogOption(CLI::App& command, std::optional<std::string>& log, const char* help);

// Whether `log`, when given at all, names a file. When it does not, the usage
// error is printed on `err`.
bool LogChoiceNamesAFile(const std::optional<std::string>& log, std::FILE* err);

}  // namespace korvalin
