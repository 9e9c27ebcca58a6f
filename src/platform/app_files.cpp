/*
 * Builds the paths of the log and of the folders named after it, and opens a folder only when it
 * passes as the user's own. The journal and undo paths are derived from the log's path, so they
 * move with it.
 */
#include "platform/app_files.h"

#include <string_view>

#include "base/error.h"
#include "base/path_functions.h"
#include "base/path_style.h"
#include "platform/executable_path.h"
#include "platform/record_file.h"

namespace korvalin {

namespace {

// A folder beside the log, named after it.
std::string BesideLog(const std::string& log, std::string_view suffix) {
    // With the suffix ".undo", "/x/run.log" gives "/x/run.undo", while "/x/run.txt" lacks the
    // ending and gives "/x/run.txt.undo".
    const std::string_view extension = ".log";
    return (log.ends_with(extension) ? log.substr(0, log.size() - extension.size()) : log) +
           std::string(suffix);
}

}  // namespace

std::string LogFilePath() {
    return LogFolderPath() + NativeStyle.Separator + ExecutableBaseName() + ".log";
}

std::string JournalFolderPath() { return BesideLog(LogFilePath(), ".journal"); }

std::string UndoFolderPath() { return UndoFolderBeside(LogFilePath()); }

std::string UndoFolderBeside(const std::string& logPath) { return BesideLog(logPath, ".undo"); }

FolderHandle OpenPrivateFolder(const std::string& path, const std::string& what,
                               const std::string& source) {
    const FolderAndName place = SplitFolderAndName(WithoutTrailingSeparator(path));
    FolderHandle folder;
    try {
        folder = FolderHandle::Open(place.Folder).OpenSubfolder(place.Name);
    } catch (const Failure& failure) {
        throw Failure(errors::PermissionDenied, source,
                      "Not used: " + what + " " + path + " cannot be opened as a folder (" +
                          failure.Record().Description + ").");
    }
    // The check is made on the same open handle that is returned, not on the path, so a folder put
    // under that name afterwards is not the one the caller gets.
    if (!IsOwnPrivateFolder(folder)) {
        throw Failure(errors::PermissionDenied, source,
                      "Not used: " + what + " " + path +
                          " belongs to someone else or others may write in it.");
    }
    return folder;
}

}  // namespace korvalin
