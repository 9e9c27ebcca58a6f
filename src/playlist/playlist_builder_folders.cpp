// The operations of PlaylistBuilder that read, convert, check and copy playlists
// already on disk.

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/error.h"
#include "platform/file_access.h"
#include "platform/file_operations.h"
#include "platform/file_search.h"
#include "base/path_functions.h"
#include "base/text.h"
#include "playlist/playlist_builder.h"
#include "playlist/folder_listing.h"
#include "playlist/playlist_entry.h"
#include "playlist/playlist_lines.h"
#include "playlist/playlist_names.h"

namespace korvalin {

namespace {

void IgnoreUnlisted(const std::string&, const ErrorRecord&) {}

// The content of the regular file `name` of `folder`; a link there is refused.
std::string ReadWholeFile(const FolderHandle& folder, const std::string& name) {
    const FileHandle file = folder.OpenFile(name, FileAccess::Read);
    std::string content;
    char buffer[65536];
    for (std::size_t got; (got = file.ReadAt(content.size(), buffer, sizeof buffer)) > 0;) {
        content.append(buffer, got);
    }
    return content;
}

}  // namespace

void PlaylistBuilder::LoadPls(const std::string& sFile, bool bAppend) {
    if (!bAppend) ClearAllFiles();
    // Comment and extended-M3U lines begin with "#"; blank lines stay.
    for (std::string& line : ReadPlaylistLines(sFile, "CPlayList.LoadPls")) {
        if (!IsPlaylistComment(line)) files_.push_back(std::move(line));
    }
}

void PlaylistBuilder::ConvertFromFolders(const std::string& sFileTypes) {
    const std::vector<std::string> types = SplitText(sFileTypes, ",", false);

    std::vector<std::string> converted;
    std::vector<std::string> candidates;
    for (const std::string& entry : files_) {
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
            playlist.LoadPls(item, false);
            const std::string folder = SplitPath(item, PathFolder, true);
            for (const std::string& listed : playlist.files_) {
                candidates.push_back(ResolvePlaylistEntry(listed, folder));
            }
        } else if (FolderExists(item)) {
            // A file passes FolderExists too; listed as a folder it holds nothing.
            std::int64_t count = 0;
            SearchFiles(candidates, count, item, false, false, "", "", IgnoreUnlisted);
        }

        for (std::string& candidate : candidates) {
            const std::string extension = SplitPath(candidate, PathExtension);
            for (const std::string& type : types) {
                if (SameText(extension, type)) {
                    converted.push_back(std::move(candidate));
                    break;
                }
            }
        }
    }
    files_ = std::move(converted);
}

bool PlaylistBuilder::VerifyItems() {
    // Relative entries are taken from PlsPath by joining paths; the process's
    // current folder is left alone.
    if (Trim(plsPath_).empty()) {
        throw FileSystemFailure("CPlayList.VerifyItems", "No folder", "in PlsPath", ENOENT);
    }
    const std::string folder = WithSeparator(plsPath_);
    UnderSource("CPlayList.VerifyItems", [&] { return FolderHandle::Open(folder); });

    std::vector<std::string> kept;
    kept.reserve(files_.size());
    for (std::string& entry : files_) {
        // A stream or a page is no file, and not for this check to judge.
        if (IsUrlEntry(entry)) {
            kept.push_back(std::move(entry));
            continue;
        }
        const std::string path = entry.starts_with('/') ? entry : folder + entry;
        if (OrdinaryFileExists(path)) kept.push_back(std::move(entry));
    }
    const bool removed = kept.size() != files_.size();
    files_ = std::move(kept);
    return removed;
}

std::vector<std::string> PlaylistBuilder::CopyPls(const std::string& sPath) {
    namespace fs = std::filesystem;
    const std::string source = "CPlayList.CopyPls";
    std::error_code sameError;
    // Copying the playlists onto themselves would first delete them.
    if (fs::equivalent(WithSeparator(plsPath_), WithSeparator(sPath), sameError)) return {};

    DeleteNumberedPlaylists(sPath, plsPrefix_);
    RaiseWorkStatus(-1, 0, "Copying playlists...");
    CreateFolderPath(sPath);
    const FolderHandle from =
        UnderSource(source, [&] { return FolderHandle::Open(WithSeparator(plsPath_)); });
    const FolderHandle to =
        UnderSource(source, [&] { return FolderHandle::Open(WithSeparator(sPath)); });
    std::vector<std::string> names;
    for (const FolderEntry& entry : from.List()) {
        // Only the playlists themselves: a link is neither read through (it
        // may lead to anything the user can read) nor copied.
        if (entry.Kind == EntryKind::File && !entry.Name.starts_with('.') &&
            IsNumberedPlaylist(entry.Name, plsPrefix_)) {
            names.push_back(entry.Name);
        }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // Through a copy beside the target, never through a link there: a
        // failure leaves each target whole, old or new.
        UnderSource(source, [&] { to.ReplaceFile(name, ReadWholeFile(from, name)); });
    }
    return names;
}

}  // namespace korvalin
