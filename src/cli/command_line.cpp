#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/output_stream.h"
#include "cli/printable.h"
#include "cli/tag_command.h"

namespace korvalin {

namespace {

// Messages from the core may name files: printed with their controls escaped.
// Usage errors name the program first, as every command's do, then point to
// the help. CLI11's messages quote the arguments, which may be file names.
std::string FailureMessage(const CLI::App* app, const CLI::Error& error) {
    const std::string what = error.what();
    return "korvalin: " + Printable(what) +
           CLI::FailureMessage::simple(app, error).substr(what.size());
}

// Edit distance in which swapping two neighbouring characters counts as one
// edit, the commonest slip of the fingers.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The option of `command` that `typed` most likely meant: the only one it
// begins, or the nearest within a third of its length.
std::optional<std::string> ClosestOption(const CLI::App& command, const std::string& typed) {
    // One letter after "-" says too little to guess from.
    if (!typed.starts_with("--")) return std::nullopt;
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    std::vector<std::string> extensions;
    for (const std::string& name : names) {
        if (typed.size() > 2 && name.starts_with(typed)) extensions.push_back(name);
    }
    if (extensions.size() == 1) return extensions.front();

    std::optional<std::string> best;
    std::size_t bestDistance = std::max<std::size_t>(1, typed.size() / 3) + 1;
    for (const std::string& name : names) {
        const std::size_t distance = EditDistance(typed, name);
        if (distance < bestDistance) best = name, bestDistance = distance;
    }
    return best;
}

// The command the line chose: the innermost subcommand that was given.
const CLI::App& ChosenCommand(const CLI::App& app) {
    const CLI::App* chosen = &app;
    while (!chosen->get_subcommands().empty()) chosen = chosen->get_subcommands().front();
    return *chosen;
}

// The first argument that `command` did not take, as a usage error; empty when
// it took them all.
std::string LeftOverArgument(const CLI::App& command) {
    const std::vector<std::string> left = command.remaining();
    if (left.empty()) return {};
    const std::string& argument = left.front();
    if (!argument.starts_with('-') || argument == "-") {
        return "korvalin: unexpected argument " + Printable(argument);
    }
    const std::string typed = argument.substr(0, argument.find('='));
    std::string message = "korvalin: unknown option " + Printable(typed);
    if (const auto closest = ClosestOption(command, typed)) {
        message += "; did you mean " + *closest + "?";
    }
    return message;
}

// The end of the program's own help: the tag command's, and where the other
// commands tell of themselves.
std::string AppFooter() {
    return TagHelpFooter() +
           "\n"
           "Undoing the last run on a folder: korvalin undo --help.\n"
           "Playlists and the run log: korvalin playlist --help, korvalin log --help.\n";
}

// The program's parser, with every command of the table declared on it.
struct CommandLine {
    CLI::App app{"Korvalin tags a whole MP3 collection from its file names.", "korvalin"};
    Subcommands commands;

    explicit CommandLine(const char* version) {
        app.failure_message(FailureMessage);
        app.set_version_flag("--version", std::string("korvalin ") + version);
        app.require_subcommand(1, 1);
        app.footer(AppFooter);
        commands.Declare(app, Commands());
    }
};

}  // namespace

int RunCommandLine(int argc, char** argv, const char* version) {
    const CommandLineConsole console;
    CommandLine line(version);
    try {
        line.app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // The help and the version go through our own output, which keeps the
        // reason when they cannot be written.
        std::ostringstream text;
        if (line.app.exit(error, text) != 0) return ExitNotStarted;
        OutputStream help(stdout);
        help.Write(text.str());
        return FinishOutput(help, ExitClean);
    }
    if (const std::string message = LeftOverArgument(ChosenCommand(line.app)); !message.empty()) {
        std::fprintf(stderr, "%s\nRun with --help for more information.\n", message.c_str());
        return ExitNotStarted;
    }
    return line.commands.RunChosen(stdout, stderr);
}

int ExplainWithoutWindow(const std::string& reason, const char* version) {
    CommandLine line(version);
    std::fprintf(stderr, "korvalin: %s\nTo tag from a terminal:\n\n%s", reason.c_str(),
                 line.app.help().c_str());
    return ExitNotStarted;
}

}  // namespace korvalin
