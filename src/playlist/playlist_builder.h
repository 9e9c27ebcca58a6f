#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_access.h"

namespace korvalin {

// Collects file paths and writes them as M3U playlists: one playlist, or a
// numbered series of playlists of PlsMaxEntries entries each, optionally
// shuffled, with rewritten entry paths and a dated prefix. Also reads,
// converts, checks and copies playlists.
//
// Playlist files hold one entry per line, every line ending in CR LF, with no
// header; an empty playlist is a file of zero bytes. Entries are written as
// the bytes they were added as. An entry holding a CR or an LF cannot be one
// line of a playlist: Save leaves it out and lists it in
// GetLastLeftOutEntries().
class PlaylistBuilder {
  public:
    // Progress of Save and CopyPls: position, total, status text.
    using WorkStatusHandler = std::function<void(std::int64_t lCurrent, std::int64_t lTotal,
                                                 const std::string& sMessage)>;
    // Where a dated prefix takes its date from.
    using DateSource = std::function<std::chrono::year_month_day()>;

    // Appends an entry, exactly as given.
    void AddFile(std::string sFile);

    // Writes the playlists into PlsPath (creating the folder). Unless
    // NoSplits is on, the numbered playlists of the prefix that are already
    // there are removed first. Failures are raised; playlists closed before
    // one stay and are counted. A playlist is never written through a link:
    // a link in its place is a failure, and stays as it is. A replaced
    // playlist keeps its owner, group and mode.
    void Save();

    // Save into `folder`, which is PlsPath opened by the caller: no folder is
    // created, and nothing is written anywhere else, whatever PlsPath names
    // by then. The prefix may not hold a separator.
    void SaveInto(const FolderHandle& folder);

    // Copies the numbered playlists of PlsPrefix from PlsPath to sPath,
    // replacing the numbered playlists of that prefix there; returns the
    // names copied, in name order. Only regular files are copied, never
    // through a link, and each target is written through a copy beside it, so
    // it is whole, old or new. Copying a folder onto itself does nothing.
    std::vector<std::string> CopyPls(const std::string& sPath);

    void ClearAllFiles();

    // Replaces the entries (folders and playlists) with the files they hold
    // whose extension is one of sFileTypes ("mp3,wav"). An entry may begin
    // with a three-character marker "<..", which is dropped.
    void ConvertFromFolders(const std::string& sFileTypes);

    // Reads the entries of an M3U playlist, skipping lines that begin with
    // "#". Without bAppend the list is emptied first.
    void LoadPls(const std::string& sFile, bool bAppend);

    // Drops the entries whose file is gone (relative entries are taken from
    // PlsPath); true when any was dropped. PlsPath must be an existing folder.
    // URL entries ("http://...") name no file here and stay.
    bool VerifyItems();

    const std::string& PlsPath() const { return plsPath_; }
    void PlsPath(const std::string& sNewValue) { plsPath_ = sNewValue; }
    const std::string& PlsPrefix() const { return plsPrefix_; }
    void PlsPrefix(const std::string& sNewValue) { plsPrefix_ = sNewValue; }
    std::int64_t PlsMaxEntries() const { return plsMaxEntries_; }
    void PlsMaxEntries(std::int64_t iNewValue) { plsMaxEntries_ = iNewValue; }
    bool PlsRandomize() const { return plsRandomize_; }
    void PlsRandomize(bool bNewValue) { plsRandomize_ = bNewValue; }
    // Number of leading characters cut from each entry when it is written.
    std::int32_t EntryFileMask() const { return entryFileMask_; }
    void EntryFileMask(std::int32_t iNewValue) { entryFileMask_ = iNewValue; }
    // Text written in front of each (cut) entry.
    const std::string& EntryFileMaskPrefix() const { return entryFileMaskPrefix_; }
    void EntryFileMaskPrefix(const std::string& sNewValue) { entryFileMaskPrefix_ = sNewValue; }

    std::int64_t GetFilesCount() const { return static_cast<std::int64_t>(files_.size()); }
    // The entry at 1-based position lIndex; out-of-range Failure outside 1 to count.
    const std::string& GetFile(std::int64_t lIndex) const;
    // Element i of sFilesAry receives entry i + 1; the array must already hold
    // at least GetFilesCount() elements (out-of-range Failure otherwise).
    // Returns the number of entries.
    std::int64_t GetAllFiles(std::vector<std::string>& sFilesAry) const;
    // Playlists written by the last Save.
    std::int64_t GetLastNumberOfPlaylistsCreated() const { return playlistsCreated_; }
    // Entries that the last Save could not write (they hold a line break).
    const std::vector<std::string>& GetLastLeftOutEntries() const { return leftOut_; }

    // Makes the prefix unique per day and run: Save turns PlsPrefix into
    // PlsPrefix + "yy-mm-dd_" + run number + "_", and PlsPrefix keeps it.
    bool PlsPrefixDated() const { return plsPrefixDated_; }
    void PlsPrefixDated(bool bNewValue) { plsPrefixDated_ = bNewValue; }
    // One playlist without a number instead of a numbered series.
    bool NoSplits() const { return noSplits_; }
    void NoSplits(bool bNewValue) { noSplits_ = bNewValue; }
    // Old numbered playlists go to the desktop trash instead of being deleted.
    bool AllowRecycleDelete() const { return allowRecycleDelete_; }
    void AllowRecycleDelete(bool bNewValue) { allowRecycleDelete_ = bNewValue; }

    // Raised by Save and CopyPls; may stay empty.
    WorkStatusHandler WorkStatus;
    // The date of a dated prefix; the local date when empty.
    DateSource Today;

  private:
    void SaveTo(const FolderHandle* folder);
    void DeleteNumberedPlaylists(const std::string& folder, const std::string& prefix);
    void RaiseWorkStatus(std::int64_t current, std::int64_t total,
                         const std::string& message) const;
    void MakeDatedPrefix();
    std::string WrittenEntry(const std::string& entry) const;

    std::string plsPath_;
    std::string plsPrefix_;
    bool plsPrefixDated_ = false;
    std::int64_t plsMaxEntries_ = 0;
    bool plsRandomize_ = false;
    std::int32_t entryFileMask_ = 0;
    std::string entryFileMaskPrefix_;
    bool noSplits_ = false;
    bool allowRecycleDelete_ = false;
    std::vector<std::string> files_;
    std::int64_t playlistsCreated_ = 0;
    std::vector<std::string> leftOut_;
};

}  // namespace korvalin
