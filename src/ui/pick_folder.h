#pragma once

#include <string>

class QWidget;

namespace korvalin {

// Shows a modal dialog, owned by `owner`, in which the user picks a folder of
// the file system: `title` above a tree of folders, a status line with the
// full path of the folder under the selection, OK and Cancel. The dialog opens
// with `initialFolder` selected, or the home folder when none is given or it
// cannot be found. Returns the chosen folder's path, or the empty text when
// the user cancels.
std::string PickFolder(QWidget* owner, const std::string& title, const std::string& initialFolder);

}  // namespace korvalin
