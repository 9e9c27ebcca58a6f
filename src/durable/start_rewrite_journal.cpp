#include "durable/start_rewrite_journal.h"

#include "base/error.h"
#include "base/path_functions.h"
#include "durable/files_by_identity.h"
#include "durable/record_format.h"
#include "platform/app_files.h"
#include "platform/fault_point.h"
#include "platform/handle_io.h"
#include "platform/random_letters.h"
#include "platform/record_file.h"

namespace korvalin {

namespace {

const std::string Source = "Journal";
constexpr std::string_view Magic = "KORVALIN-JOURNAL-1\n";
constexpr std::string_view JournalSuffix = ".journal";
constexpr std::string_view CreatingSuffix = ".creating";
constexpr std::uint32_t RecordMark = 0x31444352;  // "RCD1"

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
    throw SystemFailure(Source, what, path, error);
}

std::string EncodeHeader(const std::string& startFolder) {
    std::string out(Magic);
    PutBytes(out, startFolder);
    return out;
}

bool IsSeparator(char c) { return c == '/' || c == NativeStyle.Separator; }

// Whether `path` is `folder` or lies inside it.
bool IsWithin(const std::string& path, const std::string& folder) {
    if (!path.starts_with(folder)) return false;
    return path.size() == folder.size() || IsSeparator(folder.back()) ||
           IsSeparator(path[folder.size()]);
}

bool StartsWith(const FileHandle& file, std::uint64_t offset, std::string_view bytes) {
    std::string found(bytes.size(), '\0');
    return file.ReadAt(offset, found.data(), found.size()) == bytes.size() && found == bytes;
}

// Removes a journal that a run was killed while making: it holds no record
// yet. One that is being made is locked by its maker.
void RemoveIfAbandoned(const std::string& path) {
    const OsHandle record = OpenOwnRecord(path, RecordAccess::Read);
    if (record && LockRecord(record.Get(), false)) RemoveRecord(path);
}

// The file a record names: at its path, or, when another file or none is
// there, wherever the file with its identity is now below `startFolder`.
std::optional<FileHandle> OpenRecorded(const StartRewrite& rewrite, FilesByIdentity& files) {
    // Through the file layer: the folder by its handle, then the entry in it,
    // and only the file that still has the recorded identity.
    const auto sameFileAt = [&](const std::string& path) -> std::optional<FileHandle> {
        const auto [folder, name] = SplitFolderAndName(path);
        const std::optional<FolderHandle> opened = FolderHandle::OpenIfPresent(folder);
        if (!opened) return std::nullopt;
        std::optional<FileHandle> file = opened->OpenFileIfPresent(name, FileAccess::ReadWrite);
        if (file && !(file->Status().Identity == rewrite.Identity)) file.reset();
        return file;
    };
    if (std::optional<FileHandle> file = sameFileAt(rewrite.Path)) return file;
    const std::optional<std::string> moved = files.PathOf(rewrite.Identity);
    if (!moved) return std::nullopt;
    return sameFileAt(*moved);
}

// Whether the first before.size() bytes of `file` hold, piece by piece,
// either `before` (what was there until the change, or its undoing, wrote) or
// what the change wrote, found `shift` bytes further on in its new start
// (space taken out or put back since; before the new start, the space put
// back, which reads as zeros): all that a crash while writing can leave.
bool HoldsWhatTheChangeCouldLeave(const FileHandle& file, const StartRewrite& rewrite,
                                  std::string_view before, std::int64_t shift) {
    if (rewrite.NewChecksums.empty()) return true;  // a journal that kept no checksums
    std::string now(before.size(), '\0');
    if (file.ReadAt(0, now.data(), now.size()) != now.size()) return false;
    constexpr auto piece = static_cast<std::int64_t>(StartPieceSize);
    for (std::size_t at = 0; at < now.size(); at += StartPieceSize) {
        const std::string_view found = std::string_view(now).substr(at, StartPieceSize);
        if (found == before.substr(at, StartPieceSize)) continue;
        const std::int64_t written = static_cast<std::int64_t>(at) + shift;
        const bool wasWritten =
            written < 0
                ? found.find_first_not_of('\0') == std::string_view::npos
                : written % piece == 0 &&
                      static_cast<std::size_t>(written / piece) < rewrite.NewChecksums.size() &&
                      WideChecksum(found) ==
                          rewrite.NewChecksums[static_cast<std::size_t>(written / piece)];
        if (!wasWritten) return false;
    }
    return true;
}

UndoneRewrite Undo(const StartRewrite& rewrite, FilesByIdentity& files) {
    using Outcome = UndoneRewrite::Outcome;
    const std::optional<FileHandle> opened = OpenRecorded(rewrite, files);
    if (!opened) {
        return {rewrite.Path, Outcome::Failed,
                "It is neither where it was nor anywhere else in the folder of that run. If it "
                "was moved out of there, put it back and run again; the record is kept until "
                "then.",
                rewrite.Identity};
    }
    const FileHandle& file = *opened;
    const std::string& path = file.Path();
    const std::uint64_t oldSize = rewrite.OldStart.size();
    const bool oldStartInPlace = StartsWith(file, 0, rewrite.OldStart);
    const bool followingInPlace = StartsWith(file, oldSize, rewrite.Following);
    // What another program appends meanwhile only ever lengthens the file.
    const bool followingMoved = rewrite.Inserted > 0 &&
                                file.CurrentSize() >= rewrite.Size + rewrite.Inserted &&
                                StartsWith(file, rewrite.Inserted + oldSize, rewrite.Following);
    const bool followingPulledIn = rewrite.Removed > 0 && rewrite.Removed <= oldSize &&
                                   file.CurrentSize() + rewrite.Removed >= rewrite.Size &&
                                   StartsWith(file, oldSize - rewrite.Removed, rewrite.Following);
    // Found both where it was and where it went, the old start in place
    // tells that the change never began.
    const bool spaceChanged =
        (followingMoved || followingPulledIn) && !(followingInPlace && oldStartInPlace);
    const auto changedSince = [&] {
        return UndoneRewrite{path, Outcome::LeftAlone,
                             "It was changed since by another program; it is left as it is.",
                             rewrite.Identity};
    };
    if (!spaceChanged && !followingInPlace) return changedSince();
    if (!spaceChanged && oldStartInPlace) return {path, Outcome::Untouched, {}, rewrite.Identity};
    // What the start may hold besides what the change wrote: what was there
    // before (inserted space reads as zeros); once its undoing has put the
    // space back as it was, the old start and what the change wrote, moved
    // along with the data.
    std::string before;
    std::int64_t shift = 0;
    if (!spaceChanged) {
        before = rewrite.OldStart;
        shift = static_cast<std::int64_t>(rewrite.Inserted) -
                static_cast<std::int64_t>(rewrite.Removed);
    } else if (followingMoved) {
        before = std::string(rewrite.Inserted, '\0') + rewrite.OldStart;
    } else {
        before = rewrite.OldStart.substr(rewrite.Removed);
    }
    if (!HoldsWhatTheChangeCouldLeave(file, rewrite, before, shift)) return changedSince();
    if (spaceChanged) {
        const bool undone = followingMoved ? file.RemoveFromStart(rewrite.Inserted)
                                           : file.InsertAtStart(rewrite.Removed);
        if (!undone) {
            throw Failure(
                errors::FileSystem, Source,
                "The file system refuses to move the data of " + path + " back where it was.");
        }
        FaultPoint("undo-space-removed");
    }
    file.WriteAt(0, rewrite.OldStart);
    if (rewrite.ModifiedNs != 0) file.SetModifiedTime(rewrite.ModifiedNs);
    file.Sync();
    return {path, Outcome::Restored, {}, rewrite.Identity};
}

}  // namespace

std::string EncodeJournal(const JournalContent& content) {
    std::string out = EncodeHeader(content.StartFolder);
    std::string payload;
    for (const StartRewrite& rewrite : content.Rewrites) {
        payload.clear();
        PutIdentity(payload, rewrite.Identity);
        Put64(payload, rewrite.Size);
        Put64(payload, rewrite.Inserted);
        PutBytes(payload, rewrite.Path);
        PutBytes(payload, rewrite.OldStart);
        PutBytes(payload, rewrite.Following);
        // Last, so that the records of journals made before them still read.
        Put64(payload, rewrite.Removed);
        Put64(payload, static_cast<std::uint64_t>(rewrite.ModifiedNs));
        Put32(payload, static_cast<std::uint32_t>(rewrite.NewChecksums.size()));
        for (const std::uint64_t checksum : rewrite.NewChecksums) Put64(payload, checksum);
        PutRecord(out, RecordMark, payload);
    }
    return out;
}

namespace {

std::string RecordMarkBytes() {
    std::string mark;
    Put32(mark, RecordMark);
    return mark;
}

// One record, when `reader` is at a whole one.
std::optional<StartRewrite> NextRewrite(FieldReader& reader) {
    const std::optional<std::string_view> payload = NextRecord(reader, RecordMark);
    if (!payload) return std::nullopt;
    FieldReader fields(*payload);
    StartRewrite rewrite;
    rewrite.Identity = fields.Identity();
    rewrite.Size = fields.Number(8);
    rewrite.Inserted = fields.Number(8);
    rewrite.Path = fields.SizedBytes();
    rewrite.OldStart = fields.SizedBytes();
    rewrite.Following = fields.SizedBytes();
    if (fields.Left() >= 16) {
        rewrite.Removed = fields.Number(8);
        rewrite.ModifiedNs = static_cast<std::int64_t>(fields.Number(8));
    }
    if (fields.Left() > 0) {
        const std::uint64_t count = fields.Number(4);
        if (count > fields.Left() / 8) return std::nullopt;
        rewrite.NewChecksums.resize(static_cast<std::size_t>(count));
        for (std::uint64_t& checksum : rewrite.NewChecksums) checksum = fields.Number(8);
    }
    if (!fields.Good() || fields.Left() != 0) return std::nullopt;
    return rewrite;
}

// Whether `rest`, where no record can be read and none follows, is the end of
// a journal that a crash cut short while it was written: too short for a
// record, a record longer than what follows, or zeros (room the file system
// gave the journal before its data arrived). A record of the right length
// whose checksum fails is damage instead.
bool CutShort(std::string_view rest) {
    FieldReader head(rest);
    head.Number(4);
    const std::uint64_t size = head.Number(4);
    head.Number(8);
    if (!head.Good() || size > head.Left()) return true;
    return rest.find_first_not_of('\0') == std::string_view::npos;
}

// Where the next whole record after `at` begins; npos when none does.
std::size_t NextWholeRecord(std::string_view bytes, std::size_t at) {
    static const std::string mark = RecordMarkBytes();
    for (at = bytes.find(mark, at + 1); at != std::string_view::npos;
         at = bytes.find(mark, at + 1)) {
        FieldReader reader(bytes.substr(at));
        if (NextRewrite(reader)) return at;
    }
    return std::string_view::npos;
}

// The records from the start of `bytes` on. A stretch where none can be read
// is damage when a record follows it (whatever it looks like: a damaged
// length can make a record seem cut short), and the end cut short by a crash
// when none does and it looks like one.
void DecodeRecords(std::string_view bytes, JournalContent& content) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        FieldReader reader(bytes.substr(at));
        if (std::optional<StartRewrite> rewrite = NextRewrite(reader)) {
            content.Rewrites.push_back(std::move(*rewrite));
            at = bytes.size() - reader.Left();
            continue;
        }
        const std::size_t next = NextWholeRecord(bytes, at);
        if (next != std::string_view::npos || !CutShort(bytes.substr(at))) ++content.Damaged;
        at = next;
    }
}

}  // namespace

std::optional<JournalContent> DecodeJournal(std::string_view bytes) {
    FieldReader reader(bytes);
    if (reader.Bytes(Magic.size()) != Magic) return std::nullopt;
    JournalContent content;
    content.StartFolder = reader.SizedBytes();
    if (!reader.Good()) return std::nullopt;
    DecodeRecords(bytes.substr(bytes.size() - reader.Left()), content);
    return content;
}

JournalContent DecodeJournalRecords(std::string_view bytes) {
    JournalContent content;
    const std::size_t first = bytes.find(RecordMarkBytes());
    if (first != std::string_view::npos) DecodeRecords(bytes.substr(first), content);
    // The header is damage too.
    ++content.Damaged;
    return content;
}

StartRewriteJournal::StartRewriteJournal(std::string folder, std::string startFolder)
    : folder_(std::move(folder)), startFolder_(std::move(startFolder)) {}

StartRewriteJournal::~StartRewriteJournal() {
    if (fd_ && !holdsRecords_) RemoveRecord(path_);
}

void StartRewriteJournal::Create() {
    // Made under a name that recovery takes for a leftover, locked, given its
    // header, and only then named as a journal: a journal is never seen
    // without its lock's owner or its start folder. A run's recovery that
    // takes the new file for a leftover and removes it makes the rename fail;
    // then another name is tried.
    MakePrivateFolder(folder_);
    if (!IsOwnPrivateFolder(FolderHandle::Open(folder_))) {
        throw Failure(errors::PermissionDenied, Source,
                      "Not used: the journal folder " + folder_ +
                          " belongs to someone else or others may write in it.");
    }
    int error = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string name = RandomLetters(12);
        const std::string creating =
            folder_ + NativeStyle.Separator + "." + name + std::string(CreatingSuffix);
        OsHandle fd = CreateNewRecord(creating);
        if (!fd) Fail("Cannot create the journal", creating, LastSystemError());
        path_ = folder_ + NativeStyle.Separator + name + std::string(JournalSuffix);
        if (LockRecord(fd.Get(), true) && WriteWhole(fd.Get(), EncodeHeader(startFolder_)) &&
            RenameRecord(creating, path_)) {
            fd_ = std::move(fd);
            return;
        }
        error = LastSystemError();
        const bool removed = IsRemovedRecord(fd.Get());
        RemoveRecord(creating);
        if (!removed) break;
    }
    Fail("Cannot create the journal", path_, error);
}

void StartRewriteJournal::Write(const std::vector<StartRewrite>& rewrites) {
    if (!fd_) Create();
    holdsRecords_ = true;
    if (!WriteWhole(fd_.Get(), EncodeJournal({startFolder_, rewrites}))) {
        Fail("Cannot write the journal", path_, LastSystemError());
    }
    holdsRecords_ = !rewrites.empty();
}

void StartRewriteJournal::Record(const std::vector<StartRewrite>& rewrites) {
    std::vector<StartRewrite> all = kept_;
    all.insert(all.end(), rewrites.begin(), rewrites.end());
    Write(all);
}

void StartRewriteJournal::Retire(const std::vector<StartRewrite>& kept) {
    if (!fd_) return;
    if (!kept.empty() || !kept_.empty()) {
        kept_.insert(kept_.end(), kept.begin(), kept.end());
        Write(kept_);
        return;
    }
    // Not flushed: a retirement that a crash undoes only makes the next run
    // undo changes that had been finished, which leaves those files as they
    // were before. The next batch's flush makes it durable anyway.
    if (!TruncateTo(fd_.Get(), EncodeHeader(startFolder_).size())) {
        Fail("Cannot write the journal", path_, LastSystemError());
    }
    holdsRecords_ = false;
}

namespace {

UndoneRewrite TryUndo(const StartRewrite& rewrite, FilesByIdentity& files) {
    try {
        return Undo(rewrite, files);
    } catch (const std::exception& failure) {
        return {rewrite.Path, UndoneRewrite::Outcome::Failed, failure.what(), rewrite.Identity};
    }
}

}  // namespace

std::vector<std::uint64_t> StartPieceChecksums(std::string_view newStart) {
    std::vector<std::uint64_t> checksums;
    for (std::size_t at = 0; at < newStart.size(); at += StartPieceSize) {
        checksums.push_back(WideChecksum(newStart.substr(at, StartPieceSize)));
    }
    return checksums;
}

UndoneRewrite UndoStartRewrite(const StartRewrite& rewrite, const std::string& startFolder) {
    FilesByIdentity files(startFolder);
    return TryUndo(rewrite, files);
}

namespace {

// A copy of a damaged journal beside it, under a name no run takes up again;
// nothing when it cannot be made.
std::optional<std::string> KeepAside(const std::string& path, const std::string& bytes) {
    const std::string aside = path + "." + RandomLetters(6) + ".damaged";
    const OsHandle copy = CreateNewRecord(aside);
    if (copy && WriteWhole(copy.Get(), bytes)) return aside;
    RemoveRecord(aside);
    return std::nullopt;
}

UndoneRewrite Damaged(std::size_t stretches, const std::string& keptAt) {
    const std::string what =
        stretches == 1 ? "A part of it" : std::to_string(stretches) + " parts of it";
    return {keptAt, UndoneRewrite::Outcome::Damaged,
            what +
                " could not be read, so a file it names may keep what the run had begun to "
                "change; the journal is kept at " +
                keptAt + "."};
}

}  // namespace

std::vector<UndoneRewrite> RecoverInterruptedRewrites(const std::string& journalFolder,
                                                      const std::string& startFolder) {
    std::vector<UndoneRewrite> undone;
    FolderHandle folder;
    try {
        folder = FolderHandle::Open(journalFolder);
    } catch (const Failure&) {
        return undone;  // no run has kept a journal here yet
    }
    if (!IsOwnPrivateFolder(folder)) return undone;
    for (const FolderEntry& entry : folder.List()) {
        if (entry.Kind != EntryKind::File) continue;
        const std::string path = folder.PathOf(entry.Name);
        if (entry.Name.ends_with(CreatingSuffix)) {
            RemoveIfAbandoned(path);
            continue;
        }
        if (!entry.Name.ends_with(JournalSuffix)) continue;
        // Gone when another run recovered and removed it meanwhile.
        const OsHandle fd = OpenOwnRecord(path, RecordAccess::ReadWrite);
        if (!fd) continue;
        // The header never changes once the journal has its name, so it can
        // be read before the lock is taken.
        const std::optional<JournalContent> header = DecodeJournal(ReadWhole(fd.Get()));
        if (header && !(IsWithin(header->StartFolder, startFolder) ||
                        IsWithin(startFolder, header->StartFolder))) {
            continue;
        }
        // Its run is over: a run still going on over these files would hold
        // the locks this run holds. Another run may be undoing it right now,
        // though; this one waits for it and then finds the journal removed.
        // A header that cannot be read names no start folder, so the run that
        // holds such a journal may work anywhere: it is not waited for.
        if (!LockRecord(fd.Get(), header.has_value()) || IsRemovedRecord(fd.Get())) continue;
        const std::string bytes = ReadWhole(fd.Get());
        std::optional<JournalContent> content = DecodeJournal(bytes);
        if (!content) content = DecodeJournalRecords(bytes);
        // Files are looked for where the interrupted run worked; a journal
        // that no longer says where that was is taken up by this run's.
        FilesByIdentity files(content->StartFolder.empty() ? startFolder : content->StartFolder);
        std::vector<StartRewrite> kept;
        for (const StartRewrite& rewrite : content->Rewrites) {
            undone.push_back(TryUndo(rewrite, files));
            if (undone.back().What == UndoneRewrite::Outcome::Failed) kept.push_back(rewrite);
        }
        // A damaged journal is never removed: what cannot be read may still
        // tell someone how to mend a file by hand. A copy is kept aside; where
        // there is none, or where the header is damaged and records are left
        // to undo, the journal itself stays, for every run to try again.
        if (content->Damaged > 0) {
            std::optional<std::string> aside;
            if (header || kept.empty()) aside = KeepAside(path, bytes);
            undone.push_back(Damaged(content->Damaged, aside.value_or(path)));
            if (!aside) continue;
        }
        if (kept.empty()) {
            RemoveRecord(path);
        } else {
            WriteWhole(fd.Get(), EncodeJournal({content->StartFolder, kept}));
        }
    }
    return undone;
}

}  // namespace korvalin
