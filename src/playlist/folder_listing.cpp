#include "playlist/folder_listing.h"

#include <algorithm>
#include <cstdint>

#include "platform/file_access.h"
#include "platform/file_search.h"
#include "base/path_functions.h"
#include "base/wildcard.h"
#include "playlist/playlist_names.h"

namespace korvalin {

namespace {
// A folder that is missing or unreadable simply holds nothing here.
void IgnoreUnlisted(const std::string&, const ErrorRecord&) {}
}  // namespace

std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> paths;
    std::int64_t count = 0;
    // Given with its separator, the folder keeps any blanks at its end.
    const std::string listed = WithSeparator(folder);
    SearchFiles(paths, count, listed, false, false, "", "", IgnoreUnlisted);
    const std::size_t prefixLength = WithTrailingSeparator(listed).size();
    for (std::string& path : paths) path.erase(0, prefixLength);
    return paths;
}

bool OrdinaryFileExists(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.find_first_of("*?") != std::string::npos) {
        const std::string folder =
            slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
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
