#include "cli/log_maintenance.h"

#include <optional>

#include "base/error.h"
#include "base/path_functions.h"
#include "cli/command_support.h"
#include "cli/exit_status.h"
#include "cli/output_stream.h"
#include "cli/printable.h"
#include "platform/app_files.h"
#include "platform/file_access.h"
#include "platform/run_lock.h"
#include "runlog/log_time.h"
#include "runlog/run_log.h"

namespace korvalin {

namespace {

FileStatus StatusOf(const std::string& path) {
    return FileHandle::Open(path, FileAccess::Read).Status();
}

// Whether there is a log at `logPath` to work on: false, with the reason
// printed, for anything there that is not a regular file (a folder, a FIFO,
// a device), looked at through a handle on it, never waited on.
bool IsRegularLog(const std::string& logPath, std::FILE* err) {
    try {
        StatusOf(logPath);
        return true;
    } catch (const Failure& failure) {
        PrintError(err, failure.Record().Description);
        return false;
    }
}

// Whether `folder` (made when missing) may receive the archives: false, with
// the reason printed, when it could hold what someone else put there. The
// archive looks again as it writes, on the folder it opens then.
bool IsOwnArchiveFolder(const std::string& folder, std::FILE* err) {
    MakePrivateFolder(folder);
    try {
        OpenPrivateFolder(folder, "the archive folder", "CLogRT");
        return true;
    } catch (const Failure& failure) {
        PrintError(err, failure.Record().Description);
        return false;
    }
}

// The log's lock, so that no run writes its block while the log is worked
// on; empty, with the reason printed, when another run holds it.
std::optional<RunLocks> LockLog(const std::string& logPath, std::FILE* err) {
    try {
        return RunLocks::ForLog(logPath);
    } catch (const Failure& failure) {
        PrintError(err, failure.Record().Description);
        return std::nullopt;
    }
}

}  // namespace

std::string ArchiveFolderFor(const std::string& logPath) {
    const FolderAndName log = SplitFolderAndName(logPath);
    const std::string base = SplitPath(log.Name, PathBaseName);
    return JoinPath(log.Folder, (base.empty() ? log.Name : base) + ".archive");
}

int RunLogArchive(const std::string& logPath, std::FILE* out, std::FILE* err) {
    OutputStream output(out);
    const std::string log = Printable(logPath);
    if (!ExistsAt(logPath)) {
        output.Write("There is no log at " + log + "; nothing to archive.\n");
        return FinishOutput(output, ExitClean, err);
    }
    if (!IsRegularLog(logPath, err)) return ExitNotStarted;
    const std::optional<RunLocks> lock = LockLog(logPath, err);
    if (!lock) return ExitNotStarted;
    try {
        const FileStatus status = StatusOf(logPath);
        if (status.Size == 0) {
            output.Write(log + " is empty; nothing to archive.\n");
            return FinishOutput(output, ExitClean, err);
        }
        const std::string folder = ArchiveFolderFor(logPath);
        if (!IsOwnArchiveFolder(folder, err)) return ExitNotStarted;
        RunLog runLog;
        runLog.LogFile(logPath);
        runLog.ArchivePath(folder);
        // Named after the day of the last entry, the day the copy ends with.
        runLog.LastDate(LocalMomentOf(static_cast<std::time_t>(status.ModifiedNs / 1000000000)));
        const std::string archive = runLog.ArchiveFileName();
        runLog.Archive();
        output.Write(log + " archived into " + Printable(archive) + "\n");
    } catch (const Failure& failure) {
        PrintError(err, failure.Record().Description);
        return FinishOutput(output, ExitErrors, err);
    }
    return FinishOutput(output, ExitClean, err);
}

int RunLogCompact(const std::string& logPath, std::FILE* out, std::FILE* err) {
    OutputStream output(out);
    const std::string log = Printable(logPath);
    if (!ExistsAt(logPath)) {
        output.Write("There is no log at " + log + "; nothing to trim.\n");
        return FinishOutput(output, ExitClean, err);
    }
    if (!IsRegularLog(logPath, err)) return ExitNotStarted;
    const std::optional<RunLocks> lock = LockLog(logPath, err);
    if (!lock) return ExitNotStarted;
    try {
        const FileStatus before = StatusOf(logPath);
        // Trimming a log no longer than a trimmed one would only shift it by
        // a few bytes and add a blank line at its end.
        if (before.Size <= CompactedLogSize) {
            output.Write(log + ": " + std::to_string(before.Size) +
                         " bytes, no longer than a trimmed log (" +
                         std::to_string(CompactedLogSize) + "); left as it is.\n");
            return FinishOutput(output, ExitClean, err);
        }
        RunLog runLog;
        runLog.LogFile(logPath);
        runLog.CompactLog();
        const FileStatus after = StatusOf(logPath);
        // Trimming says nothing when it fails; a trimmed log is a new file.
        if (after.Identity == before.Identity) {
            PrintError(err, logPath + " could not be trimmed; it is left as it was");
            return FinishOutput(output, ExitErrors, err);
        }
        output.Write(log + " trimmed from " + std::to_string(before.Size) + " to " +
                     std::to_string(after.Size) + " bytes.\n");
    } catch (const Failure& failure) {
        PrintError(err, failure.Record().Description);
        return FinishOutput(output, ExitErrors, err);
    }
    return FinishOutput(output, ExitClean, err);
}

int RunLogPath(std::FILE* out, std::FILE* err) {
    OutputStream output(out);
    output.Write(Printable(LogFilePath()) + "\n");
    return FinishOutput(output, ExitClean, err);
}

}  // namespace korvalin
