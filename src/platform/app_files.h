#pragma once

#include <string>

#include "platform/file_access.h"

// Where the program keeps its own files: the run log and the settings.
//
// A copy anywhere (the build tree, a folder on a stick) is portable: both lie
// beside the executable, named after it. Installed, that is when the
// executable lies in the bin folder of the prefix it was built for, that
// folder is not the user's to write, so the log goes under $XDG_STATE_HOME
// (~/.local/state) and the settings under $XDG_CONFIG_HOME (~/.config), each
// in a folder of the program's name. On Windows every copy is portable.
// Asking for a path makes nothing; whoever writes there makes the folder
// first (MakePrivateFolder).
namespace korvalin {

// Whether the running executable is the installed one.
bool IsInstalled();

// The folder of the run log, without a trailing separator.
std::string LogFolderPath();

// The run log: korvalin.log in its folder.
std::string LogFilePath();

// The folder of the journals that make changes to files crash-safe: beside
// the log, in a folder of its own.
std::string JournalFolderPath();

// The folder of the records that undo the last run on each start folder:
// beside the log, in a folder of its own.
std::string UndoFolderPath();
// The same beside another log (a run's --log): "run.log" keeps it in "run.undo".
std::string UndoFolderBeside(const std::string& logPath);

// The folder that holds the settings file (korvalin.ini), without a trailing
// separator.
std::string SettingsFolderPath();

// The folder where the run locks of every copy of the program meet for the
// user: korvalin.locks in $XDG_STATE_HOME/korvalin (~/.local/state), whatever
// copy runs, so that a portable copy and the installed one exclude each other
// too. POSIX systems only: Windows keeps them in the user's temporary folder.
std::string LockFolderPath();

// The folder `path` when it can only hold what the user put there: reached
// without following a link at its last level, and IsOwnPrivateFolder. Raises
// a Failure (errors::PermissionDenied, `source`) that names it as `what`
// ("the archive folder") otherwise, and when it cannot be opened.
FolderHandle OpenPrivateFolder(const std::string& path, const std::string& what,
                               const std::string& source);

// Makes every missing level of `folder`, readable by the user alone (on
// Windows with the rights of the folder above). Failures are passed over:
// they show when a file is opened there.
void MakePrivateFolder(const std::string& folder);

}  // namespace korvalin
