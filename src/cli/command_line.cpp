#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/path_functions.h"
#include "base/text.h"
#include "cli/command_support.h"
#include "cli/console.h"
#include "cli/log_command.h"
#include "cli/output_stream.h"
#include "cli/playlist_command.h"
#include "cli/printable.h"
#include "cli/tag_command.h"
#include "cli/undo_command.h"
#include "platform/app_files.h"
#include "platform/executable_path.h"
#include "settings/settings_store.h"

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

// The end of the help: the files in use, examples and the exit statuses.
// Asked only when the help is shown.
std::string HelpFooter() {
    const std::string log = Printable(LogFilePath());
    const std::string settings =
        Printable(JoinPath(SettingsFolder(), ExecutableBaseName() + ".ini"));
    return "Files:\n"
           "  log       " +
           log +
           " (--log FILE writes the run's block elsewhere)\n"
           "  settings  " +
           settings +
           "\n"
           "  journals  " +
           Printable(JournalFolderPath()) +
           " (what undoing an interrupted run needs)\n"
           "  undo      " +
           Printable(UndoFolderPath()) +
           " (korvalin undo; beside FILE with --log FILE)\n"
           "\n"
           "Examples:\n"
           "  korvalin tag ~/Music                  tag every MP3 file under ~/Music\n"
           "  korvalin tag ~/Music -n               show what would change, change nothing\n"
           "  korvalin tag ~/Music --tag id3v2 -q   write ID3v2 tags, print nothing\n"
           "  korvalin tag . --no-album --log run.log\n"
           "                                        keep the albums, log to ./run.log\n"
           "  korvalin tag ~/Music -n --json        the changes as JSON, one object a line\n"
           "\n"
           "Exit status:\n"
           "  0    the run logged no error entry\n"
           "  1    the run logged at least one error entry, or the output could not be\n"
           "       written\n"
           "  2    usage error, a bad or missing folder, the root folder, a log that cannot\n"
           "       be opened, or another run at work on the folder or log; nothing was\n"
           "       touched\n"
           "  130  stopped by Ctrl-C (SIGINT); 143 stopped by SIGTERM. A second signal\n"
           "       ends the program at once\n";
}

// The end of the program's own help: the tag command's, and where the other
// commands tell of themselves.
std::string AppFooter() {
    return HelpFooter() +
           "\n"
           "Undoing the last run on a folder: korvalin undo --help.\n"
           "Playlists and the run log: korvalin playlist --help, korvalin log --help.\n";
}

// What the command line takes, bound to the options of `app`.
struct Arguments {
    RunOptions options;
    TagCommandOutput output;
    bool noRecursive = false;
    bool noAlbum = false;
    bool noPlaylists = false;
    std::optional<std::string> logPath;
    std::string tagVersion = "id3v1";
};

struct CommandLine {
    CLI::App app{"Korvalin tags a whole MP3 collection from its file names.", "korvalin"};
    CLI::App* tag = nullptr;
    Arguments arguments;
    // The work of the command chosen, for the commands beside tag.
    CommandAction action;

    explicit CommandLine(const char* version) {
        app.failure_message(FailureMessage);
        app.set_version_flag("--version", std::string("korvalin ") + version);
        app.require_subcommand(1, 1);
        app.footer(AppFooter);

        Arguments& a = arguments;
        tag =
            app.add_subcommand("tag", "Tag every MP3 file under FOLDER from its name and folder.");
        tag->footer(HelpFooter);
        // Left-over arguments are checked after parsing, so that an unknown
        // option can be answered with the one that was probably meant.
        tag->allow_extras();
        tag->add_option("FOLDER", a.options.StartFolder, "the folder to start with")->required();
        tag->add_option("--tag", a.tagVersion, "which tag to write (default id3v1)")
            ->check(CLI::IsMember({"id3v1", "id3v2"}, CLI::ignore_case))
            ->option_text("id3v1|id3v2");
        tag->add_flag("--no-recursive", a.noRecursive, "only the files directly in FOLDER");
        tag->add_flag("--no-album", a.noAlbum, "leave the Album field alone");
        tag->add_flag("--no-playlists", a.noPlaylists,
                      "write no playlist into the first-level subfolders");
        tag->add_flag("-n,--dry-run", a.options.DryRun,
                      "change nothing, write no log; print what would change");
        tag->add_flag("-q,--quiet", a.output.Quiet,
                      "no progress display, no summary, no error entries on stderr");
        tag->add_option("--log", a.logPath, "append the run's log block to FILE")
            ->option_text("FILE");
        tag->add_flag("--json", a.output.Json,
                      "the dry run's changes and the summary as JSON lines");

        // The other commands: the one chosen leaves its work in `action`.
        AddUndoCommand(app, action);
        AddPlaylistCommands(app, action);
        AddLogCommands(app, action);
    }
};

}  // namespace

int RunCommandLine(int argc, char** argv, const char* version) {
    const CommandLineConsole console;
    CommandLine line(version);
    Arguments& a = line.arguments;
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
    if (line.action) return line.action();
    if (a.logPath) {
        if (a.logPath->empty()) {
            std::fprintf(stderr, "korvalin: --log needs a file name\n");
            return ExitNotStarted;
        }
        // Made absolute here, so that the summary names the file wherever it
        // is read, and two spellings of one log exclude each other's runs.
        a.options.LogPath = IsAbsolutePath(*a.logPath) ? WithOwnSeparators(*a.logPath)
                                                       : AbsoluteFromHere(*a.logPath);
    }
    a.options.TagVersion = ToLower(a.tagVersion) == "id3v2" ? TagVersion::Id3v2 : TagVersion::Id3v1;
    a.options.Recursive = !a.noRecursive;
    a.options.AlbumFromFolder = !a.noAlbum;
    a.options.PlaylistPerTopFolder = !a.noPlaylists;
    return RunTagCommand(a.options, a.output);
}

int ExplainWithoutWindow(const std::string& reason, const char* version) {
    CommandLine line(version);
    std::fprintf(stderr, "korvalin: %s\nTo tag from a terminal:\n\n%s", reason.c_str(),
                 line.app.help().c_str());
    return ExitNotStarted;
}

}  // namespace korvalin
