#pragma once

#include <string>

class QWidget;

namespace korvalin {

// Opens the run log at `logPath` in the desktop's program for text files
// (through xdg-open). Where there is none, or it fails, the log shows in
// ShowLogViewer instead, so that "View log..." never does nothing.
void OpenLog(QWidget* owner, const std::string& logPath);

// A read-only viewer of the log, owned by `owner`, scrolled to its end, where
// the latest run's block is. A viewer that is open already is brought to the
// front with the log read anew.
void ShowLogViewer(QWidget* owner, const std::string& logPath);

}  // namespace korvalin
