#pragma once

#include <cstdint>
#include <locale>
#include <string>
#include <string_view>

#include "base/error.h"
#include "runlog/log_time.h"
#include "runlog/regional_format.h"

namespace korvalin {

// CompactLog keeps at most this many bytes of a log's tail...
inline constexpr std::uint64_t LogCompactSize = 512 * 1024;
// ...and adds a line end: the length of a trimmed log.
inline constexpr std::uint64_t CompactedLogSize = LogCompactSize + 2;

// The plain-text log of the tagging runs. Lines end in CR LF; every write
// appends. The file is never held open: each member that touches it opens it,
// works and closes it before returning.
//
// A run leaves: a rule of 40 hyphens, "Log started at " and the timestamp,
// one "--> " entry per failure, "Log closed at " and the timestamp, a rule and
// a blank line.
class RunLog {
  public:
    // `clock` gives the current local moment; `locale` formats the timestamps.
    explicit RunLog(LogClock clock = LocalClockNow, const std::locale& locale = UserLocale());

    const std::string& LogFile() const { return logFile_; }
    // Stored unchanged, no check.
    void LogFile(std::string path) { logFile_ = std::move(path); }

    // Starts a block: appends the rule and the start line. A non-empty
    // `logFile` becomes LogFile. Raises a Failure when no log file is named
    // (error 52, nothing written) or when the file cannot be opened or written;
    // LastDate is set only on success.
    void StartBlock(const std::string& logFile = {});

    // Ends a block: appends the close line, the rule and a blank line. Raises a
    // Failure when the file cannot be written. LastDate does not change.
    void EndBlock();

    // Appends "--> " and the text, with the timestamp and " - " in between when
    // `withTimestamp` is set. Archives first when AutoArchive is on and the day
    // has changed since LastDate. Never fails: a step that fails is skipped, and
    // LastDate is set in any case.
    void AddLine(std::string_view text, bool withTimestamp) noexcept;

    // Appends a timed entry for the failure `error` met while working on `text`
    // in procedure `procedure` (may be empty). Never fails, as AddLine.
    void AddError(const ErrorRecord& error, std::string_view text,
                  std::string_view procedure) noexcept;

    // Trims a log longer than 512 KiB to its last 524,288 bytes followed by
    // CR LF; a shorter log stays as it is. The trimmed log replaces the old one
    // through a copy, so that a failure leaves the whole old log. Never fails
    // towards the caller.
    void CompactLog() noexcept;

    // The whole log. Raises a Failure when it cannot be read (missing above all).
    // No front calls it yet.
    std::string ReadContent() const;

    const std::string& ArchivePath() const { return archivePath_; }
    // Stored trimmed, ending in exactly one separator; the empty text gives "/".
    void ArchivePath(std::string_view folder);

    // No front turns it on yet.
    bool AutoArchive() const { return autoArchive_; }
    void AutoArchive(bool on) { autoArchive_ = on; }

    // The moment of the last StartBlock, AddLine, AddError or Archive; DateOrigin
    // before any of them.
    LocalMoment LastDate() const { return lastDate_; }
    // For a log taken up as earlier objects left it: the moment of its last
    // write, which names the archive that holds it.
    void LastDate(LocalMoment moment) { lastDate_ = moment; }

    // Adds the live log to the dated archive
    // "<ArchivePath><base name> YYYY-MM-DD .<extension>" (date of LastDate) and
    // empties it. A block this object opened and has not closed is closed
    // first and started afresh in the emptied log (a rule and a start line);
    // a log taken up as it lies is archived exactly as it is. The archive is
    // written through a copy, so it is whole, as before or with the log added.
    // Raises error 17 when ArchivePath was never assigned, and passes every
    // file failure on.
    void Archive();

    // The name Archive uses for the current LogFile, ArchivePath and LastDate.
    std::string ArchiveFileName() const;

  private:
    // The log file's path; raises error 52 when none is set.
    const std::string& RequireLogFile() const;
    void AddLineSteps(std::string_view text, bool withTimestamp);

    LogClock clock_;
    std::locale locale_;
    std::string logFile_;
    std::string archivePath_;
    bool autoArchive_ = false;
    LocalMoment lastDate_ = DateOrigin;
    // Between a successful StartBlock and the next EndBlock.
    bool blockOpen_ = false;
};

}  // namespace korvalin
