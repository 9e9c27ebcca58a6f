#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/handle_io.h"

// The few POSIX calls that several files of this layer need wrapped the same
// way: folder streams that close themselves and the targets of links (and,
// from handle_io.h, writes that go on until every byte is written).
namespace korvalin {

struct FolderStreamCloser {
    void operator()(DIR* stream) const noexcept { ::closedir(stream); }
};

// A stream of a folder's entries (opendir, fdopendir), closed when it goes out
// of scope.
using FolderStream = std::unique_ptr<DIR, FolderStreamCloser>;

// "." and "..", which every folder lists and no walk wants.
inline bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// What the link `path` holds (readlink(2)), however long; nothing with errno
// set when it cannot be read.
std::optional<std::string> ReadLinkTarget(const std::string& path);

// `path` made absolute with every link resolved (realpath(3)); nothing with
// errno set when it leads nowhere.
std::optional<std::string> CanonicalPath(const std::string& path);

// Whether a folder with this owner and mode holds only what the user put
// there: it is the user's own (effective user) and nobody else may write in it.
bool IsUsersAlone(uid_t owner, mode_t mode);

}  // namespace korvalin
