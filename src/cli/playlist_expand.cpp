#include "cli/playlist_expand.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/path_functions.h"
#include "base/text.h"
#include "cli/command_support.h"
#include "cli/exit_status.h"
#include "cli/output_stream.h"
#include "cli/printable.h"
#include "platform/file_access.h"
#include "platform/replace_file.h"
#include "playlist/playlist_builder.h"
#include "playlist/playlist_entry.h"
#include "playlist/playlist_lines.h"

namespace korvalin {

namespace {

constexpr const char* Source = "playlist expand";

// The types as the playlist builder takes them: "mp3,ogg", each trimmed and
// without a leading dot, so that ".MP3, ogg" means the same.
std::string CleanTypes(const std::string& types) {
    std::string clean;
    for (const std::string& field : SplitText(types, ",", true)) {
        std::string type = Trim(field);
        if (type.starts_with('.')) type.erase(0, 1);
        if (type.empty()) continue;
        if (!clean.empty()) clean += ',';
        clean += type;
    }
    return clean;
}

// What an entry that leads to `path` holds, when it names a folder or an M3U
// playlist; nothing otherwise.
std::optional<std::vector<std::string>> Contents(const std::string& path,
                                                 const std::string& types) {
    const EntryKind kind = KindAt(path);
    const bool folder = kind == EntryKind::Folder;
    const bool playlist = kind == EntryKind::File && SplitPath(path, PathExtension) == "m3u";
    if (!folder && !playlist) return std::nullopt;
    PlaylistBuilder one;
    one.Add(path);
    one.ExpandEntries(types);
    std::vector<std::string> files = one.Entries();
    // A folder lists its files in no particular order; a playlist keeps its own.
    if (folder) std::sort(files.begin(), files.end());
    return files;
}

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
    const std::string folder = SplitFolderAndName(path).Folder;

    OutputStream output(out);
    const std::string name = Printable(path);
    struct Expanded {
        std::string Entry;
        std::size_t Files;
    };
    std::vector<Expanded> expanded;
    std::int64_t entries = 0;
    try {
        const std::string text = RewritePlaylist(lines, [&](const std::string& entry) {
            std::optional<std::vector<std::string>> files;
            if (!IsUrlEntry(entry)) files = Contents(ResolvePlaylistEntry(entry, folder), types);
            if (!files) {
                ++entries;
                return std::vector<std::string>{entry};
            }
            expanded.push_back({entry, files->size()});
            entries += static_cast<std::int64_t>(files->size());
            return std::move(*files);
        });
        if (expanded.empty()) {
            output.Write(name + ": no entry names a folder or a playlist; left as it is\n");
            return FinishOutput(output, ExitClean, err);
        }
        ReplaceFileContent(path, text);
    } catch (const Failure& failure) {
        PrintError(err, failure.Record().Description);
        return FinishOutput(output, ExitErrors, err);
    }
    for (const Expanded& entry : expanded) {
        output.Write(name + ": expanded " + Printable(entry.Entry) + " into " +
                     Count(static_cast<std::int64_t>(entry.Files), "file", "files") + "\n");
    }
    output.Write(name + ": " + Count(entries, "entry", "entries") + " now\n");
    return FinishOutput(output, ExitClean, err);
}

}  // namespace korvalin
