/*
 * Builds, scans and rewrites the binary record from which a run's changes to files can be undone.
 * A record is a magic string and two sized strings, then entries: one per change, and others that
 * name a change by its index and say how the file was left. A recorder collects entries in memory
 * for one file at a time (TakeUp, the change, Done) and flushes them at once or in bulk, with Sync
 * making them durable. A reader scans the entries' offsets once, then loads single changes. A
 * remainder is written beside the record and renamed over it. Reading stops at the first entry
 * that does not hold.
 */
#include "durable/undo_record.h"

#include <cstdio>

#include "base/error.h"
#include "base/path_style.h"
#include "durable/record_format.h"
#include "platform/app_files.h"
#include "platform/fault_point.h"
#include "platform/handle_io.h"
#include "platform/record_file.h"

namespace korvalin {

namespace {

const std::string Source = "UndoRecord";
constexpr std::string_view Magic = "KORVALIN-UNDO-1\n";
constexpr std::string_view RecordSuffix = ".undo";
constexpr std::uint32_t ChangeMark = 0x31474843;  // "CHG1"
constexpr std::uint32_t AfterMark = 0x31544641;   // "AFT1"

// The name of the record of `startFolder` (a real path) in its folder.
std::string RecordName(const std::string& startFolder) {
    // Sixteen hex digits for a 64-bit checksum and the closing null. The zero padding keeps names
    // equally long: a checksum of 0xab gives 00000000000000ab.undo.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx",
                  static_cast<unsigned long long>(Checksum(startFolder)));
    return name + std::string(RecordSuffix);
}

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
    throw SystemFailure(Source, what, path, error);
}

// The file beside the record of `startFolder` that is written before it takes
// the record's place, new and empty.
std::string AsidePath(const std::string& folder, const std::string& startFolder) {
    return folder + NativeStyle.Separator + "." + RecordName(startFolder) + ".new";
}

OsHandle MakeAside(const std::string& folder, const std::string& startFolder) {
    PrepareUndoFolder(folder);
    // Named after the record it becomes, so that only runs over the same start
    // folder make it, and those exclude each other by their locks: one that is
    // there already was left by a run killed before it could rename it.
    const std::string made = AsidePath(folder, startFolder);
    RemoveRecord(made);
    OsHandle fd = CreateNewRecord(made);
    if (!fd) Fail("Cannot create", made, LastSystemError());
    return fd;
}

// Renames the file beside the record, durable when `durable`, into its place.
void PutAsideInPlace(const std::string& folder, const std::string& startFolder, bool durable) {
    const std::string made = AsidePath(folder, startFolder);
    const std::string path = UndoRecordPath(folder, startFolder);
    // When `durable` is false the rename is not even tried, so the record already in place is
    // never replaced by one that might not survive a crash.
    if (!durable || !RenameRecord(made, path)) {
        // Taken before RemoveRecord, whose own system calls could overwrite the error to be
        // reported.
        const int error = LastSystemError();
        RemoveRecord(made);
        Fail("Cannot write", path, error);
    }
}

// A new file beside the record of `startFolder`, holding `content` durably,
// renamed into its place and left open for what follows (written after
// `content`).
OsHandle PutInPlace(const std::string& folder, const std::string& startFolder,
                    const std::string& content) {
    OsHandle fd = MakeAside(folder, startFolder);
    const bool written = WriteWhole(fd.Get(), content);
    // A run that stops here has not touched the earlier record; it leaves only the file beside it,
    // which the next MakeAside for this start folder removes.
    FaultPoint("undo-record-made");
    PutAsideInPlace(folder, startFolder, written);
    return fd;
}

// Exactly `size` bytes at `offset`; nothing where the file ends before.
std::optional<std::string> ReadExactly(OsHandle::Native fd, std::uint64_t offset,
                                       std::size_t size) {
    std::string bytes(size, '\0');
    // A read may give fewer bytes than asked for, so the loop goes on from where it got to: of 16
    // bytes, after 10 it asks for 6 more at offset + 10. A read error and the end of the file both
    // count as nothing.
    for (std::size_t got = 0; got < size;) {
        const std::int64_t count = ReadAt(fd, offset + got, bytes.data() + got, size - got);
        if (count <= 0) return std::nullopt;
        got += static_cast<std::size_t>(count);
    }
    return bytes;
}

// One whole entry of a record.
struct Entry {
    std::uint32_t Mark = 0;
    std::string Payload;
    std::uint64_t Size = 0;  // in the record, head included
};

// Reads the 16-byte head, then the payload whose length the head gives, and accepts the entry only
// when the payload matches its checksum. With a payload of 100 bytes at offset 50, the payload
// begins at 66, Size is 116 and the next entry begins at 166. The mark is passed on unchecked;
// ScanRecord judges it.
std::optional<Entry> ReadEntry(OsHandle::Native fd, std::uint64_t offset) {
    constexpr std::size_t Head = 4 + 4 + 8;  // mark, payload length, checksum
    const std::optional<std::string> head = ReadExactly(fd, offset, Head);
    if (!head) return std::nullopt;
    FieldReader fields(*head);
    Entry entry;
    entry.Mark = static_cast<std::uint32_t>(fields.Number(4));
    const auto size = static_cast<std::size_t>(fields.Number(4));
    const std::uint64_t checksum = fields.Number(8);
    std::optional<std::string> payload = ReadExactly(fd, offset + Head, size);
    if (!payload || WideChecksum(*payload) != checksum) return std::nullopt;
    entry.Payload = std::move(*payload);
    entry.Size = Head + size;
    return entry;
}

// The sized field at `offset`, which it moves past.
std::optional<std::string> ReadSized(OsHandle::Native fd, std::uint64_t& offset) {
    const std::optional<std::string> size = ReadExactly(fd, offset, 4);
    if (!size) return std::nullopt;
    const auto length = static_cast<std::size_t>(FieldReader(*size).Number(4));
    std::optional<std::string> bytes = ReadExactly(fd, offset + 4, length);
    // The offset moves only when the whole field was read. A field of 12 bytes at offset 16 moves
    // it to 32.
    if (bytes) offset += 4 + length;
    return bytes;
}

}  // namespace

namespace {

// A change's entry; nothing when it is not one.
std::optional<FileChange> DecodeChange(std::string_view payload) {
    // Takes the fields in exactly the order EncodeChange puts them; a change to one needs the same
    // change to the other. After is not among them, since it comes from an entry of its own.
    FieldReader fields(payload);
    FileChange change;
    change.Path = fields.SizedBytes();
    const auto part = static_cast<std::uint8_t>(fields.Number(1));
    change.ExistedBefore = fields.Number(1) != 0;
    change.Identity = fields.Identity();
    change.ModeBefore = static_cast<std::uint32_t>(fields.Number(4));
    change.ModeAfter = static_cast<std::uint32_t>(fields.Number(4));
    change.SizeBefore = fields.Number(8);
    change.NewLength = fields.Number(8);
    change.NewChecksum = fields.Number(8);
    change.OldBytes = fields.SizedBytes();
    // One check at the end covers the reads above: the payload must neither run short nor have
    // bytes left over. The part is tested as a number before the cast, so that no value outside
    // ChangedPart gets into a change.
    if (!fields.Good() || fields.Left() != 0 || part > 3) return std::nullopt;
    change.Part = static_cast<ChangedPart>(part);
    return change;
}

// What a change left and the change's place among the changes.
std::optional<std::pair<std::uint64_t, LeftByRun>> DecodeLeftByRun(std::string_view payload) {
    // The index is not checked against the number of changes here, because only the callers know
    // how many they have read so far.
    FieldReader fields(payload);
    const std::uint64_t index = fields.Number(8);
    LeftByRun after;
    after.Identity = fields.Identity();
    after.Size = fields.Number(8);
    // Stored as an unsigned number and cast back, which keeps times before the epoch (negative
    // values) intact.
    after.ModifiedNs = static_cast<std::int64_t>(fields.Number(8));
    if (!fields.Good() || fields.Left() != 0) return std::nullopt;
    return std::pair{index, after};
}

}  // namespace

// What one pass over a record finds out. ChangeAt and After run in parallel, one element for each
// change, and hold offsets and file states but not the replaced bytes, so a scan stays small after
// it is done.
struct UndoRecordReader::Scan {
    std::string StartFolder;
    std::string RunStarted;
    std::vector<std::uint64_t> ChangeAt;
    std::vector<std::optional<LeftByRun>> After;
    std::uint64_t End = 0;  // just past the last whole entry
};

namespace {

// Where the record open as `fd` holds what, up to its last whole entry, as
// DecodeUndoRecord reads it; nothing when it is no undo record.
std::optional<UndoRecordReader::Scan> ScanRecord(OsHandle::Native fd) {
    // A file shorter than the magic gives an empty optional, which compares unequal too, so one
    // test covers both cases.
    if (ReadExactly(fd, 0, Magic.size()) != Magic) return std::nullopt;
    UndoRecordReader::Scan scan;
    std::uint64_t at = Magic.size();
    std::optional<std::string> startFolder = ReadSized(fd, at);
    std::optional<std::string> runStarted = ReadSized(fd, at);
    if (!startFolder || !runStarted) return std::nullopt;
    scan.StartFolder = std::move(*startFolder);
    scan.RunStarted = std::move(*runStarted);
    // The offset advances only after an entry was accepted; a break leaves it at the start of the
    // refused one, and End then excludes it. With a header of 60 bytes and changes of 200 and 150
    // bytes, ChangeAt is {60, 260} and End is 410.
    for (std::optional<Entry> entry; (entry = ReadEntry(fd, at)); at += entry->Size) {
        if (entry->Mark == AfterMark) {
            const auto after = DecodeLeftByRun(entry->Payload);
            // An entry of this kind must come after the change it names. An index not seen yet
            // ends the scan, as nothing after it can be relied on to be in step.
            if (!after || after->first >= scan.ChangeAt.size()) break;
            scan.After[after->first] = after->second;
        } else if (entry->Mark == ChangeMark && DecodeChange(entry->Payload)) {
            scan.ChangeAt.push_back(at);
            scan.After.emplace_back();
        } else {
            break;
        }
    }
    scan.End = at;
    return scan;
}

}  // namespace

// The result is stored in records as NewChecksum, so another algorithm would no longer agree with
// the records already on disk.
std::uint64_t ContentChecksum(std::string_view bytes) { return WideChecksum(bytes); }

void PrepareUndoFolder(const std::string& folder) {
    MakePrivateFolder(folder);
    FolderHandle handle;
    // Opening the folder decides whether it can be used, and the reason why it cannot goes into
    // the message the user sees.
    try {
        handle = FolderHandle::Open(folder);
    } catch (const Failure& failure) {
        throw Failure(errors::PermissionDenied, Source,
                      "The run could not be undone: the folder of the undo records " + folder +
                          " cannot be made (" + failure.Record().Description + ").");
    }
    if (!IsOwnPrivateFolder(handle)) {
        throw Failure(errors::PermissionDenied, Source,
                      "Not used: the folder of the undo records " + folder +
                          " belongs to someone else or others may write in it.");
    }
}

std::string EncodeUndoHeader(const std::string& startFolder, const std::string& runStarted) {
    std::string out(Magic);
    PutBytes(out, startFolder);
    PutBytes(out, runStarted);
    return out;
}

// The entry is built before the outcome of the change is known, so change.After is left out;
// EncodeLeftByRun writes it separately.
std::string EncodeChange(const FileChange& change) {
    std::string payload;
    PutBytes(payload, change.Path);
    payload.push_back(static_cast<char>(change.Part));
    payload.push_back(change.ExistedBefore ? 1 : 0);
    PutIdentity(payload, change.Identity);
    Put32(payload, change.ModeBefore);
    Put32(payload, change.ModeAfter);
    Put64(payload, change.SizeBefore);
    Put64(payload, change.NewLength);
    Put64(payload, change.NewChecksum);
    PutBytes(payload, change.OldBytes);
    std::string out;
    PutRecord(out, ChangeMark, payload, WideChecksum);
    return out;
}

// `change` counts change entries only, from 0: the third change is 2, however many entries of the
// other kind lie between.
std::string EncodeLeftByRun(std::uint64_t change, const LeftByRun& after) {
    std::string payload;
    Put64(payload, change);
    PutIdentity(payload, after.Identity);
    Put64(payload, after.Size);
    Put64(payload, static_cast<std::uint64_t>(after.ModifiedNs));
    std::string out;
    PutRecord(out, AfterMark, payload, WideChecksum);
    return out;
}

// All changes are written first, so each index in the second loop names a change the decoder has
// already met. A change without After gets no second entry and is read back without one.
std::string EncodeUndoRecord(const UndoRecord& record) {
    std::string out = EncodeUndoHeader(record.StartFolder, record.RunStarted);
    for (const FileChange& change : record.Changes) out += EncodeChange(change);
    for (std::size_t i = 0; i < record.Changes.size(); ++i) {
        if (record.Changes[i].After) out += EncodeLeftByRun(i, *record.Changes[i].After);
    }
    return out;
}

std::optional<UndoRecord> DecodeUndoRecord(std::string_view bytes) {
    FieldReader reader(bytes);
    if (reader.Bytes(Magic.size()) != Magic) return std::nullopt;
    UndoRecord record;
    record.StartFolder = reader.SizedBytes();
    record.RunStarted = reader.SizedBytes();
    if (!reader.Good()) return std::nullopt;
    // Changes and what they left come in any order; a record names the
    // change it completes by its place among the changes.
    while (reader.Left() > 0) {
        // The mark is read from a copy, because NextRecord needs the reader still standing at the
        // start of the entry and must be told which mark to expect.
        FieldReader peek = reader;
        const std::uint64_t mark = peek.Number(4);
        const std::optional<std::string_view> payload =
            NextRecord(reader, mark == AfterMark ? AfterMark : ChangeMark, WideChecksum);
        if (!payload) break;
        if (mark == AfterMark) {
            const auto after = DecodeLeftByRun(*payload);
            if (!after || after->first >= record.Changes.size()) break;
            record.Changes[after->first].After = after->second;
            continue;
        }
        std::optional<FileChange> change = DecodeChange(*payload);
        if (!change) break;
        record.Changes.push_back(std::move(*change));
    }
    return record;
}

std::string UndoRecordPath(const std::string& folder, const std::string& startFolder) {
    return folder + NativeStyle.Separator + RecordName(startFolder);
}

// Answers nothing for a missing folder, one that is not the user's own, an unreadable file and a
// foreign record alike; callers cannot tell these apart.
std::optional<UndoRecordReader> UndoRecordReader::Open(const std::string& folder,
                                                       const std::string& startFolder) {
    FolderHandle handle;
    try {
        handle = FolderHandle::Open(folder);
    } catch (const Failure&) {
        return std::nullopt;  // no run has kept a record here yet
    }
    if (!IsOwnPrivateFolder(handle)) return std::nullopt;
    OsHandle fd = OpenOwnRecord(UndoRecordPath(folder, startFolder), RecordAccess::Read);
    if (!fd) return std::nullopt;
    std::optional<Scan> scan = ScanRecord(fd.Get());
    // Another folder whose name has the same checksum.
    if (!scan || scan->StartFolder != startFolder) return std::nullopt;
    // The reader keeps the very handle that was scanned, because the offsets are valid for that
    // file and not for whatever is at the path later.
    return UndoRecordReader(std::move(fd), std::move(*scan));
}

UndoRecordReader::UndoRecordReader(OsHandle fd, Scan scan)
    : fd_(std::move(fd)),
      runStarted_(std::move(scan.RunStarted)),
      changeAt_(std::move(scan.ChangeAt)),
      after_(std::move(scan.After)) {}

// After a failure the position jumps to the end, so later calls give nothing too. LastIndex is
// therefore meaningful only right after a call that gave a change.
std::optional<FileChange> UndoRecordReader::Next() {
    std::optional<FileChange> change = At(next_);
    // A change that cannot be read any more ends the record there.
    next_ = change ? next_ + 1 : changeAt_.size();
    return change;
}

// Reads the entry from the disk again, checksum included, so a change found by the scan can still
// come back as nothing. After is filled in from the scan. The position Next uses does not move.
std::optional<FileChange> UndoRecordReader::At(std::uint64_t index) const {
    if (index >= changeAt_.size()) return std::nullopt;
    const std::optional<Entry> entry = ReadEntry(fd_.Get(), changeAt_[index]);
    std::optional<FileChange> change;
    if (entry) change = DecodeChange(entry->Payload);
    if (change) change->After = after_[index];
    return change;
}

std::optional<UndoRecord> ReadUndoRecord(const std::string& folder,
                                         const std::string& startFolder) {
    std::optional<UndoRecordReader> reader = UndoRecordReader::Open(folder, startFolder);
    if (!reader) return std::nullopt;
    UndoRecord record{startFolder, reader->RunStarted(), {}};
    while (std::optional<FileChange> change = reader->Next()) {
        record.Changes.push_back(std::move(*change));
    }
    return record;
}

UndoRecordRemainder::UndoRecordRemainder(std::string folder, std::string startFolder,
                                         std::string runStarted)
    : folder_(std::move(folder)),
      startFolder_(std::move(startFolder)),
      runStarted_(std::move(runStarted)) {}

// The first call makes the file and puts the header in front. Changes are numbered anew by kept_:
// if changes 1 and 4 of the old record are kept, they become 0 and 1, and their After entries use
// those numbers. bytes_ and kept_ advance only once the write succeeded.
void UndoRecordRemainder::Keep(const FileChange& change) {
    std::string bytes;
    if (!fd_) {
        fd_ = MakeAside(folder_, startFolder_);
        bytes = EncodeUndoHeader(startFolder_, runStarted_);
    }
    bytes += EncodeChange(change);
    if (change.After) bytes += EncodeLeftByRun(kept_, *change.After);
    if (!WriteAllAt(fd_.Get(), bytes_, bytes)) {
        Fail("Cannot write", AsidePath(folder_, startFolder_), LastSystemError());
    }
    bytes_ += bytes.size();
    ++kept_;
}

// Until the rename here the old record stays whole, so a run killed between two Keep calls loses
// nothing. Call it once, after the last Keep: the file beside the record no longer has its old
// name afterwards.
void UndoRecordRemainder::Finish() {
    if (fd_) {
        PutAsideInPlace(folder_, startFolder_, SyncData(fd_.Get()));
        return;
    }
    const std::string path = UndoRecordPath(folder_, startFolder_);
    if (!RemoveRecord(path)) Fail("Cannot remove", path, LastSystemError());
}

void ReplaceUndoRecord(const std::string& folder, const UndoRecord& record) {
    UndoRecordRemainder replacement(folder, record.StartFolder, record.RunStarted);
    for (const FileChange& change : record.Changes) replacement.Keep(change);
    replacement.Finish();
}

UndoRecorder::UndoRecorder(std::string folder, std::string startFolder, std::string runStarted)
    : folder_(std::move(folder)),
      startFolder_(std::move(startFolder)),
      runStarted_(std::move(runStarted)) {}

// bytes_ counts what is in the file and what still waits in pending_, which is how Flush works out
// its offset. Entries that can wait are written once 1 MiB has gathered.
void UndoRecorder::Append(const std::string& bytes, bool now) {
    pending_ += bytes;
    bytes_ += bytes.size();
    if (now || pending_.size() >= 1024 * 1024) Flush();
}

// The first call replaces the earlier run's record by one holding just the header, so it must not
// happen before there is something to record. With a 60-byte header and 200 bytes pending, bytes_
// grows from 200 to 260 and the entries go to offset 60.
void UndoRecorder::Flush() {
    if (!fd_) {
        const std::string header = EncodeUndoHeader(startFolder_, runStarted_);
        fd_ = PutInPlace(folder_, startFolder_, header);
        bytes_ += header.size();
    }
    // At the record's end, which the record's length so far tells: the
    // handle was last written at its start. A write that failed may have left
    // part of an entry beyond it, cut off once there is room again.
    if (!WriteAllAt(fd_.Get(), bytes_ - pending_.size(), pending_) ||
        (torn_ && !TruncateTo(fd_.Get(), bytes_))) {
        // pending_ is kept, so the next try starts at the same offset. Say the record has 1000
        // bytes and a failed write reached 1300: if the next one ends at 1100, the bytes from
        // there to 1300 are cut off.
        torn_ = true;
        Fail("Cannot write", UndoRecordPath(folder_, startFolder_), LastSystemError());
    }
    torn_ = false;
    pending_.clear();
}

void UndoRecorder::TakeUp(std::string_view relativePath, const FileStatus& before) {
    // One entry, filled anew for each file: most files change nothing, and
    // should cost nothing.
    current_.Path = relativePath;
    current_.Part = ChangedPart::ModeOnly;
    current_.Identity = before.Identity;
    current_.ModeBefore = before.Mode;
    // Equal modes mean no mode change to Done, unless ModeChanged sets another. ExistedBefore and
    // After keep their defaults, as nothing sets them in current_.
    current_.ModeAfter = before.Mode;
    current_.SizeBefore = before.Size;
    current_.OldBytes.clear();
    current_.NewLength = 0;
    current_.NewChecksum = 0;
    taken_ = true;
    currentWritten_ = false;
}

// Only noted here. To be part of the entry for a change of bytes, it must come before
// StartChanging or EndChanging, which encode the entry.
void UndoRecorder::ModeChanged(std::uint32_t mode) { current_.ModeAfter = mode; }

void UndoRecorder::Write(bool now) {
    if (!bytesChanged_) WriteModesAlone();
    // Taken after WriteModesAlone, so that undoing a failed append drops this entry alone and not
    // the mode changes queued before it.
    const std::size_t kept = pending_.size();
    const std::string entry = EncodeChange(current_);
    try {
        Append(entry, now);
    } catch (...) {
        // The change is not made without its entry: neither is the entry kept.
        pending_.resize(kept);
        // Only the entry's own size is taken off, not the old total restored, because Flush may
        // have added the header's size in the meantime.
        bytes_ -= entry.size();
        throw;
    }
    ++written_;
    currentWritten_ = true;
}

void UndoRecorder::StartChanging(std::string_view oldStart, std::string_view newStart, bool waits) {
    if (!taken_) return;
    current_.Part = ChangedPart::Start;
    current_.OldBytes = oldStart;
    current_.NewLength = newStart.size();
    current_.NewChecksum = ContentChecksum(newStart);
    Write(!waits);
}

void UndoRecorder::EndChanging(std::uint64_t length, std::string_view oldEnd,
                               std::string_view newEnd) {
    if (!taken_) return;
    current_.Part = ChangedPart::End;
    // The length given by the writer replaces the one from TakeUp, since the place of the old
    // bytes follows from it: 128 old bytes at the end of a 5000-byte file began at 4872.
    current_.SizeBefore = length;
    current_.OldBytes = oldEnd;
    current_.NewLength = newEnd.size();
    current_.NewChecksum = ContentChecksum(newEnd);
    Write(true);
}

void UndoRecorder::Done(const FolderHandle& folder, std::string_view name, bool waiting) {
    if (!taken_) return;
    taken_ = false;
    // The mode was changed already: its entry need not be on the disk first.
    if (!currentWritten_ && current_.ModeAfter != current_.ModeBefore) {
        // As long as no bytes were changed, a mode change is held in memory, because writing it
        // would put a new record in place of the earlier run's. Where the entry is gone from the
        // folder, After stays empty.
        if (!bytesChanged_) {
            FileChange modeAlone = current_;
            if (const std::optional<FileStatus> now = folder.EntryStatus(name)) {
                modeAlone.After = LeftByRun{now->Identity, now->Size, now->ModifiedNs};
            }
            modesAlone_.push_back(std::move(modeAlone));
            return;
        }
        Write(false);
    }
    if (!currentWritten_) return;
    if (waiting) {
        // The index is fixed now, as later changes raise written_ before the batch is settled.
        // Folder and name are kept to look the file up after the commit.
        waiting_.push_back({written_ - 1, folder, std::string(name)});
    } else {
        Settle(written_ - 1, folder, name);
    }
}

void UndoRecorder::DropWaiting() { waiting_.clear(); }

void UndoRecorder::SettleWaiting() {
    for (const Waiting& waiting : waiting_) Settle(waiting.Index, waiting.Folder, waiting.Name);
    waiting_.clear();
}

void UndoRecorder::Settle(std::uint64_t index, const FolderHandle& folder, std::string_view name) {
    const std::optional<FileStatus> now = folder.EntryStatus(name);
    if (!now) return;  // gone already: undo finds nothing to put back
    // What the file was left as can wait for the next write: without it,
    // undo judges by the bytes the run wrote.
    Append(EncodeLeftByRun(index, {now->Identity, now->Size, now->ModifiedNs}), false);
}

// Called after the replacement, unlike StartChanging: the new content is read back from the file,
// so length and checksum describe what is really there. Both entries can then be queued together.
void UndoRecorder::Replaced(std::string relativePath, const FolderHandle& folder,
                            std::string_view name, const std::optional<std::string>& old) {
    const FileHandle file = folder.OpenFile(name, FileAccess::Read);
    const FileStatus* now = &file.Status();
    const std::string content = file.ReadAll();
    if (old && *old == content) return;
    if (!bytesChanged_) WriteModesAlone();
    FileChange change;
    change.Path = std::move(relativePath);
    change.Part = ChangedPart::Whole;
    change.ExistedBefore = old.has_value();
    // The mode the old file had is not passed in, so both fields get the present one and the entry
    // shows no mode change. ExistedBefore is what tells an empty old file from none at all.
    change.ModeBefore = now->Mode;
    change.ModeAfter = now->Mode;
    change.SizeBefore = old ? old->size() : 0;
    change.OldBytes = old.value_or("");
    change.NewLength = content.size();
    change.NewChecksum = ContentChecksum(content);
    Append(EncodeChange(change), false);
    Append(EncodeLeftByRun(written_++, {now->Identity, now->Size, now->ModifiedNs}), false);
}

// Runs at most once per recorder, while written_ is still 0, so the indices match the order of the
// list. With three mode changes, the second without After, entries for 0 and 2 follow the changes,
// and the next change becomes 3. Setting bytesChanged_ makes Done write later mode changes
// directly.
void UndoRecorder::WriteModesAlone() {
    bytesChanged_ = true;
    std::string entries;
    for (const FileChange& change : modesAlone_) entries += EncodeChange(change);
    for (const FileChange& change : modesAlone_) {
        if (change.After) entries += EncodeLeftByRun(written_, *change.After);
        ++written_;
    }
    modesAlone_.clear();
    Append(entries, false);
}

bool UndoRecorder::AddModesToEarlierRecord() {
    const std::string path = UndoRecordPath(folder_, startFolder_);
    PrepareUndoFolder(folder_);
    const OsHandle fd = OpenOwnRecord(path, RecordAccess::ReadWrite);
    const std::optional<UndoRecordReader::Scan> scan = fd ? ScanRecord(fd.Get()) : std::nullopt;
    if (!scan || scan->StartFolder != startFolder_) return false;
    // After the earlier run's last whole entry: what a crash may have left
    // beyond it is no entry.
    std::string entries;
    for (const FileChange& change : modesAlone_) entries += EncodeChange(change);
    // Numbering goes on from the earlier run's changes: if it recorded 5, the first one added here
    // is 5.
    std::uint64_t index = scan->ChangeAt.size();
    for (const FileChange& change : modesAlone_) {
        if (change.After) entries += EncodeLeftByRun(index, *change.After);
        ++index;
    }
    // Cutting comes first, since leftover bytes could reach further than the new entries. Nothing
    // before End is written to, so a crash during these steps leaves the earlier run's entries as
    // they were.
    if (!TruncateTo(fd.Get(), scan->End) || !WriteAllAt(fd.Get(), scan->End, entries) ||
        !SyncData(fd.Get())) {
        Fail("Cannot write", path, LastSystemError());
    }
    bytes_ = scan->End + entries.size();
    modesAlone_.clear();
    return true;
}

// The mode changes held back are dealt with first, since WriteModesAlone only queues them for the
// Flush below. When they went into the earlier record, fd_ is still empty and that record was
// synced already. A run that changed nothing passes through without touching a file.
void UndoRecorder::Sync() {
    if (!bytesChanged_ && !modesAlone_.empty() && !AddModesToEarlierRecord()) WriteModesAlone();
    if (!pending_.empty()) Flush();
    if (fd_ && !SyncData(fd_.Get())) {
        Fail("Cannot write", UndoRecordPath(folder_, startFolder_), LastSystemError());
    }
}

}  // namespace korvalin
