/*
 * Lists the ordinary files of a folder as paths, cuts those paths down to names, and answers
 * whether a path names such a file, going through the name listing only when the last component
 * holds a wildcard.
 */
#include "playlist/folder_listing.h"

#include <algorithm>
#include <cstdint>

#include "base/path_functions.h"
#include "base/wildcard.h"
#include "platform/file_access.h"
#include "platform/file_search.h"
#include "playlist/playlist_names.h"

namespace korvalin {

std::vector<std::string> FilePathsIn(const std::string& folder) {
    std::vector<std::string> paths;
    std::int64_t count = 0;
    // A folder that is missing or unreadable simply holds nothing here.
    SearchFiles(paths, count, folder, false, false, "", "",
                [](const std::string&, const ErrorRecord&) {});
    return paths;
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
    // Given with its separator, the folder keeps any blanks at its end.
    const std::string listed = WithSeparator(folder);
    std::vector<std::string> paths = FilePathsIn(listed);
    const std::size_t prefixLength = WithTrailingSeparator(listed).size();
    // Each path begins with the folder as it was listed, so one length fits them all: for "/m/"
    // the length is 3, and "/m/a.mp3" becomes "a.mp3".
    for (std::string& path : paths) path.erase(0, prefixLength);
    return paths;
}

bool OrdinaryFileExists(const std::string& path) {
    const auto [folder, name] = SplitFolderAndName(path);
    if (name.find_first_of("*?") != std::string::npos) {
        const WildcardPattern pattern(name, WildcardSyntax::StarAndQuestion);
        const std::vector<std::string> names = FileNamesIn(folder);
        return std::any_of(names.begin(), names.end(), [&](const std::string& candidate) {
            return pattern.Matches(candidate);
        });
    }
    if (name.empty() || name.front() == '.') return false;
    return KindAt(path) == EntryKind::File;
}

}  // namespace korvalin
