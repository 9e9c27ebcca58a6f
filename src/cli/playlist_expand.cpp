/*
 * Expands a playlist in place: entries that name folders or other playlists give way to the files
 * they hold. The arguments are checked first, then the lines are read and expanded in memory, and
 * the finished text replaces the old content in one call. The report comes last, so it describes
 * what is already on disk. Wrong arguments or a name with nothing behind it return ExitNotStarted;
 * a playlist that exists but cannot be read, expanded or replaced returns ExitErrors.
 */
#include "cli/playlist_expand.h"

#include <string>
#include <vector>

#include "base/error.h"
#include "base/path_functions.h"
#include "cli/command_support.h"
#include "cli/exit_status.h"
#include "cli/output_stream.h"
#include "cli/printable.h"
#include "platform/file_access.h"
#include "platform/replace_file.h"
#include "playlist/playlist_expansion.h"
#include "playlist/playlist_lines.h"

namespace korvalin {

namespace {
constexpr const char* Source = "playlist expand";
}  // namespace

int RunPlaylistExpand(const PlaylistExpandOptions& options, std::FILE* out, std::FILE* err) {
    const std::string types = CleanTypes(options.Types);
    if (types.empty()) {
        PrintError(err, "--types needs at least one extension, such as mp3");
        return ExitNotStarted;
    }
    if (options.File.empty()) {
        PrintError(err, "an empty name names no playlist");
        return ExitNotStarted;
    }
    const std::string path = AbsoluteFromHere(options.File);
    std::vector<std::string> lines;
    try {
        lines = ReadPlaylistLines(path, Source);
    } catch (const Failure& failure) {
        // Nothing at all by that name is a slip in FILE; something that
        // cannot be read as a playlist (a folder, a pipe, a device, a file
        // that is too large) says what is wrong with it.
        if (!ExistsAt(path)) {
            PrintError(err, "no such playlist: " + options.File);
            return ExitNotStarted;
        }
        PrintError(err, failure.Record().Description);
        return ExitErrors;
    }
    // Taken from the absolute path, so the folder handed to the expansion does not depend on how
    // FILE was typed.
    const std::string folder = SplitFolderAndName(path).Folder;

    OutputStream output(out);
    const std::string name = Printable(path);
    PlaylistExpansion expansion;
    try {
        expansion = ExpandPlaylistLines(lines, folder, types);
        // Returning here skips the replacement, so a playlist with nothing to expand is not
        // rewritten.
        if (expansion.Expanded.empty()) {
            output.Write(name + ": no entry names a folder or a playlist; left as it is\n");
            return FinishOutput(output, ExitClean, err);
        }
        ReplaceFileContent(path, expansion.Text);
    } catch (const Failure& failure) {
        PrintError(err, failure.Record().Description);
        return FinishOutput(output, ExitErrors, err);
    }
    // Reached only after ReplaceFileContent returned without a Failure; otherwise these lines
    // would claim expansions that the file does not hold.
    for (const ExpandedEntry& entry : expansion.Expanded) {
        output.Write(name + ": expanded " + Printable(entry.Entry) + " into " +
                     Count(static_cast<std::int64_t>(entry.Files), "file", "files") + "\n");
    }
    output.Write(name + ": " + Count(expansion.Entries, "entry", "entries") + " now\n");
    return FinishOutput(output, ExitClean, err);
}

}  // namespace korvalin
