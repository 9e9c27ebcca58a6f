/*
 * Turns the start folder a caller names into an absolute path, then into an open handle, refusing
 * blank names, the system root and what cannot be opened as a folder. StartFolderPath comes first,
 * as OpenStartFolder checks for the root by text. BelowStart later cuts that same path off the
 * files' paths.
 */
#include "tagging/start_folder.h"

#include "base/current_folder.h"
#include "base/error.h"
#include "base/path_functions.h"
#include "base/text.h"
#include "tagging/system_root.h"

namespace korvalin {

namespace {

constexpr const char* Source = "RunTagging";

[[noreturn]] void RefuseRoot() {
    throw Failure(errors::PathNotFound, Source,
                  "The root folder \"/\" holds the whole system; choose the folder of your "
                  "music instead.");
}

}  // namespace

std::string StartFolderPath(const std::string& folder) {
    if (Trim(folder).empty()) {
        throw Failure(errors::PathNotFound, Source, "No start folder was given.");
    }
    std::error_code error;
    const std::string current = CurrentFolder(error);
    // An unknown current folder matters only to a relative path; an absolute one goes on without
    // it.
    if (error && !IsAbsolutePath(folder)) {
        throw Failure(errors::PathNotFound, Source,
                      "The start folder " + folder + " cannot be found: " + error.message());
    }
    return LexicallyAbsolute(folder, current);
}

FolderHandle OpenStartFolder(const std::string& path) {
    if (IsSystemRoot(path)) RefuseRoot();
    FolderHandle start;
    try {
        start = FolderHandle::Open(path);
    } catch (const Failure&) {
        throw Failure(errors::PathNotFound, Source,
                      "The start folder does not exist or is not a folder: " + path);
    }
    // The text check above misses a link to the root; only the opened folder's real path shows it.
    if (IsSystemRoot(start.RealPath())) RefuseRoot();
    return start;
}

std::string_view BelowStart(std::string_view path, std::string_view start) {
    // With start "/music" the skip is 7, so "/music/a/b.mp3" gives "a/b.mp3"; a start that already
    // ends in a separator has none to add.
    const std::size_t skip =
        !start.empty() && IsSeparator(start.back()) ? start.size() : start.size() + 1;
    return path.size() > skip ? path.substr(skip) : std::string_view();
}

}  // namespace korvalin
