#include "platform/replace_file.h"

#include "platform/file_access.h"

namespace korvalin {

void ReplaceFileContent(const std::string& path, std::string_view content) {
    // The file a link leads to is the one replaced, so that the link stays.
    const std::string target = FollowedPath(path);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : target.substr(0, slash);
    FolderHandle::Open(folder).ReplaceFile(slash == std::string::npos
                                               ? std::string_view(target)
                                               : std::string_view(target).substr(slash + 1),
                                           content);
}

}  // namespace korvalin
