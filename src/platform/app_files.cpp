#include "platform/app_files.h"

#include <string_view>

#include "base/path_style.h"
#include "platform/executable_path.h"

namespace korvalin {

namespace {

// A folder beside the log, named after it.
std::string BesideLog(const std::string& log, std::string_view suffix) {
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

}  // namespace korvalin
