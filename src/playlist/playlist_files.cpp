/*
 * Collects a folder's files, removes those whose names the masks do not match, and sorts the rest
 * by their chain of folders instead of by the whole path text. Each path is split once into a
 * SortKey, and the sorted keys then give their paths back.
 */
#include "playlist/playlist_files.h"

#include <algorithm>
#include <cstdint>

#include "base/path_functions.h"
#include "base/path_style.h"
#include "base/text.h"
#include "platform/file_search.h"

namespace korvalin {

namespace {

// A file's place in the playlist: its folders from the root down, then its
// name.
struct SortKey {
    std::vector<std::string> Folders;
    std::string Name;
    std::string Path;
    // A shorter chain sorts before a longer one that begins with it, so "/m/z.mp3" comes before
    // "/m/a/b.mp3", though plain text would put it after. Names compare byte by byte, so "B"
    // precedes "a".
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
    // Moved last, since the split above still needs the path.
    key.Path = std::move(path);
    return key;
}

}  // namespace

std::vector<std::string> InPlaylistOrder(std::vector<std::string> paths) {
    std::vector<SortKey> keys;
    keys.reserve(paths.size());
    for (std::string& path : paths) keys.push_back(KeyOf(std::move(path)));
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> ordered;
    ordered.reserve(keys.size());
    for (SortKey& key : keys) ordered.push_back(std::move(key.Path));
    return ordered;
}

std::vector<std::string> FindPlaylistFiles(const std::string& folder, bool recursive,
                                           const NameMasks& masks,
                                           const UnlistedFolderHandler& onUnlisted) {
    std::vector<std::string> found;
    std::int64_t count = 0;
    SearchFiles(found, count, folder, recursive, false, "", "", onUnlisted);
    // The masks see only the file's name; a matching folder name does not bring its files in.
    std::erase_if(found, [&](const std::string& path) {
        return !masks.Match(SplitFolderAndName(path).Name);
    });
    return InPlaylistOrder(std::move(found));
}

}  // namespace korvalin
