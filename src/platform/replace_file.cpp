#include "platform/replace_file.h"

#include "base/path_functions.h"
#include "platform/file_access.h"

namespace korvalin {

void ReplaceFileContent(const std::string& path, std::string_view content) {
    // The file a link leads to is the one replaced, so that the link stays.
    const auto [folder, name] = SplitFolderAndName(FollowedPath(path));
    FolderHandle::Open(folder).ReplaceFile(name, content);
}

}  // namespace korvalin
