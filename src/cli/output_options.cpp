/*
 * Binds options to variables of the caller, which CLI11 fills while parsing, so those variables
 * must outlive the parser.
 */
#include "cli/output_options.h"

#include <CLI/CLI.hpp>

namespace korvalin {

void DeclareOutputOptions(CLI::App& command, OutputOptions& options,
                          const OutputOptionsHelp& help) {
    command.add_flag("-n,--dry-run", options.DryRun, help.DryRun);
    command.add_flag("-q,--quiet", options.Output.Quiet,
                     "no progress display, no summary, no error entries on stderr");
    // Goes through the shared declaration, so that --log is spelled and shown alike in every
    // command that takes it.
    DeclareLogOption(command, options.Log, help.Log);
    command.add_flag("--json", options.Output.Json, help.Json);
}

void DeclareLogOption(CLI::App& command, std::optional<std::string>& log, const char* help) {
    command.add_option("--log", log, help)->option_text("FILE");
}

bool LogChoiceNamesAFile(const std::optional<std::string>& log, std::FILE* err) {
    // An option left out passes; only `--log ""` is refused.
    if (log && log->empty()) {
        std::fprintf(err, "korvalin: --log needs a file name\n");
        return false;
    }
    return true;
}

}  // namespace korvalin
