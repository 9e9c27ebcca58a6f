#include "runlog/run_log.h"

#include <cstdint>
#include <utility>

#include "base/path_functions.h"
#include "platform/app_files.h"
#include "platform/file_access.h"
#include "platform/handle_io.h"
#include "platform/whole_file_io.h"

namespace korvalin {

namespace {

const std::string Source = "CLogRT";
constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view Rule = "----------------------------------------";
static_assert(Rule.size() == 40);

// Every part of an entry may come from outside: the text names a file, and a
// description or a source may quote a path. A CR or LF written as it is would
// split the entry over several lines, or forge lines of its own.
void AppendEscapingLineBreaks(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
}

std::string ErrorEntryText(const ErrorRecord& error, std::string_view text,
                           std::string_view procedure) {
    std::string entry = "<<ERROR>> \"";
    AppendEscapingLineBreaks(entry, text);
    entry += "\" -- Source: ";
    AppendEscapingLineBreaks(entry, error.Source);
    entry += ' ';
    if (!procedure.empty()) {
        entry += "Proc: ";
        AppendEscapingLineBreaks(entry, procedure);
        entry += ' ';
    }
    entry += '(';
    entry += std::to_string(error.Number);
    entry += ") ";
    AppendEscapingLineBreaks(entry, error.Description);
    return entry;
}

}  // namespace

RunLog::RunLog(LogClock clock, const std::locale& locale)
    : clock_(std::move(clock)), locale_(locale) {}

const std::string& RunLog::RequireLogFile() const {
    if (logFile_.empty()) {
        throw Failure(errors::BadFileNameOrNumber, Source,
                      "Bad file name or number: no log file is set.");
    }
    return logFile_;
}

void RunLog::StartBlock(const std::string& logFile) {
    if (!logFile.empty()) logFile_ = logFile;
    const std::string& path = RequireLogFile();

    std::string lines(Rule);
    lines += LineEnd;
    lines += "Log started at ";
    lines += FormatTimestamp(clock_(), locale_);
    lines += LineEnd;
    AppendBytes(path, lines, Source);
    lastDate_ = clock_();
    blockOpen_ = true;
}

void RunLog::EndBlock() {
    const std::string& path = RequireLogFile();

    std::string lines = "Log closed at ";
    lines += FormatTimestamp(clock_(), locale_);
    lines += LineEnd;
    lines += Rule;
    lines += LineEnd;
    lines += LineEnd;
    AppendBytes(path, lines, Source);
    blockOpen_ = false;
}

void RunLog::AddLine(std::string_view text, bool withTimestamp) noexcept {
    // The log serves the run that calls it; a log that cannot be written must
    // never stop that run, so every failure here ends only its own step.
    try {
        AddLineSteps(text, withTimestamp);
    } catch (...) {
    }
}

void RunLog::AddLineSteps(std::string_view text, bool withTimestamp) {
    const LocalMoment entered = clock_();
    if (autoArchive_ && !SameCalendarDay(lastDate_, entered)) {
        try {
            Archive();
        } catch (...) {
            // The entry is still written; LastDate moves on below, so the next
            // attempt waits for the next change of day.
        }
    }

    try {
        std::string line = "--> ";
        if (withTimestamp) {
            line += FormatTimestamp(clock_(), locale_);
            line += " - ";
        }
        line += text;
        line += LineEnd;
        AppendBytes(RequireLogFile(), line, Source);
    } catch (...) {
        // Lost without notice.
    }

    lastDate_ = clock_();
}

void RunLog::AddError(const ErrorRecord& error, std::string_view text,
                      std::string_view procedure) noexcept {
    try {
        AddLine(ErrorEntryText(error, text, procedure), true);
    } catch (...) {
        // Composing the text can only fail for want of memory; as AddLine, this
        // never stops the caller.
    }
}

void RunLog::CompactLog() noexcept {
    try {
        std::string tail = ReadTailBeyond(RequireLogFile(), LogCompactSize, Source);
        if (tail.empty()) return;
        tail += LineEnd;
        // Emptying the log and writing the tail into it would lose the whole
        // log to a full disk or a crash in between. A link in the log's place
        // is refused, not followed.
        const FolderAndName place = SplitFolderAndName(logFile_);
        FolderHandle::Open(place.Folder).ReplaceFile(place.Name, tail);
    } catch (...) {
        // Trimming is housekeeping: a missing or unreadable log is left alone.
    }
}

std::string RunLog::ReadContent() const { return ReadAllBytes(RequireLogFile(), Source); }

void RunLog::ArchivePath(std::string_view folder) { archivePath_ = WithTrailingSeparator(folder); }

std::string RunLog::ArchiveFileName() const {
    std::string name = archivePath_;
    name += SplitPath(logFile_, PathBaseName);
    name += ' ';
    name += FormatIsoDate(lastDate_);
    name += " .";
    name += SplitPath(logFile_, PathExtension);
#ifdef _WIN32
    // A log without an extension would leave a name that ends in a dot.
    // Windows itself drops such a dot, and the blank before it, from names
    // it is given in the short form; most programs cannot open a file that
    // keeps them, so the archive is named as Windows would name it.
    while (name.ends_with('.') || name.ends_with(' ')) name.pop_back();
#endif
    return name;
}

void RunLog::Archive() {
    if (archivePath_.empty()) {
        throw Failure(errors::CannotPerformOperation, Source,
                      "Cannot archive the log: no archive folder is set.");
    }
    // A block going on goes on in the emptied log. Closing a block that
    // another object left, or one that a killed run never closed, would put
    // a close line into the archive that no run wrote.
    const bool restartBlock = blockOpen_;
    if (restartBlock) EndBlock();
    // The archives go only into a folder of the user's own that nobody else
    // may write in: another user's folder, or a link, could hold a link named
    // like the day's archive.
    const FolderHandle folder = OpenPrivateFolder(archivePath_, "the archive folder", Source);
    const std::string name = SplitFolderAndName(ArchiveFileName()).Name;
    // A second archive of the same day adds to the first instead of replacing
    // it, so that no entry of that day is lost.
    std::string content = UnderSource(Source, [&] {
        return folder.EntryStatus(name) ? folder.OpenFile(name, FileAccess::Read).ReadAll()
                                        : std::string();
    });
    content += ReadAllBytes(logFile_, Source);
    UnderSource(Source, [&] { folder.ReplaceFile(name, content); });
    // Emptied in place, through a handle opened as every write of the log is.
    const OsHandle log = OpenLogForAppending(logFile_, Source);
    if (!TruncateTo(log.Get(), 0))
        throw SystemFailure(Source, "Cannot write", logFile_, LastSystemError());
    if (restartBlock) StartBlock(logFile_);
    lastDate_ = clock_();
}

}  // namespace korvalin
