/*
 * Keeps a list of entries and writes it out as M3U playlists. Both public forms of Save go through
 * SaveTo, which settles the settings and the old playlists first, then fixes the entries and their
 * order, and only then writes. Each playlist is built whole in memory before its file is replaced.
 * The folder, prefix and entry list are shared by all these steps, and the WorkStatus handler is
 * called between them.
 */
#include "playlist/playlist_builder.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/local_time.h"
#include "base/path_functions.h"
#include "base/text.h"
#include "platform/file_operations.h"
#include "playlist/folder_listing.h"
#include "playlist/no_repeat_draw.h"
#include "playlist/playlist_names.h"

namespace korvalin {

namespace {

constexpr const char* SaveSource = "CPlayList.Save";

// A tm counts years from 1900 and months from 0, hence the two offsets: 100 and 0 stand for
// January 2000.
std::chrono::year_month_day LocalToday() {
    const std::tm local = LocalTime(std::time(nullptr)).value_or(std::tm{});
    return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

bool HoldsLineBreak(const std::string& entry) {
    return entry.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

void PlaylistBuilder::Add(std::string entry) { entries_.push_back(std::move(entry)); }

void PlaylistBuilder::Clear() { entries_ = {}; }

const std::string& PlaylistBuilder::Entry(std::size_t index) const {
    if (index >= entries_.size()) {
        throw Failure(errors::OutOfRange, "CPlayList.GetFile",
                      "Entry " + std::to_string(index) + " is out of range (" +
                          std::to_string(entries_.size()) + " entries, counted from 0).");
    }
    return entries_[index];
}

void PlaylistBuilder::RaiseWorkStatus(std::int64_t current, std::int64_t total,
                                      const std::string& message) const {
    if (WorkStatus) WorkStatus(current, total, message);
}

void PlaylistBuilder::Save() { SaveTo(nullptr); }

void PlaylistBuilder::SaveInto(const FolderHandle& folder) { SaveTo(&folder); }

void PlaylistBuilder::SaveTo(const FolderHandle* folder) {
    // A Save that fails at once has written none.
    playlistsWritten_ = 0;
    RaiseWorkStatus(0, 2, "Preparing to create playlists...");
    // A single playlist has no use for the entry limit and no numbered series to replace, so the
    // checks and the deletion are for split playlists only.
    if (!singlePlaylist_) {
        // Checked before the old playlists go, so that a bad setting does not
        // leave the folder without any.
        if (maxEntries_ == 0) {
            throw Failure(errors::DivisionByZero, SaveSource,
                          "PlsMaxEntries is 0: split playlists need 1 or more entries each.");
        }
        if (maxEntries_ < 0) {
            throw Failure(errors::InvalidArgument, SaveSource,
                          "PlsMaxEntries is " + std::to_string(maxEntries_) +
                              ": split playlists need 1 or more entries each.");
        }
        DeleteNumberedPlaylists(folder_, prefix_);
    }
    // This has to follow the deletion, which looks for playlists of the prefix as it was set; the
    // names written below use the dated one.
    if (datedPrefix_) MakeDatedPrefix();

    // A copy: WorkStatus handlers run in the middle and may change the list.
    std::vector<std::string> entries;
    entries.reserve(entries_.size());
    leftOutEntries_.clear();
    for (const std::string& entry : entries_) {
        if (HoldsLineBreak(entry)) {
            leftOutEntries_.push_back(entry);
        } else {
            entries.push_back(entry);
        }
    }
    const auto count = static_cast<std::int64_t>(entries.size());

    // Writing position p takes entry order[p]; without shuffling, entry p.
    std::vector<std::int32_t> order;
    if (shuffled_ && count >= 2) {
        // The draw below is given count + 1 as its limit, which must fit 32 bits too, so the
        // largest 32-bit value is already one too many.
        if (count >= std::numeric_limits<std::int32_t>::max()) {
            throw Failure(errors::Overflow, SaveSource,
                          std::to_string(count) + " entries are too many to shuffle.");
        }
        const auto quantity = static_cast<std::int32_t>(count);
        // The entry numbers 1 to count, out of a shuffle of 0 to count that
        // passes 0 over: drawing 0 to count - 1 instead would put the same
        // draws into another order.
        std::optional<std::vector<std::int32_t>> drawn =
            NoRepeatDraw(UserInterface).DrawDistinct(quantity, 1, quantity + 1, false);
        // The numbers drawn become indexes from 0: 3, 1, 2 turns into 2, 0, 1. When the draw
        // returns nothing, order stays empty and the entries are written as listed.
        if (drawn) {
            order = std::move(*drawn);
            for (std::int32_t& number : order) --number;
        }
    }

    // Rounds up, so that a remainder gets a playlist of its own: 10 entries at 4 each give 2 + 1 =
    // 3, and 8 give 2. Without entries a split Save writes no playlist, while a single one still
    // writes an empty file.
    const std::int64_t playlists =
        singlePlaylist_ ? 1 : count / maxEntries_ + (count % maxEntries_ > 0 ? 1 : 0);

    RaiseWorkStatus(0, 1, "Creating playlists...");
    std::int64_t position = 0;
    // Playlists are numbered from 1, as their names show.
    for (std::int64_t k = 1; k <= playlists; ++k) {
        const std::string number =
            singlePlaylist_ ? std::string() : FormatPlaylistNumber(k, playlists);
        std::string content;
        // The position runs on from one playlist to the next, while lines starts again at 0: 5
        // entries at 2 each are written as positions 0 to 1, 2 to 3, and 4.
        for (std::int64_t lines = 0; position < count && (singlePlaylist_ || lines < maxEntries_);
             ++lines, ++position) {
            const auto p = static_cast<std::size_t>(position);
            const std::string& entry =
                entries[order.empty() ? p : static_cast<std::size_t>(order[p])];
            content += entryPrefix_;
            content += WrittenEntry(entry);
            content += "\r\n";
        }
        // Written beside and renamed into place: a failure or a kill leaves
        // the playlist complete, old or new, never truncated.
        if (folder != nullptr) {
            const std::string name = PlaylistName(prefix_, number);
            // The file must lie directly in the folder that was handed in; a prefix such as "a/b"
            // would name a path below it.
            if (std::any_of(name.begin(), name.end(), [](char c) { return IsSeparator(c); })) {
                throw Failure(errors::InvalidArgument, SaveSource,
                              "The playlist name " + name + " holds a separator.");
            }
            folder->ReplaceFile(name, content);
        } else {
            CreateFolderPath(folder_);
            const auto [target, name] =
                SplitFolderAndName(PlaylistFileName(folder_, prefix_, number));
            FolderHandle::Open(target).ReplaceFile(name, content);
        }
        RaiseWorkStatus(k, playlists, "Creating playlists...");
        // Reached only when the file is in place and the handler has returned, so a failure on the
        // third playlist leaves the count at 2.
        ++playlistsWritten_;
    }
}

// Cuts by characters as CharCount counts them and keeps the rest from the right: with a cut of 3,
// "D:\a.mp3" has 8 and keeps the last 5, "a.mp3". An entry exactly as long as the cut becomes
// empty; a shorter one stops the Save.
std::string PlaylistBuilder::WrittenEntry(const std::string& entry) const {
    if (cutLength_ <= 0) return entry;
    const std::size_t length = CharCount(entry);
    const auto cut = static_cast<std::size_t>(cutLength_);
    if (length < cut) {
        throw Failure(errors::InvalidArgument, SaveSource,
                      "The entry " + entry + " is shorter than EntryFileMask (" +
                          std::to_string(cutLength_) + " characters).");
    }
    return RightChars(entry, length - cut);
}

void PlaylistBuilder::MakeDatedPrefix() {
    const std::string dated = prefix_ + DatedPrefixDate(Today ? Today() : LocalToday()) + "_";
    const std::vector<std::string> names = FileNamesIn(folder_);
    // A run is taken when a name starts with it and has room for ".m3u" after it, the 4 characters
    // added. The underscore is not part of the test, so a file of run 12 also takes run 1.
    const auto taken = [&](std::int64_t run) {
        const std::string start = dated + std::to_string(run);
        return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return name.size() >= start.size() + 4 && name.starts_with(start) &&
                   name.ends_with(".m3u");
        });
    };
    // The lowest free run is used, so a gap left by removed playlists is filled again.
    std::int64_t run = 1;
    while (taken(run)) ++run;
    prefix_ = dated + std::to_string(run) + "_";
}

void PlaylistBuilder::DeleteNumberedPlaylists(const std::string& folder,
                                              const std::string& prefix) {
    // The paths go to DeleteFiles in one call, each closed by a NUL, which no path can contain.
    // When nothing matches, the call is left out.
    std::string list;
    const std::string base = WithSeparator(folder);
    for (const std::string& name : FileNamesIn(folder)) {
        if (!IsNumberedPlaylist(name, prefix)) continue;
        list += base;
        list += name;
        list += '\0';
    }
    if (!list.empty()) DeleteFiles(list, trashOldPlaylists_);
}

}  // namespace korvalin
