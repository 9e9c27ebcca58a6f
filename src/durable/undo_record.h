#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_access.h"
#include "platform/os_handle.h"

// What a run keeps so that it can be undone: for every file it changed, the
// bytes it replaced and the mode the file had, and for every playlist it
// replaced, the old content. One record per start folder, for the last run on
// it that changed anything, kept in a folder of the program's own (never in
// the music tree).
namespace korvalin {

// Which bytes of a file a run replaced.
enum class ChangedPart : std::uint8_t {
    ModeOnly = 0,  // none: only the mode was changed
    Start = 1,     // the first bytes (an ID3v2 tag)
    End = 2,       // the last bytes (an ID3v1 block), or none when the file grew
    Whole = 3,     // the whole file (a playlist), or none when the run made it
};

// What a file was once the run had changed it.
struct LeftByRun {
    FileIdentity Identity;
    std::uint64_t Size = 0;
    std::int64_t ModifiedNs = 0;

    bool operator==(const LeftByRun&) const = default;
};

struct FileChange {
    std::string Path;  // relative to the start folder, "/" between names
    ChangedPart Part = ChangedPart::ModeOnly;
    FileIdentity Identity;  // before the run
    std::uint32_t ModeBefore = 0;
    std::uint32_t ModeAfter = 0;
    std::uint64_t SizeBefore = 0;
    bool ExistedBefore = true;
    std::string OldBytes;  // the bytes replaced, as they were
    std::uint64_t NewLength = 0;
    std::uint64_t NewChecksum = 0;  // of the bytes that replaced them
    // Unknown when the run ended before it could look (it was killed).
    std::optional<LeftByRun> After;

    bool operator==(const FileChange&) const = default;
};

struct UndoRecord {
    std::string StartFolder;  // real path
    std::string RunStarted;   // as the log writes times
    std::vector<FileChange> Changes;

    bool operator==(const UndoRecord&) const = default;
};

// The checksum a change keeps of the bytes that replaced the old ones.
std::uint64_t ContentChecksum(std::string_view bytes);

std::string EncodeUndoHeader(const std::string& startFolder, const std::string& runStarted);
std::string EncodeChange(const FileChange& change);
std::string EncodeLeftByRun(std::uint64_t change, const LeftByRun& after);
std::string EncodeUndoRecord(const UndoRecord& record);
// Nothing when the bytes are not an undo record; a record cut short by a
// crash ends at its last whole entry.
std::optional<UndoRecord> DecodeUndoRecord(std::string_view bytes);

// The record of the last run on `startFolder` (a real path) in `folder`, if
// there is one the user can trust to be their own.
std::optional<UndoRecord> ReadUndoRecord(const std::string& folder, const std::string& startFolder);
// Puts `record` in place of the one kept for its start folder, durably;
// removes it when it holds no change.
void ReplaceUndoRecord(const std::string& folder, const UndoRecord& record);

// Reads the record of a start folder one change at a time, so that undoing a
// run holds the bytes of one change at a time however many the run changed.
// The record is scanned once first, for where its whole entries end and for
// what each change left, which is written after the change, often long after.
class UndoRecordReader {
  public:
    // The record of `startFolder` (a real path) in `folder`, if there is one
    // the user can trust to be their own.
    static std::optional<UndoRecordReader> Open(const std::string& folder,
                                                const std::string& startFolder);

    const std::string& RunStarted() const { return runStarted_; }
    std::uint64_t Count() const { return changeAt_.size(); }
    // The next change, with what it left when known; nothing after the last
    // (or when the record cannot be read any more).
    std::optional<FileChange> Next();
    // The change at `index` (counted from 0) again.
    std::optional<FileChange> At(std::uint64_t index) const;
    // The index of the change Next gave last.
    std::uint64_t LastIndex() const { return next_ - 1; }

    struct Scan;
    UndoRecordReader(OsHandle fd, Scan scan);

  private:
    OsHandle fd_;
    std::string runStarted_;
    std::vector<std::uint64_t> changeAt_;  // where each change's entry begins
    std::vector<std::optional<LeftByRun>> after_;
    std::size_t next_ = 0;
};

// What is left to undo of a record, written change by change beside it and
// put in its place by Finish.
class UndoRecordRemainder {
  public:
    UndoRecordRemainder(std::string folder, std::string startFolder, std::string runStarted);
    UndoRecordRemainder(const UndoRecordRemainder&) = delete;
    UndoRecordRemainder& operator=(const UndoRecordRemainder&) = delete;

    void Keep(const FileChange& change);
    // Puts what was kept durably in place of the record, or removes the
    // record when nothing was kept.
    void Finish();

  private:
    std::string folder_;
    std::string startFolder_;
    std::string runStarted_;
    OsHandle fd_;
    std::uint64_t bytes_ = 0;
    std::uint64_t kept_ = 0;
};

// Makes `folder` for undo records when missing; raises a Failure when it
// cannot be made, or could hold records that are not the user's own.
void PrepareUndoFolder(const std::string& folder);

// Where the record of `startFolder` is kept in `folder`.
std::string UndoRecordPath(const std::string& folder, const std::string& startFolder);

// Writes a run's undo record as the run goes. Made on the first change of a
// file's bytes, when it takes the place of the record of the run before; a run
// that changes nothing leaves that one as it is, and one that changes modes
// alone adds them to it, so that undo still puts back the bytes of the run
// before, and the modes as they were before either run. Each change is written
// before the file is touched (one that waits in a batch, before the batch is
// committed, by Sync); what the file was afterwards, once the change is made.
class UndoRecorder {
  public:
    UndoRecorder(std::string folder, std::string startFolder, std::string runStarted);
    UndoRecorder(const UndoRecorder&) = delete;
    UndoRecorder& operator=(const UndoRecorder&) = delete;

    // The file the run takes up next, `relativePath` below the start folder,
    // as it is before the run does anything to it.
    void TakeUp(std::string_view relativePath, const FileStatus& before);
    // The run has set that file's mode to `mode`.
    void ModeChanged(std::uint32_t mode);
    // A writer is about to replace the file's first oldStart.size() bytes by
    // `newStart`, or will when `waits`: in a batch that is committed later.
    void StartChanging(std::string_view oldStart, std::string_view newStart, bool waits = false);
    // A writer is about to replace the last oldEnd.size() bytes of the file,
    // `length` bytes long, by `newEnd` (an empty oldEnd: to append it).
    void EndChanging(std::uint64_t length, std::string_view oldEnd, std::string_view newEnd);
    // The run is done with the file, `name` in `folder`: a change of its
    // mode alone is recorded now. What the file is now is recorded at once,
    // or when `waiting` (its change waits in a batch) by SettleWaiting.
    void Done(const FolderHandle& folder, std::string_view name, bool waiting);
    // Once the batch is committed.
    void SettleWaiting();
    // When the batch is dropped, its changes not made: their entries stay,
    // and undo finds those files as they were.
    void DropWaiting();

    // The run replaced (or made) `name` in `folder`, `relativePath` below the
    // start folder, whose content was `old` (nothing: there was none). Left
    // alone when it holds `old` still.
    void Replaced(std::string relativePath, const FolderHandle& folder, std::string_view name,
                  const std::optional<std::string>& old);

    // Writes what waits and makes the record durable: before a batch is
    // committed, and at the end of the run.
    void Sync();
    // The record's size so far.
    std::uint64_t Bytes() const { return bytes_; }

  private:
    void Append(const std::string& bytes, bool now);
    void Flush();
    void Write(bool now);
    void Settle(std::uint64_t index, const FolderHandle& folder, std::string_view name);

    std::string folder_;
    std::string startFolder_;
    std::string runStarted_;
    OsHandle fd_;
    std::string pending_;  // written with the next change that cannot wait
    std::uint64_t bytes_ = 0;
    std::uint64_t written_ = 0;  // changes in the record
    bool torn_ = false;          // a write failed: the file may hold more than the record
    // The file taken up, until Done.
    FileChange current_;
    bool taken_ = false;
    bool currentWritten_ = false;
    struct Waiting {
        std::uint64_t Index;
        FolderHandle Folder;
        std::string Name;
    };
    std::vector<Waiting> waiting_;
    // Until the run changes a file's bytes, the changes of modes alone, with
    // what they left.
    bool bytesChanged_ = false;
    std::vector<FileChange> modesAlone_;
    void WriteModesAlone();
    // False when there is no earlier record to add them to.
    bool AddModesToEarlierRecord();
};

}  // namespace korvalin
