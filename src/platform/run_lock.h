#pragma once

#include <memory>
#include <string>

namespace korvalin {

// The locks one tagging run holds for as long as the object lives (move-only,
// RAII), so that two runs never work on the same files at once: their log
// blocks would interleave, and one would delete the other's temporary copy in
// flight. A second run refuses at once instead of waiting, naming what holds
// the lock.
//
// A run locks its start folder exclusively and every folder above it shared,
// so that nested runs exclude each other too (a run over ~/Music and one over
// ~/Music/Rock cannot work at once, in either order) while runs over sibling
// folders can. It locks its log exclusively as well, whatever folder each run
// works on. These locks are taken on files of the user's own lock folder
// (POSIX systems: LockFolderPath; Windows: a file in the user's temporary
// folder), one per folder or log, never on the folders themselves: another
// program, or another user, that locks a folder above the start folder (or
// "/") or the log stops no run. Runs of two users meet on the start folder
// itself, which is locked too (POSIX systems). The locks are advisory: they
// bind runs of this program, not other programs. They end with the object, or
// with the process however it ends.
class RunLocks {
  public:
    // startFolder: an absolute path of an existing folder (not trimmed, never
    // altered; it may hold blanks, be a link to a folder, or not be valid
    // UTF-8). A folder above it that cannot be opened (no read right) is
    // passed over, as is a lock the file system does not support, so that a
    // collection on such a disk can still be tagged.
    // logPath: the run log's path; the file is created when missing (its
    // folder is not), as the log's own open would.
    // Raises a Failure (source "RunLocks") when a lock is held by another run
    // (errors::CannotPerformOperation; the message names the locked path and,
    // when it can be found, the process holding it, and says that nothing was
    // touched), when the start folder cannot be opened, or when the log cannot
    // be opened or created ("Cannot open <path>: <reason>"), is not a regular
    // file, or is not to be written (a link, a file of someone else's, a second
    // name of a file; the program's own log in a folder others may write in),
    // or when the lock folder could hold someone else's files. No lock is left
    // behind then.
    RunLocks(const std::string& startFolder, const std::string& logPath);
    ~RunLocks();

    // The log's lock alone, for work on the log itself (archiving or trimming
    // it) that must not meet a run writing its block there. Refuses and fails
    // as the constructor does for the log.
    static RunLocks ForLog(const std::string& logPath);

    RunLocks(RunLocks&& other) noexcept;
    RunLocks& operator=(RunLocks&& other) noexcept;
    RunLocks(const RunLocks&) = delete;
    RunLocks& operator=(const RunLocks&) = delete;

  private:
    RunLocks();

    // What the operating system needs kept open for the locks to last.
    struct Held;
    std::unique_ptr<Held> held_;
};

}  // namespace korvalin
