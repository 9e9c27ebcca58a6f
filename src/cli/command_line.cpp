#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>

#include "cli/output_stream.h"
#include "cli/printable.h"
#include "cli/tag_command.h"
#include "platform/hooks.h"
#include "platform/text.h"

namespace korvalin {

namespace {

// Messages from the core may name files: printed with their controls escaped.
void PrintMessage(const std::string& text, const std::string& title, MessageIcon /*icon*/) {
    std::fprintf(stderr, "%s: %s\n", Printable(title).c_str(), Printable(text).c_str());
}

// CLI11's messages quote the arguments, which may be file names.
std::string FailureMessage(const CLI::App* app, const CLI::Error& error) {
    const std::string what = error.what();
    return Printable(what) + CLI::FailureMessage::simple(app, error).substr(what.size());
}

}  // namespace

int RunCommandLine(int argc, char** argv, const char* version) {
    // A reader that goes away (`korvalin tag X --dry-run | head`) must make
    // the write fail, so that the run can say so and exit with a status,
    // rather than kill the process halfway through the run.
    std::signal(SIGPIPE, SIG_IGN);
    InstallHooks({.MessageBox = PrintMessage, .PumpMessages = {}});

    CLI::App app{"Korvalin tags a whole MP3 collection from its file names.", "korvalin"};
    app.failure_message(FailureMessage);
    app.set_version_flag("--version", std::string("korvalin ") + version);
    app.require_subcommand(1, 1);

    RunOptions options;
    bool quiet = false;
    bool noRecursive = false;
    bool noAlbum = false;
    bool noPlaylists = false;
    std::string tagVersion = "id3v1";

    CLI::App* tag =
        app.add_subcommand("tag", "Tag every MP3 file under FOLDER from its name and folder.");
    tag->add_option("FOLDER", options.StartFolder, "the folder to start with")->required();
    tag->add_option("--tag", tagVersion, "which tag to write (default id3v1)")
        ->check(CLI::IsMember({"id3v1", "id3v2"}, CLI::ignore_case))
        ->option_text("id3v1|id3v2");
    tag->add_flag("--no-recursive", noRecursive, "only the files directly in FOLDER");
    tag->add_flag("--no-album", noAlbum, "leave the Album field alone");
    tag->add_flag("--no-playlists", noPlaylists,
                  "write no playlist into the first-level subfolders");
    tag->add_flag("--dry-run", options.DryRun,
                  "change nothing, write no log; print what would change");
    tag->add_flag("--quiet", quiet, "no progress display and no summary");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // The help and the version go through our own output, which keeps the
        // reason when they cannot be written.
        std::ostringstream text;
        if (app.exit(error, text) != 0) return ExitNotStarted;
        OutputStream output(stdout);
        output.Write(text.str());
        return FinishOutput(output, ExitClean);
    }
    options.TagVersion = ToLower(tagVersion) == "id3v2" ? TagVersion::ID3v2 : TagVersion::ID3v1;
    options.Recursive = !noRecursive;
    options.AlbumFromFolder = !noAlbum;
    options.TopLevelPls = !noPlaylists;
    return RunTagCommand(options, quiet);
}

}  // namespace korvalin
