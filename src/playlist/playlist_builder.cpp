#include "playlist/playlist_builder.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "platform/file_operations.h"
#include "base/path_functions.h"
#include "base/text.h"
#include "playlist/no_repeat_draw.h"
#include "playlist/folder_listing.h"
#include "playlist/number_array.h"
#include "playlist/playlist_names.h"

namespace korvalin {

namespace {

constexpr const char* SaveSource = "CPlayList.Save";

std::chrono::year_month_day LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

bool HoldsLineBreak(const std::string& entry) {
    return entry.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

void PlaylistBuilder::AddFile(std::string sFile) { files_.push_back(std::move(sFile)); }

void PlaylistBuilder::ClearAllFiles() { files_ = {}; }

const std::string& PlaylistBuilder::GetFile(std::int64_t lIndex) const {
    if (lIndex < 1 || lIndex > GetFilesCount()) {
        throw Failure(errors::OutOfRange, "CPlayList.GetFile",
                      "Entry " + std::to_string(lIndex) + " is out of range (1 to " +
                          std::to_string(GetFilesCount()) + ").");
    }
    return files_[static_cast<std::size_t>(lIndex - 1)];
}

std::int64_t PlaylistBuilder::GetAllFiles(std::vector<std::string>& sFilesAry) const {
    if (sFilesAry.size() < files_.size()) {
        throw Failure(errors::OutOfRange, "CPlayList.GetAllFiles",
                      "The array holds " + std::to_string(sFilesAry.size()) + " elements, " +
                          std::to_string(files_.size()) + " are needed.");
    }
    std::copy(files_.begin(), files_.end(), sFilesAry.begin());
    return GetFilesCount();
}

void PlaylistBuilder::RaiseWorkStatus(std::int64_t current, std::int64_t total,
                                const std::string& message) const {
    if (WorkStatus) WorkStatus(current, total, message);
}

void PlaylistBuilder::Save() { SaveTo(nullptr); }

void PlaylistBuilder::SaveInto(const FolderHandle& folder) { SaveTo(&folder); }

void PlaylistBuilder::SaveTo(const FolderHandle* folder) {
    // A Save that fails at once has written none.
    playlistsCreated_ = 0;
    RaiseWorkStatus(0, 2, "Preparing to create playlists...");
    if (!noSplits_) {
        // Checked before the old playlists go, so that a bad setting does not
        // leave the folder without any.
        if (plsMaxEntries_ == 0) {
            throw Failure(errors::DivisionByZero, SaveSource,
                          "PlsMaxEntries is 0: split playlists need 1 or more entries each.");
        }
        if (plsMaxEntries_ < 0) {
            throw Failure(errors::InvalidArgument, SaveSource,
                          "PlsMaxEntries is " + std::to_string(plsMaxEntries_) +
                              ": split playlists need 1 or more entries each.");
        }
        DeleteNumberedPlaylists(plsPath_, plsPrefix_);
    }
    if (plsPrefixDated_) MakeDatedPrefix();

    // A copy: WorkStatus handlers run in the middle and may change the list.
    std::vector<std::string> entries;
    entries.reserve(files_.size());
    leftOut_.clear();
    for (const std::string& entry : files_) {
        if (HoldsLineBreak(entry)) {
            leftOut_.push_back(entry);
        } else {
            entries.push_back(entry);
        }
    }
    const auto count = static_cast<std::int64_t>(entries.size());

    // Writing position e takes entry order(e); without shuffling, entry e.
    NumberArray order;
    if (plsRandomize_ && count >= 2) {
        if (count >= std::numeric_limits<std::int32_t>::max()) {
            throw Failure(errors::Overflow, SaveSource,
                          std::to_string(count) + " entries are too many to shuffle.");
        }
        const auto quantity = static_cast<std::int32_t>(count);
        NoRepeatDraw().DrawDistinct(quantity, quantity + 1, order, 1, false);
    }

    const std::int64_t playlists =
        noSplits_ ? 1 : count / plsMaxEntries_ + (count % plsMaxEntries_ > 0 ? 1 : 0);

    RaiseWorkStatus(0, 1, "Creating playlists...");
    std::int64_t e = 1;
    for (std::int64_t k = 1; k <= playlists; ++k) {
        const std::string number = noSplits_ ? std::string() : FormatPlaylistNumber(k, playlists);
        std::string content;
        for (std::int64_t lines = 0; e <= count && (noSplits_ || lines < plsMaxEntries_);
             ++lines, ++e) {
            const std::string& entry =
                entries[static_cast<std::size_t>((order.Empty() ? e : order.At(e)) - 1)];
            content += entryFileMaskPrefix_;
            content += WrittenEntry(entry);
            content += "\r\n";
        }
        // Written beside and renamed into place: a failure or a kill leaves
        // the playlist complete, old or new, never truncated.
        if (folder != nullptr) {
            const std::string name = PlaylistName(plsPrefix_, number);
            if (name.find('/') != std::string::npos) {
                throw Failure(errors::InvalidArgument, SaveSource,
                              "The playlist name " + name + " holds a separator.");
            }
            folder->ReplaceFile(name, content);
        } else {
            CreateFolderPath(plsPath_);
            const auto [target, name] =
                SplitFolderAndName(PlaylistFileName(plsPath_, plsPrefix_, number));
            FolderHandle::Open(target).ReplaceFile(name, content);
        }
        RaiseWorkStatus(k, playlists, "Creating playlists...");
        ++playlistsCreated_;
    }
}

std::string PlaylistBuilder::WrittenEntry(const std::string& entry) const {
    if (entryFileMask_ <= 0) return entry;
    const std::size_t length = CharCount(entry);
    const auto cut = static_cast<std::size_t>(entryFileMask_);
    if (length < cut) {
        throw Failure(errors::InvalidArgument, SaveSource,
                      "The entry " + entry + " is shorter than EntryFileMask (" +
                          std::to_string(entryFileMask_) + " characters).");
    }
    return RightChars(entry, length - cut);
}

void PlaylistBuilder::MakeDatedPrefix() {
    const std::string dated = plsPrefix_ + DatedPrefixDate(Today ? Today() : LocalToday()) + "_";
    const std::vector<std::string> names = FileNamesIn(plsPath_);
    const auto taken = [&](std::int64_t run) {
        const std::string start = dated + std::to_string(run);
        return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return name.size() >= start.size() + 4 && name.starts_with(start) &&
                   name.ends_with(".m3u");
        });
    };
    std::int64_t run = 1;
    while (taken(run)) ++run;
    plsPrefix_ = dated + std::to_string(run) + "_";
}

void PlaylistBuilder::DeleteNumberedPlaylists(const std::string& folder, const std::string& prefix) {
    std::string list;
    const std::string base = WithSeparator(folder);
    for (const std::string& name : FileNamesIn(folder)) {
        if (!IsNumberedPlaylist(name, prefix)) continue;
        list += base;
        list += name;
        list += '\0';
    }
    if (!list.empty()) DeleteFiles(list, allowRecycleDelete_);
}

}  // namespace korvalin
