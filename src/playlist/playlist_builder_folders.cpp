// The operations of PlaylistBuilder that read, expand, check and copy
// playlists already on disk.

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/error.h"
#include "base/path_functions.h"
#include "base/text.h"
#include "platform/file_access.h"
#include "platform/file_operations.h"
#include "playlist/folder_listing.h"
#include "playlist/playlist_builder.h"
#include "playlist/playlist_entry.h"
#include "playlist/playlist_lines.h"
#include "playlist/playlist_names.h"

namespace korvalin {

void PlaylistBuilder::Load(const std::string& path, bool append) {
    if (!append) Clear();
    // Comment and extended-M3U lines begin with "#"; blank lines stay.
    for (std::string& line : ReadPlaylistLines(path, "CPlayList.LoadPls")) {
        if (!IsPlaylistComment(line)) entries_.push_back(std::move(line));
    }
}

void PlaylistBuilder::ExpandEntries(const std::string& types) {
    const std::vector<std::string> extensions = SplitText(types, ",", false);

    std::vector<std::string> expanded;
    std::vector<std::string> candidates;
    for (const std::string& entry : entries_) {
        std::string item = entry;
        if (item.starts_with('<')) {
            // A three-character marker stands in front of the path.
            const std::size_t length = CharCount(item);
            if (length < 3) {
                throw Failure(errors::InvalidArgument, "CPlayList.ConvertFromFolders",
                              "The entry " + item + " is too short for its \"<\" marker.");
            }
            item = RightChars(item, length - 3);
        }

        candidates.clear();
        if (SplitPath(item, PathExtension) == "m3u") {
            PlaylistBuilder playlist;
            playlist.Load(item, false);
            const std::string folder = SplitPath(item, PathFolder, true);
            for (const std::string& listed : playlist.entries_) {
                candidates.push_back(ResolvePlaylistEntry(listed, folder));
            }
        } else if (FolderExists(item)) {
            // A file passes FolderExists too; listed as a folder it holds nothing.
            candidates = FilePathsIn(item);
        }

        for (std::string& candidate : candidates) {
            const std::string extension = SplitPath(candidate, PathExtension);
            for (const std::string& type : extensions) {
                if (SameText(extension, type)) {
                    expanded.push_back(std::move(candidate));
                    break;
                }
            }
        }
    }
    entries_ = std::move(expanded);
}

bool PlaylistBuilder::DropMissing() {
    // Relative entries are taken from Folder by joining paths; the process's
    // current folder is left alone.
    if (Trim(folder_).empty()) {
        throw FileSystemFailure("CPlayList.VerifyItems", "No folder", "in PlsPath", ENOENT);
    }
    const std::string folder = WithSeparator(folder_);
    UnderSource("CPlayList.VerifyItems", [&] { return FolderHandle::Open(folder); });

    std::vector<std::string> kept;
    kept.reserve(entries_.size());
    for (std::string& entry : entries_) {
        // A stream or a page is no file, and not for this check to judge.
        if (IsUrlEntry(entry)) {
            kept.push_back(std::move(entry));
            continue;
        }
        const std::string path = ResolvePlaylistEntry(entry, folder);
        if (OrdinaryFileExists(path)) kept.push_back(std::move(entry));
    }
    const bool removed = kept.size() != entries_.size();
    entries_ = std::move(kept);
    return removed;
}

std::vector<std::string> PlaylistBuilder::CopyPlaylists(const std::string& target) {
    namespace fs = std::filesystem;
    const std::string source = "CPlayList.CopyPls";
    // Copying the playlists onto themselves would first delete them. The
    // folders' own identities decide too: std::filesystem cannot tell on
    // Windows, where it opens no folder to compare.
    std::error_code sameError;
    if (fs::equivalent(WithSeparator(folder_), WithSeparator(target), sameError)) return {};
    try {
        if (FolderHandle::Open(WithSeparator(folder_)).Identity() ==
            FolderHandle::Open(WithSeparator(target)).Identity()) {
            return {};
        }
    } catch (const Failure&) {
        // A folder that cannot be opened is not the other one; the copy says why.
    }

    DeleteNumberedPlaylists(target, prefix_);
    RaiseWorkStatus(-1, 0, "Copying playlists...");
    CreateFolderPath(target);
    const FolderHandle from =
        UnderSource(source, [&] { return FolderHandle::Open(WithSeparator(folder_)); });
    const FolderHandle to =
        UnderSource(source, [&] { return FolderHandle::Open(WithSeparator(target)); });
    std::vector<std::string> names;
    for (const FolderEntry& entry : from.List()) {
        // Only the playlists themselves: a link is neither read through (it
        // may lead to anything the user can read) nor copied.
        if (entry.Kind == EntryKind::File && !entry.Name.starts_with('.') &&
            IsNumberedPlaylist(entry.Name, prefix_)) {
            names.push_back(entry.Name);
        }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // Through a copy beside the target, never through a link there: a
        // failure leaves each target whole, old or new.
        UnderSource(source, [&] {
            const FileHandle playlist = from.OpenFile(name, FileAccess::Read);
            to.ReplaceFile(name, ReadPlaylistBytes(playlist, from.PathOf(name), source));
        });
    }
    return names;
}

}  // namespace korvalin
