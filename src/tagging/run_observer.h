#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvalin {

// One field that a dry run would change.
struct FieldChange {
    std::string Field;  // "Artist", "Song" or "Album"
    std::string OldValue;
    std::string NewValue;
};

// What the run needs of a front end. Each call completes its visible effect
// before it returns.
class RunObserver {
  public:
    virtual ~RunObserver() = default;

    virtual void ShowStatus(const std::string& text) = 0;
    // The MP3 file at `current` among all the files listed, whose last index
    // is `last` (RunSummary::FilesListed less one).
    virtual void ShowProgress(std::int64_t current, std::int64_t last) = 0;
    virtual void SetBusy(bool on) = 0;
    // The file the run takes up next (after ShowProgress for it).
    virtual void ShowFile(const std::string& /*path*/) {}

    // Asked before each file: true ends the run there, as if the list ended
    // (the log block is closed, the playlists hold what was done).
    virtual bool StopRequested() { return false; }

    // Each error entry that the run writes to its log.
    virtual void ErrorLogged(const std::string& /*text*/, const std::string& /*message*/) {}

    // A dry run reports each file that would change, and each failure.
    virtual void WouldChange(const std::string& /*file*/,
                             const std::vector<FieldChange>& /*changes*/) {}
    virtual void DryRunFailure(const std::string& /*file*/, const std::string& /*message*/) {}
    // An undo's dry run reports each file or playlist it would put back.
    virtual void WouldRestore(const std::string& /*path*/) {}
};

}  // namespace korvalin
