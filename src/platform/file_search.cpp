/*
 * Answers whether a path exists, with wildcards in its last component, and collects the files and
 * folders below a folder. A search opens its start folder, lets ListTree produce the whole
 * listing, then filters the entries and writes the chosen paths into the caller's vector at the
 * caller's count. Folders that cannot be listed pass through one lambda, which reports them at
 * once or keeps the first failure for a throw at the very end.
 */
#include "platform/file_search.h"

#include <optional>
#include <utility>

#include "base/path_functions.h"
#include "base/path_style.h"
#include "base/wildcard.h"
#include "platform/file_access.h"
#include "platform/tree_listing.h"

namespace korvalin {

namespace {

// Which files a search takes: by the pattern when folders are listed too,
// otherwise by the masks (all files when there are none).
class FileFilter {
  public:
    FileFilter(bool includeFolders, const std::string& pattern, const std::string& masks)
        : includeFolders_(includeFolders) {
        // Only what decides about files is parsed, so an unused one cannot fail.
        if (includeFolders_) {
            if (!pattern.empty()) pattern_.emplace(pattern);
        } else if (!masks.empty()) {
            const std::vector<std::string> fields = SplitText(masks, ",", true);
            masks_.reserve(fields.size());
            for (const std::string& field : fields) masks_.emplace_back(field);
        }
    }

    // Having nothing to match against means opposite things in the two modes: without a pattern no
    // file is taken, while without masks every file is. One matching mask is enough.
    bool Takes(std::string_view name) const {
        if (includeFolders_) return pattern_ && pattern_->Matches(name);
        if (masks_.empty()) return true;
        for (const WildcardPattern& mask : masks_) {
            if (mask.Matches(name)) return true;
        }
        return false;
    }

  private:
    const bool includeFolders_;
    std::optional<WildcardPattern> pattern_;
    std::vector<WildcardPattern> masks_;
};

bool AnyEntryMatches(const std::string& folder, std::string_view namePattern) {
    const WildcardPattern pattern(namePattern, WildcardSyntax::StarAndQuestion);
    try {
        for (const FolderEntry& entry : FolderHandle::Open(folder).List()) {
            if (pattern.Matches(entry.Name)) return true;
        }
    } catch (const Failure&) {
        // A folder that cannot be listed holds no match that can be seen.
    }
    return false;
}

}  // namespace

bool PathExists(const std::string& path) {
    std::string_view p(path);
    const auto isSeparator = [](char c) { return c == '/' || c == NativeStyle.Separator; };
    // At most one separator is dropped, so "/tmp/" becomes "/tmp"; a bare root is no longer than
    // RootLength and keeps its own.
    if (p.size() > NativeStyle.RootLength && isSeparator(p.back())) p.remove_suffix(1);

    const auto [folder, last] = SplitFolderAndName(p);
    if (last.find_first_of("*?") == std::string::npos) return ExistsAt(std::string(p));
    return AnyEntryMatches(folder, last);
}

void SearchFiles(std::vector<std::string>& files, std::int64_t& count, const std::string& folder,
                 bool recursive, bool includeFolders, const std::string& pattern,
                 const std::string& masks, const UnlistedFolderHandler& onUnlisted) {
    if (count < 0) {
        throw Failure(errors::OutOfRange, "SearchFiles",
                      "File count " + std::to_string(count) + " is out of range.");
    }
    const FileFilter filter(includeFolders, pattern, masks);

    std::optional<ErrorRecord> firstFailure;
    const UnlistedFolderHandler unlisted = [&](const std::string& unlistedFolder,
                                               const ErrorRecord& error) {
        // The record is copied because the error is const here, and its Source is replaced so that
        // callers see the search as the origin.
        ErrorRecord record = error;
        record.Source = "SearchFiles";
        if (onUnlisted) {
            onUnlisted(unlistedFolder, record);
        } else if (!firstFailure) {
            firstFailure = record;
        }
    };
    const auto append = [&](std::string path) {
        const auto index = static_cast<std::size_t>(count);
        if (index < files.size()) {
            files[index] = std::move(path);
        } else {
            // Reached when count is at or past the end: with 2 files and count 5, positions 2 to 4
            // become empty texts and the path lands at 5. A smaller count overwrites the element
            // already there.
            files.resize(index);
            files.push_back(std::move(path));
        }
        ++count;
    };

    // Stays empty when opening fails, which skips the listing below but still reaches the throw at
    // the end.
    FolderHandle start;
    try {
        start = FolderHandle::Open(folder);
    } catch (const Failure& failure) {
        // A file listed as a folder simply holds nothing.
        if (failure.Record().Number != errors::PathNotFound) unlisted(folder, failure.Record());
    }
    if (start) {
        const TreeListing listing = ListTree(start, recursive, includeFolders, unlisted);
        for (std::size_t i = 0; i < listing.Entries.size(); ++i) {
            const ListedEntry& entry = listing.Entries[i];
            bool take = false;
            switch (entry.Kind) {
                // includeFolders is not tested here, because ListTree was given it; the name
                // filter applies only to files and links to files.
                case EntryKind::Folder:
                    take = true;
                    break;
                case EntryKind::File:
                    take = filter.Takes(entry.Name);
                    break;
                case EntryKind::Link:
                    // A link to a file counts as the file; a link to a folder is
                    // never walked, so that each folder is listed once.
                    take = listing.Links.at(i).Kind == EntryKind::File && filter.Takes(entry.Name);
                    break;
                case EntryKind::Other:
                    break;
            }
            if (take) append(listing.PathOf(entry));
        }
    }
    if (firstFailure) throw Failure(*firstFailure);
}

}  // namespace korvalin
