#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <string>

#include "cli/tag_command.h"
#include "platform/text.h"

namespace korvalin {

int RunCommandLine(int argc, char** argv, const char* version) {
    CLI::App app{"Korvalin tags a whole MP3 collection from its file names.", "korvalin"};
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
        return app.exit(error) == 0 ? ExitClean : ExitNotStarted;
    }
    options.TagVersion = ToLower(tagVersion) == "id3v2" ? TagVersion::ID3v2 : TagVersion::ID3v1;
    options.Recursive = !noRecursive;
    options.AlbumFromFolder = !noAlbum;
    options.TopLevelPls = !noPlaylists;
    return RunTagCommand(options, quiet);
}

}  // namespace korvalin
