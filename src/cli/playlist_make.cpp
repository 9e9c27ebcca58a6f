#include "cli/playlist_make.h"

#include <algorithm>
#include <vector>

#include "base/error.h"
#include "base/path_functions.h"
#include "base/text.h"
#include "base/wildcard.h"
#include "cli/command_support.h"
#include "cli/exit_status.h"
#include "cli/old_playlists.h"
#include "cli/output_stream.h"
#include "cli/printable.h"
#include "platform/file_access.h"
#include "platform/file_search.h"
#include "playlist/playlist_builder.h"
#include "playlist/playlist_names.h"

namespace korvalin {

namespace {

// Comma-separated name masks, matched ignoring case, as "*.mp3" is meant to
// take "Song.MP3" too.
class NameMasks {
  public:
    // Raises a Failure for an invalid mask ("[z-a]").
    explicit NameMasks(const std::string& masks) {
        for (const std::string& field : SplitText(masks, ",", true)) {
            if (!field.empty()) masks_.emplace_back(FoldCase(field));
        }
    }

    bool Empty() const { return masks_.empty(); }

    bool Match(std::string_view name) const {
        const std::string folded = FoldCase(name);
        return std::any_of(masks_.begin(), masks_.end(),
                           [&](const WildcardPattern& mask) { return mask.Matches(folded); });
    }

  private:
    std::vector<WildcardPattern> masks_;
};

// A file's place in the playlist: a folder's own files in name order, then
// those of each of its subfolders in name order, as a listing sorted by name
// would give them.
struct SortKey {
    std::vector<std::string> Folders;
    std::string Name;
    std::string Path;
    auto operator<=>(const SortKey& other) const {
        if (const auto order = Folders <=> other.Folders; order != 0) return order;
        return Name <=> other.Name;
    }
};

SortKey KeyOf(std::string path) {
    SortKey key;
    const FolderAndName split = SplitFolderAndName(path);
    key.Folders = SplitText(split.Folder, std::string(1, NativeStyle.Separator), true);
    key.Name = split.Name;
    key.Path = std::move(path);
    return key;
}

// The files to list, in playlist order; folders that cannot be read are
// reported and counted in `errors`.
std::vector<std::string> FindFiles(const std::string& folder, bool recursive,
                                   const NameMasks& masks, std::FILE* err, int& errors) {
    std::vector<std::string> found;
    std::int64_t count = 0;
    SearchFiles(found, count, folder, recursive, false, "", "",
                [&](const std::string&, const ErrorRecord& error) {
                    PrintError(err, error.Description);
                    ++errors;
                });
    std::vector<SortKey> keys;
    for (std::string& path : found) {
        if (masks.Match(SplitFolderAndName(path).Name)) keys.push_back(KeyOf(std::move(path)));
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> files;
    files.reserve(keys.size());
    for (SortKey& key : keys) files.push_back(std::move(key.Path));
    return files;
}

}  // namespace

int RunPlaylistMake(const PlaylistMakeOptions& options, std::FILE* out, std::FILE* err) {
    const std::string folder = AbsoluteFromHere(options.Folder);
    if (folder.empty() || KindAt(folder) != EntryKind::Folder) {
        PrintError(err, "no such folder: " + options.Folder);
        return ExitNotStarted;
    }
    std::string name = options.Name.value_or(SplitFolderAndName(folder).Name);
    if (name.empty() && !options.Name) name = "playlist";  // the root folder has no name
    if (const std::string problem = PlaylistNameProblem(name); !problem.empty()) {
        PrintError(err, "--name " + name + ": " + problem);
        return ExitNotStarted;
    }
    std::optional<NameMasks> masks;
    try {
        masks.emplace(options.Pattern);
    } catch (const Failure& failure) {
        PrintError(err, "--pattern: " + failure.Record().Description);
        return ExitNotStarted;
    }
    if (masks->Empty()) {
        PrintError(err, "--pattern needs at least one mask, such as *.mp3");
        return ExitNotStarted;
    }
    const std::string target = options.Out ? AbsoluteFromHere(*options.Out) : folder;
    if (target.empty()) {
        PrintError(err, "--out needs a folder");
        return ExitNotStarted;
    }

    int errors = 0;
    const std::vector<std::string> files =
        FindFiles(folder, options.Recursive, *masks, err, errors);
    if (files.empty()) {
        // An empty playlist would replace a good one for the sake of a typing
        // slip in the pattern.
        PrintError(
            err, "no file in " + folder + " matches " + options.Pattern + "; nothing was written");
        return ExitNotStarted;
    }

    PlaylistBuilder playlist;
    playlist.Folder(target);
    playlist.Prefix(name);
    playlist.SinglePlaylist(options.MaxEntries == 0);
    playlist.MaxEntries(options.MaxEntries);
    playlist.Shuffled(options.Shuffle);
    playlist.DatedPrefix(options.Dated);
    playlist.TrashOldPlaylists(true);
    for (const std::string& file : files) playlist.Add(file);

    OutputStream output(out);
    std::optional<OldPlaylists> old;
    if (!playlist.SinglePlaylist()) old.emplace(target, name);
    playlist.WorkStatus = [&](std::int64_t current, std::int64_t total,
                              const std::string& message) {
        if (message != "Creating playlists...") return;
        // Raised once the old playlists are gone, before the first is written.
        if (current == 0) {
            if (old) old->LookAgain();
            return;
        }
        const std::string number =
            playlist.SinglePlaylist() ? std::string() : FormatPlaylistNumber(current, total);
        output.Write(Printable(PlaylistFileName(target, playlist.Prefix(), number)) + "\n");
    };
    bool saved = false;
    try {
        playlist.Save();
        saved = true;
    } catch (const Failure& failure) {
        PrintError(err, failure.Record().Description);
        ++errors;
    }

    for (const std::string& entry : playlist.LeftOutEntries()) {
        PrintError(err, entry + ": left out, as a line of a playlist cannot hold a line break");
        ++errors;
    }
    const std::string playlists = Count(playlist.PlaylistsWritten(), "playlist", "playlists");
    const auto listed = static_cast<std::int64_t>(files.size() - playlist.LeftOutEntries().size());
    std::string summary = saved ? Count(listed, "file", "files") + " in " + playlists
                                : playlists + " written before the failure";
    if (old) {
        for (const std::string& path : old->Stayed()) {
            PrintError(err, path + ": could not be moved to the trash");
            ++errors;
        }
        if (old->Trashed() > 0) {
            summary += "; " + Count(old->Trashed(), "old playlist", "old playlists") +
                       " moved to the trash";
        }
    }
    output.Write(summary + "\n");
    return FinishOutput(output, errors == 0 ? ExitClean : ExitErrors, err);
}

}  // namespace korvalin
