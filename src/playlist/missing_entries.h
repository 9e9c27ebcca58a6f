#pragma once

#include <string>
#include <vector>

// Taking out of a playlist the entries that no longer lead to a file.
namespace korvalin {

// The text of the playlist `lines` that keeps, of its entries, those of
// `kept` (some of them, in their order, as DropMissing leaves them) and the
// entries that go, in order. Each entry is taken in turn: it stays when it is
// the next one of `kept`, and goes otherwise. Comment lines stay, and an
// #EXTINF line goes with its entry (see RewritePlaylist).
struct KeptEntries {
    std::string Text;
    std::vector<std::string> Removed;
};
KeptEntries KeepEntries(const std::vector<std::string>& lines,
                        const std::vector<std::string>& kept);

// What a playlist holds and which of its entries lead to no file.
struct MissingEntries {
    std::vector<std::string> Entries;  // every entry, in order
    std::vector<std::string> Kept;     // those that lead to a file
    std::vector<std::string> Removed;  // the others, in order
};

// The entries of the playlist at `path` that lead to no file: those that name
// no regular file that is not hidden, relative ones taken from the
// playlist's folder. URL entries stay. Raises a Failure when the playlist
// cannot be read.
MissingEntries FindMissingEntries(const std::string& path);

// Rewrites the playlist at `path` without the entries that `found` removes,
// through a copy that replaces it whole, every line ending in CR LF. Raises a
// Failure, and leaves it as it is, when it cannot be read or written, or when
// its entries are no longer those of `found`.
void RemoveMissingEntries(const std::string& path, const MissingEntries& found);

}  // namespace korvalin
