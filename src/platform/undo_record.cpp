/*
 * Keeps, for each start folder, a record of what a run changed in its files, so that the changes
 * can be undone. The record is a header followed by checksummed entries of two kinds: a change
 * with the old bytes, and the state the run left that file in. UndoRecorder is used file by file:
 * TakeUp, then the calls that note a change, then Done. It collects encoded entries in memory and
 * appends them to the record. The record file is made by the first flush, so a run that changes
 * nothing leaves an earlier record standing.
 */
#include "platform/undo_record.h"

#include <cstdio>

#include "base/error.h"
#include "base/path_style.h"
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
    // Sixteen hex digits and the terminating zero. A checksum of 0xab gives 00000000000000ab.undo.
    // With another checksum or format here, existing records would no longer be found.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx",
                  static_cast<unsigned long long>(Checksum(startFolder)));
    return name + std::string(RecordSuffix);
}

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
    throw SystemFailure(Source, what, path, error);
}

// A new file beside the record of `startFolder`, holding `content` durably,
// renamed into its place and left open for what follows (written after
// `content`).
OsHandle PutInPlace(const std::string& folder, const std::string& startFolder,
                    const std::string& content) {
    PrepareUndoFolder(folder);
    const std::string path = UndoRecordPath(folder, startFolder);
    // Named after the record it becomes, so that only runs over the same start
    // folder make it, and those exclude each other by their locks: one that is
    // there already was left by a run killed before it could rename it.
    const std::string made =
        folder + NativeStyle.Separator + "." + RecordName(startFolder) + ".new";
    RemoveRecord(made);
    OsHandle fd = CreateNewRecord(made);
    if (!fd) Fail("Cannot create", made, LastSystemError());
    const bool written = WriteWhole(fd.Get(), content);
    // Up to this point an earlier record still stands under its name; only the rename below
    // replaces it.
    FaultPoint("undo-record-made");
    if (!written || !RenameRecord(made, path)) {
        // Read before RemoveRecord, whose own system calls could overwrite the error.
        const int error = LastSystemError();
        RemoveRecord(made);
        Fail("Cannot write", path, error);
    }
    return fd;
}

}  // namespace

std::uint64_t ContentChecksum(std::string_view bytes) { return WideChecksum(bytes); }

// Opening the folder is the test of whether it could be made. The ownership check then works on
// the opened handle.
void PrepareUndoFolder(const std::string& folder) {
    MakePrivateFolder(folder);
    FolderHandle handle;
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
    // The magic goes in without a length, since the decoder reads exactly Magic.size() bytes; the
    // two texts after it carry their lengths.
    std::string out(Magic);
    PutBytes(out, startFolder);
    PutBytes(out, runStarted);
    return out;
}

// The order and widths of the fields are the file format, and DecodeUndoRecord reads them back in
// the same order, so both must change together. After is not written here, because it is known
// only once the change has been made; EncodeLeftByRun adds it as an entry of its own.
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

// The change is named by its place among the change entries, counted from 0; entries of this kind
// are not counted.
std::string EncodeLeftByRun(std::uint64_t change, const LeftByRun& after) {
    std::string payload;
    Put64(payload, change);
    PutIdentity(payload, after.Identity);
    Put64(payload, after.Size);
    // The cast keeps the bits, so a time before 1970 survives: -1 is stored as all ones and the
    // decoder's cast turns it back into -1.
    Put64(payload, static_cast<std::uint64_t>(after.ModifiedNs));
    std::string out;
    PutRecord(out, AfterMark, payload, WideChecksum);
    return out;
}

std::string EncodeUndoRecord(const UndoRecord& record) {
    std::string out = EncodeUndoHeader(record.StartFolder, record.RunStarted);
    for (const FileChange& change : record.Changes) out += EncodeChange(change);
    // A second pass, so that each index refers to a change that the decoder has already read.
    for (std::size_t i = 0; i < record.Changes.size(); ++i) {
        if (record.Changes[i].After) out += EncodeLeftByRun(i, *record.Changes[i].After);
    }
    return out;
}

// Only a bad header gives nullopt. A damaged or cut-off entry ends the reading, and the entries
// before it are kept, so an interrupted append does not cost the whole record.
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
        // A copy, so that looking at the mark does not move the reader that NextRecord reads from.
        // A mark other than AfterMark is asked for as ChangeMark.
        FieldReader peek = reader;
        const std::uint64_t mark = peek.Number(4);
        const std::optional<std::string_view> payload =
            NextRecord(reader, mark == AfterMark ? AfterMark : ChangeMark, WideChecksum);
        if (!payload) break;
        FieldReader fields(*payload);
        if (mark == AfterMark) {
            const std::uint64_t index = fields.Number(8);
            LeftByRun after;
            after.Identity = fields.Identity();
            after.Size = fields.Number(8);
            after.ModifiedNs = static_cast<std::int64_t>(fields.Number(8));
            // With two changes read so far, an index of 2 or more names none of them and ends the
            // reading.
            if (!fields.Good() || fields.Left() != 0 || index >= record.Changes.size()) break;
            record.Changes[index].After = after;
            continue;
        }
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
        // The range is checked on the plain number, before it becomes a ChangedPart.
        if (!fields.Good() || fields.Left() != 0 || part > 3) break;
        change.Part = static_cast<ChangedPart>(part);
        record.Changes.push_back(std::move(change));
    }
    return record;
}

std::string UndoRecordPath(const std::string& folder, const std::string& startFolder) {
    return folder + NativeStyle.Separator + RecordName(startFolder);
}

std::optional<UndoRecord> ReadUndoRecord(const std::string& folder,
                                         const std::string& startFolder) {
    FolderHandle handle;
    try {
        handle = FolderHandle::Open(folder);
    } catch (const Failure&) {
        return std::nullopt;  // no run has kept a record here yet
    }
    if (!IsOwnPrivateFolder(handle)) return std::nullopt;
    const std::string path = UndoRecordPath(folder, startFolder);
    const OsHandle fd = OpenOwnRecord(path, RecordAccess::Read);
    if (!fd) return std::nullopt;
    std::optional<UndoRecord> record = DecodeUndoRecord(ReadWhole(fd.Get()));
    // Another folder whose name has the same checksum.
    if (record && record->StartFolder != startFolder) return std::nullopt;
    return record;
}

void ReplaceUndoRecord(const std::string& folder, const UndoRecord& record) {
    // A record without changes is removed, not written empty.
    if (record.Changes.empty()) {
        const std::string path = UndoRecordPath(folder, record.StartFolder);
        if (!RemoveRecord(path)) Fail("Cannot remove", path, LastSystemError());
        return;
    }
    PutInPlace(folder, record.StartFolder, EncodeUndoRecord(record));
}

UndoRecorder::UndoRecorder(std::string folder, std::string startFolder, std::string runStarted)
    : folder_(std::move(folder)),
      startFolder_(std::move(startFolder)),
      runStarted_(std::move(runStarted)) {}

// bytes_ counts what is still pending as well as what is written; Flush relies on that for its
// offset. Entries that may wait are collected up to 1 MiB.
void UndoRecorder::Append(const std::string& bytes, bool now) {
    pending_ += bytes;
    bytes_ += bytes.size();
    if (now || pending_.size() >= 1024 * 1024) Flush();
}

void UndoRecorder::Flush() {
    // If making the file fails, fd_ stays unset and the header uncounted, so a later Flush starts
    // over.
    if (!fd_) {
        const std::string header = EncodeUndoHeader(startFolder_, runStarted_);
        fd_ = PutInPlace(folder_, startFolder_, header);
        bytes_ += header.size();
    }
    // At the record's end, which the record's length so far tells: the
    // handle was last written at its start.
    if (!WriteAllAt(fd_.Get(), bytes_ - pending_.size(), pending_)) {
        Fail("Cannot write", UndoRecordPath(folder_, startFolder_), LastSystemError());
    }
    pending_.clear();
}

void UndoRecorder::TakeUp(std::string_view relativePath, const FileStatus& before) {
    // One entry, filled anew for each file: most files change nothing, and
    // should cost nothing.
    current_.Path = relativePath;
    // The entry counts as a mere change of mode until StartChanging or EndChanging says otherwise.
    // Both modes start out equal, and Done takes a difference between them as the sign that there
    // is something to record.
    current_.Part = ChangedPart::ModeOnly;
    current_.Identity = before.Identity;
    current_.ModeBefore = before.Mode;
    current_.ModeAfter = before.Mode;
    current_.SizeBefore = before.Size;
    taken_ = true;
    currentWritten_ = false;
}

// Must come before StartChanging or EndChanging: those encode the entry at once, and Done does not
// write it a second time for a mode noted later.
void UndoRecorder::ModeChanged(std::uint32_t mode) { current_.ModeAfter = mode; }

void UndoRecorder::Write(bool now) {
    Append(EncodeChange(current_), now);
    ++written_;
    currentWritten_ = true;
}

// Meant to be called before the file is touched, as the old bytes must be on record first. With
// waits set, the entry may still be only in memory on return, until a later flush or Sync writes
// it out. Without a file taken up, nothing happens.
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
    // The length given here takes the place of the size noted by TakeUp.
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
    if (!currentWritten_ && current_.ModeAfter != current_.ModeBefore) Write(false);
    if (!currentWritten_) return;
    if (waiting) {
        // The index is stored now, because files handled before SettleWaiting move written_ on.
        // After the third change written_ is 3 and the index is 2.
        waiting_.push_back({written_ - 1, folder, std::string(name)});
    } else {
        Settle(written_ - 1, folder, name);
    }
}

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

// To be called after the replacement, since the new content and mode are read from the file
// itself. An empty old means that the file did not exist: even an empty new file is then recorded,
// while an old text equal to the content is not.
void UndoRecorder::Replaced(std::string relativePath, const FolderHandle& folder,
                            std::string_view name, const std::optional<std::string>& old) {
    const FileHandle file = folder.OpenFile(name, FileAccess::Read);
    const FileStatus* now = &file.Status();
    const std::string content = file.ReadAll();
    if (old && *old == content) return;
    FileChange change;
    change.Path = std::move(relativePath);
    change.Part = ChangedPart::Whole;
    change.ExistedBefore = old.has_value();
    // Both modes are the present one, so this entry shows no change of mode.
    change.ModeBefore = now->Mode;
    change.ModeAfter = now->Mode;
    change.SizeBefore = old ? old->size() : 0;
    change.OldBytes = old.value_or("");
    change.NewLength = content.size();
    change.NewChecksum = ContentChecksum(content);
    Append(EncodeChange(change), false);
    // Names the change just appended and then counts it: with written_ at 4, this entry refers to
    // change 4 and written_ becomes 5. Written in the other order, the decoder would meet an index
    // it has no change for and stop.
    Append(EncodeLeftByRun(written_++, {now->Identity, now->Size, now->ModifiedNs}), false);
}

// Pending entries are written first, because syncing covers only what has reached the file. If
// nothing was recorded there is no file, and none is made.
void UndoRecorder::Sync() {
    if (!pending_.empty()) Flush();
    if (fd_ && !SyncData(fd_.Get())) {
        Fail("Cannot write", UndoRecordPath(folder_, startFolder_), LastSystemError());
    }
}

}  // namespace korvalin
