// The operations of CPlayList that read, convert, check and copy playlists
// already on disk.

#include <cerrno>
#include <filesystem>

#include "platform/c_file.h"
#include "platform/error.h"
#include "platform/file_operations.h"
#include "platform/file_search.h"
#include "platform/path_functions.h"
#include "platform/read_text_line.h"
#include "platform/text.h"
#include "playlist/cplaylist.h"
#include "playlist/folder_listing.h"
#include "playlist/playlist_entry.h"
#include "playlist/playlist_names.h"

namespace korvalin {

namespace {
// Passed to SearchFiles as its error callback; it drops the record, so a report made through it
// does not end the conversion.
void IgnoreUnlisted(const std::string&, const ErrorRecord&) {}
}  // namespace

void CPlayList::LoadPls(const std::string& sFile, bool bAppend) {
    // Clearing comes before opening, so a failed open does not bring the earlier entries back.
    if (!bAppend) ClearAllFiles();
    CFile file = OpenCFile(sFile, "rb");
    if (!file) throw FileSystemFailure("CPlayList.LoadPls", "Cannot open playlist", sFile, errno);
    while (!AtEndOfFile(file.get())) {
        std::string line = ReadTextLine(file.get());
        // Only the test skips leading spaces: "  #EXTINF" is dropped, while "  a.mp3" is stored
        // with its spaces.
        const std::size_t first = line.find_first_not_of(' ');
        // Comment and extended-M3U lines begin with "#"; blank lines stay.
        if (first == std::string::npos || line[first] != '#') files_.push_back(std::move(line));
    }
}

// Replaces the entries by the files they lead to, filtered by extension. An m3u entry yields its
// listed entries and a folder yields what SearchFiles finds; anything else yields nothing and so
// drops out. The new list is built aside and moved in at the end, so an exception on the way
// leaves `files_` as it was.
void CPlayList::ConvertFromFolders(const std::string& sFileTypes) {
    std::vector<std::string> types;
    const std::size_t typeCount = SplitText(types, sFileTypes, ",", false);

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
            // Counted in characters, to match CharCount: "<x>/music" has 9, so the last 6 remain,
            // "/music".
            item = RightChars(item, length - 3);
        }

        candidates.clear();
        if (SplitPath(item, PathExtension) == "m3u") {
            CPlayList playlist;
            playlist.LoadPls(item, false);
            const std::string folder = SplitPath(item, PathFolder, true);
            // Expansion goes one level deep: an m3u listed inside this playlist is only a
            // candidate for the extension filter and is not opened.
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
            for (std::size_t t = 1; t <= typeCount; ++t) {
                if (SameText(extension, types[t])) {
                    converted.push_back(std::move(candidate));
                    // Stops at the first match, since the candidate has been moved from and a type
                    // named twice must not add it again.
                    break;
                }
            }
        }
    }
    files_ = std::move(converted);
}

// Drops the entries for which OrdinaryFileExists fails, keeping the order of the rest, and returns
// true when at least one was dropped.
bool CPlayList::VerifyItems() {
    // Relative entries are taken from PlsPath by joining paths; the process's
    // current folder is left alone.
    if (Trim(plsPath_).empty()) {
        throw FileSystemFailure("CPlayList.VerifyItems", "No folder", "in PlsPath", ENOENT);
    }
    const std::string folder = WithSeparator(plsPath_);
    // Opening the folder first makes a missing one raise a failure; otherwise every relative entry
    // would look missing and be removed.
    UnderSource("CPlayList.VerifyItems", [&] { return FolderHandle::Open(folder); });

    std::vector<std::string> kept;
    kept.reserve(files_.size());
    for (std::string& entry : files_) {
        // With the folder "/lists/", "b.mp3" is tested as "/lists/b.mp3" and "/a/b.mp3" as it
        // stands. The entry itself is kept as written.
        const std::string path = entry.starts_with('/') ? entry : folder + entry;
        if (OrdinaryFileExists(path)) kept.push_back(std::move(entry));
    }
    // Compared before the assignment below replaces `files_`; moving strings out of it has not
    // changed its size.
    const bool removed = kept.size() != files_.size();
    files_ = std::move(kept);
    return removed;
}

void CPlayList::CopyPls(const std::string& sPath) {
    namespace fs = std::filesystem;
    // With an error code, equivalent returns false instead of throwing when it cannot compare the
    // two, so copying goes on.
    std::error_code sameError;
    // Copying the playlists onto themselves would first delete them.
    if (fs::equivalent(WithSeparator(plsPath_), WithSeparator(sPath), sameError)) return;

    // Old playlists go first because copying only overwrites equal names: three new ones over five
    // would leave two stale ones behind.
    DeleteNumberedPlaylists(sPath, plsPrefix_);
    RaiseWorkStatus(-1, 0, "Copying playlists...");
    CreateFolderPath(sPath);
    const std::string from = WithSeparator(plsPath_);
    const std::string to = WithSeparator(sPath);
    for (const std::string& name : FileNamesIn(plsPath_)) {
        // Other files in the folder are not copied.
        if (!IsNumberedPlaylist(name, plsPrefix_)) continue;
        std::error_code error;
        fs::copy_file(from + name, to + name, fs::copy_options::overwrite_existing, error);
        // The first failure ends the copying; playlists copied before it stay in the target.
        if (error)
            throw FileSystemFailure("CPlayList.CopyPls", "Cannot copy playlist", from + name,
                                    error.value());
    }
}

}  // namespace korvalin
