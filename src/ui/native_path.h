#pragma once

#include <QString>
#include <string>

namespace korvalin {

// The text a path shows in the window. Bytes that are not valid UTF-8 show as
// replacement characters.
QString DisplayPath(const std::string& path);

// The path's bytes on disk. A name shown with replacement characters is looked
// up in its folder, so that a name that is not valid UTF-8 comes back as the
// bytes it has on disk; when no such entry exists, the text's UTF-8 is used.
std::string NativePath(const QString& path);

}  // namespace korvalin
