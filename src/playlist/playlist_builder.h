#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "platform/file_access.h"

namespace korvalin {

// Collects file paths and writes them as M3U playlists: one playlist, or a
// numbered series of playlists of MaxEntries entries each, optionally
// shuffled, with rewritten entry paths and a dated prefix. Also reads,
// expands, checks and copies playlists.
//
// Playlist files hold one entry per line, every line ending in CR LF, with no
// header; an empty playlist is a file of zero bytes. Entries are written as
// the bytes they were added as. An entry holding a CR or an LF cannot be one
// line of a playlist: Save leaves it out and lists it in LeftOutEntries().
class PlaylistBuilder {
  public:
    // Progress of Save and CopyPlaylists: position, total, status text.
    using WorkStatusHandler =
        std::function<void(std::int64_t current, std::int64_t total, const std::string& message)>;
    // Where a dated prefix takes its date from.
    using DateSource = std::function<std::chrono::year_month_day()>;

    // Appends an entry, exactly as given.
    void Add(std::string entry);

    // Writes the playlists into Folder (creating it). Unless SinglePlaylist
    // is on, the numbered playlists of the prefix that are already there are
    // removed first. Failures are raised; playlists closed before one stay
    // and are counted. A playlist is never written through a link: a link in
    // its place is a failure, and stays as it is. A replaced playlist keeps
    // its owner, group and mode.
    void Save();

    // Save into `folder`, which is Folder opened by the caller: no folder is
    // created, and nothing is written anywhere else, whatever Folder names
    // by then. The prefix may not hold a separator.
    void SaveInto(const FolderHandle& folder);

    // Copies the numbered playlists of Prefix from Folder to `target`,
    // replacing the numbered playlists of that prefix there; returns the
    // names copied, in name order. Only regular files are copied, never
    // through a link, and none larger than MaxPlaylistBytes (that one raises
    // a Failure); each target is written through a copy beside it, so it is
    // whole, old or new. Copying a folder onto itself does nothing.
    std::vector<std::string> CopyPlaylists(const std::string& target);

    void Clear();

    // Replaces the entries (folders and playlists) with the files they hold
    // whose extension is one of `types` ("mp3,wav"). An entry may begin with
    // a three-character marker "<..", which is dropped.
    void ExpandEntries(const std::string& types);

    // Reads the entries of the M3U playlist at `path`, skipping lines that
    // begin with "#". Without `append` the list is emptied first. The file is
    // read as ReadPlaylistLines reads it: a regular file, of at most
    // MaxPlaylistBytes.
    void Load(const std::string& path, bool append);

    // Drops the entries whose file is gone (relative entries are taken from
    // Folder); true when any was dropped. Folder must be an existing folder.
    // URL entries ("http://...") name no file here and stay.
    bool DropMissing();

    // Where Save writes and CopyPlaylists copies from.
    const std::string& Folder() const { return folder_; }
    void Folder(const std::string& folder) { folder_ = folder; }
    // The playlists' name, in front of their numbers.
    const std::string& Prefix() const { return prefix_; }
    void Prefix(const std::string& prefix) { prefix_ = prefix; }
    std::int64_t MaxEntries() const { return maxEntries_; }
    void MaxEntries(std::int64_t maxEntries) { maxEntries_ = maxEntries; }
    // Entries are written in random order, each once.
    bool Shuffled() const { return shuffled_; }
    void Shuffled(bool on) { shuffled_ = on; }
    // Number of leading characters cut from each entry when it is written.
    // No front sets it, nor EntryPrefix, yet.
    std::int32_t CutLength() const { return cutLength_; }
    void CutLength(std::int32_t length) { cutLength_ = length; }
    // Text written in front of each (cut) entry.
    const std::string& EntryPrefix() const { return entryPrefix_; }
    void EntryPrefix(const std::string& prefix) { entryPrefix_ = prefix; }

    std::size_t Count() const { return entries_.size(); }
    const std::vector<std::string>& Entries() const { return entries_; }
    // The entry at `index` (from 0); out-of-range Failure from Count() on.
    // No front calls it yet.
    const std::string& Entry(std::size_t index) const;
    // Playlists written by the last Save.
    std::int64_t PlaylistsWritten() const { return playlistsWritten_; }
    // Entries that the last Save could not write (they hold a line break).
    const std::vector<std::string>& LeftOutEntries() const { return leftOutEntries_; }

    // Makes the prefix unique per day and run: Save turns Prefix into
    // Prefix + "yy-mm-dd_" + run number + "_", and Prefix keeps it.
    bool DatedPrefix() const { return datedPrefix_; }
    void DatedPrefix(bool on) { datedPrefix_ = on; }
    // One playlist without a number instead of a numbered series.
    bool SinglePlaylist() const { return singlePlaylist_; }
    void SinglePlaylist(bool on) { singlePlaylist_ = on; }
    // Old numbered playlists go to the desktop trash instead of being deleted.
    bool TrashOldPlaylists() const { return trashOldPlaylists_; }
    void TrashOldPlaylists(bool on) { trashOldPlaylists_ = on; }

    // Raised by Save and CopyPlaylists; may stay empty.
    WorkStatusHandler WorkStatus;
    // The date of a dated prefix; the local date when empty.
    DateSource Today;
    // What a shuffle shows the user and lets the user interface do between
    // its draws; empty functions do what the command line does.
    Hooks UserInterface;

  private:
    void SaveTo(const FolderHandle* folder);
    void DeleteNumberedPlaylists(const std::string& folder, const std::string& prefix);
    void RaiseWorkStatus(std::int64_t current, std::int64_t total,
                         const std::string& message) const;
    void MakeDatedPrefix();
    std::string WrittenEntry(const std::string& entry) const;

    std::string folder_;
    std::string prefix_;
    bool datedPrefix_ = false;
    std::int64_t maxEntries_ = 0;
    bool shuffled_ = false;
    std::int32_t cutLength_ = 0;
    std::string entryPrefix_;
    bool singlePlaylist_ = false;
    bool trashOldPlaylists_ = false;
    std::vector<std::string> entries_;
    std::int64_t playlistsWritten_ = 0;
    std::vector<std::string> leftOutEntries_;
};

}  // namespace korvalin
