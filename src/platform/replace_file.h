#pragma once

#include <string>
#include <string_view>

namespace korvalin {

// Replaces the whole content of the file, creating it when it is missing. The
// new content goes to a temporary file in the same folder that is flushed to
// disk and then renamed over the old one, so the file is never seen
// half-written: it holds the old content or the new, or is absent when it was.
// Raises a Failure when the file cannot be written (a read-only file, or one
// that is not a regular file, included); the old content then stays and no
// temporary file is left behind. A link to the file stays a link.
void ReplaceFileContent(const std::string& path, std::string_view content);

}  // namespace korvalin
