#include "durable/start_rewrite_batch.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/path_functions.h"
#include "platform/fault_point.h"
#include "platform/handle_io.h"

namespace korvalin {

namespace {

const std::string Source = "StartRewriteBatch";
// Each flush of a batch costs a few milliseconds however small the batch, so
// batches are large, bounded by the memory the new starts take and by the
// descriptors the batch holds open: a file and its folder each, at most half
// of what the process may open, so that the run keeps room for its folders,
// its log and its journal.
constexpr std::size_t MostFiles = 1024;
constexpr std::size_t MaxBytes = 32 * 1024 * 1024;
// The copies of a batch all take room on the disk until they replace their
// files: a batch holds no more than this of them, so that a nearly full disk
// is not made to hold a whole batch of files twice.
constexpr std::uint64_t MaxCopyBytes = 256 * 1024 * 1024;

std::size_t MaxHandles() {
    const std::optional<std::uint64_t> limit = OpenHandleLimit();
    if (!limit) return 2 * MostFiles;
    // Never below one file and its folder: a batch of one is always possible.
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(*limit / 2, 2, 2 * MostFiles));
}
// How much of what follows the old start the journal keeps to find it again.
constexpr std::size_t FollowingSample = 64;
constexpr std::uint64_t PageSize = 4096;

// What the exception being handled carries.
ErrorRecord CurrentError() {
    try {
        throw;
    } catch (const std::exception& failure) {
        return RecordOf(failure, Source);
    }
}

}  // namespace

struct StartRewriteBatch::Pending {
    FileHandle File;
    std::string NewStart;
    std::uint64_t Replaced = 0;
    // Bytes at the end of NewStart that the file holds already after the
    // replaced ones: written again only so that the write ends on a block.
    std::size_t Unchanged = 0;
    // Set for a change made inside the file, which the journal can undo.
    std::optional<StartRewrite> Record = {};
    std::optional<StartReplacement> Copy = {};
    std::optional<ErrorRecord> Error = {};
    bool Changed = false;  // the file (or its copy) holds the new start, not yet durable
};

StartRewriteBatch::StartRewriteBatch(std::string journalFolder, std::string startFolder)
    : journalFolder_(std::move(journalFolder)),
      startFolder_(std::move(startFolder)),
      maxHandles_(MaxHandles()) {}

StartRewriteBatch::~StartRewriteBatch() = default;

const StartRewriteBatch::FileSystem& StartRewriteBatch::FileSystemOf(const FileHandle& file) {
    const std::uint64_t device = file.Status().Identity.Device;
    auto known = fileSystems_.find(device);
    if (known == fileSystems_.end()) {
        const bool inserts = file.FileSystemInsertsAtStart();
        known = fileSystems_.emplace(device, FileSystem{inserts, GrowthUnitFor(file)}).first;
    }
    return known->second;
}

std::uint64_t StartRewriteBatch::GrowthUnit(const FileHandle& file) {
    return FileSystemOf(file).Unit;
}

std::uint64_t StartRewriteBatch::GrowthUnitFor(const FileHandle& file) {
    // Elsewhere the tag grows through a copy, and by pages keeps the audio
    // aligned as the tag changes size.
    return file.FileSystemInsertsAtStart() ? file.BlockSize() : PageSize;
}

std::string StartRewriteBatch::RealPathOf(const FileHandle& file) {
    if (!(file.Folder().Identity() == lastFolder_) || lastFolderPath_.empty()) {
        lastFolderPath_ = file.Folder().RealPath();
        lastFolder_ = file.Folder().Identity();
    }
    return JoinPath(lastFolderPath_, file.Name());
}

void StartRewriteBatch::Add(FileHandle file, std::string newStart, std::string_view oldStart,
                            std::string_view following) {
    Pending pending{
        .File = std::move(file), .NewStart = std::move(newStart), .Replaced = oldStart.size()};
    const FileHandle& handle = pending.File;
    const std::uint64_t newSize = pending.NewStart.size();
    const std::uint64_t unit = FileSystemOf(handle).Unit;
    // A start that shrinks by whole blocks has them taken out where the file
    // system can insert them.
    if (newSize == oldStart.size() ||
        (FileSystemOf(handle).Inserts &&
         (newSize > oldStart.size() || (oldStart.size() - newSize) % unit == 0))) {
        StartRewrite record;
        record.Path = RealPathOf(handle);
        record.Identity = handle.Status().Identity;
        record.Size = handle.Status().Size;
        record.ModifiedNs = handle.Status().ModifiedNs;
        record.Inserted = newSize > oldStart.size() ? newSize - oldStart.size() : 0;
        record.Removed = newSize < oldStart.size() ? oldStart.size() - newSize : 0;
        record.OldStart = oldStart;
        record.NewChecksums = StartPieceChecksums(pending.NewStart);
        // Inserting space drops the file's cached pages, so a write that ends
        // within a block has to read the rest of that block from the disk
        // first. The new start is written on to the end of its last block
        // with the bytes that are there already, where the file goes on that
        // far.
        const std::size_t toBlockEnd =
            newSize == oldStart.size() ? 0 : (unit - newSize % unit) % unit;
        const std::size_t wanted = std::max(FollowingSample, toBlockEnd);
        std::string after;
        if (following.size() >= wanted || oldStart.size() + following.size() == record.Size) {
            after = following.substr(0, wanted);
        } else {
            after.resize(wanted);
            after.resize(handle.ReadAt(oldStart.size(), after.data(), after.size()));
        }
        record.Following = after.substr(0, FollowingSample);
        pending.Unchanged = std::min(toBlockEnd, after.size());
        pending.NewStart.append(after, 0, pending.Unchanged);
        pendingBytes_ += record.OldStart.size();
        pending.Record = std::move(record);
    } else {
        copyBytes_ += handle.Status().Size;
    }
    pendingBytes_ += pending.NewStart.size();
    heldFolders_.insert(handle.Folder().Identity());
    pending_.push_back(std::move(pending));
}

std::size_t StartRewriteBatch::Size() const { return pending_.size(); }

bool StartRewriteBatch::Full() const {
    return pending_.size() >= MostFiles || pending_.size() + heldFolders_.size() >= maxHandles_ ||
           pendingBytes_ >= MaxBytes || copyBytes_ >= MaxCopyBytes;
}

std::vector<StartRewriteBatch::Failed> StartRewriteBatch::Commit() {
    std::vector<Pending> batch = std::exchange(pending_, {});
    heldFolders_.clear();
    pendingBytes_ = 0;
    copyBytes_ = 0;
    std::vector<Failed> failed;
    if (batch.empty()) return failed;
    const auto fail = [&](Pending& pending, ErrorRecord error) {
        if (!pending.Error) pending.Error = std::move(error);
    };

    // What undoing the changes made inside files needs, durable first.
    std::vector<StartRewrite> records;
    for (const Pending& pending : batch) {
        if (pending.Record) records.push_back(*pending.Record);
    }
    if (!records.empty()) {
        if (!journal_)
            journal_ = std::make_unique<StartRewriteJournal>(journalFolder_, startFolder_);
        try {
            journal_->Record(records);
            FaultPoint("journal-recorded");
        } catch (...) {
            const ErrorRecord error = CurrentError();
            for (Pending& pending : batch) {
                if (pending.Record) fail(pending, error);
            }
        }
    }

    // Each record stays until its change is durable or undone.
    std::vector<StartRewrite> unresolved;
    const auto failAndUndo = [&](Pending& pending) {
        fail(pending, CurrentError());
        if (!pending.Record) return;
        if (UndoStartRewrite(*pending.Record, startFolder_).What ==
            UndoneRewrite::Outcome::Failed) {
            unresolved.push_back(*pending.Record);
        }
    };
    // Each file's space and its new start are made back to back: a file with
    // space inserted and its start not yet written shows every other program
    // zeros where its tag should be, so after a crash at any moment at most
    // the file at hand is in between (a power cut is the journal's to undo).
    for (Pending& pending : batch) {
        if (pending.Error) continue;
        FileHandle& file = pending.File;
        try {
            if (pending.Record) {
                const StartRewrite& record = *pending.Record;
                const bool inPlace = record.Inserted == 0 && record.Removed == 0;
                if (inPlace || (record.Inserted > 0 ? file.InsertAtStart(record.Inserted)
                                                    : file.RemoveFromStart(record.Removed))) {
                    if (!inPlace) FaultPoint("space-inserted");
                    file.WriteAt(0, pending.NewStart);
                    FaultPoint("start-written");
                    pending.Changed = true;
                    continue;
                }
                // This file refuses what its file system offers (an ext4
                // file without extents): it is copied instead, untouched.
                pending.Record.reset();
            }
            pending.Copy.emplace(file.PrepareStartReplacement(
                std::string_view(pending.NewStart)
                    .substr(0, pending.NewStart.size() - pending.Unchanged),
                pending.Replaced));
            FaultPoint("copy-written");
            pending.Changed = true;
        } catch (...) {
            failAndUndo(pending);
        }
    }

    // One flush per file system makes every change of the batch durable.
    std::map<std::uint64_t, std::optional<ErrorRecord>> flushed;
    for (Pending& pending : batch) {
        if (!pending.Changed) continue;
        const std::uint64_t device = pending.File.Status().Identity.Device;
        auto [at, first] = flushed.try_emplace(device);
        if (first) {
            try {
                pending.File.SyncFileSystem();
                FaultPoint("batch-flushed");
            } catch (...) {
                at->second = CurrentError();
            }
        }
        if (at->second) {
            // Whether the change reached the disk is unknown: the journal
            // keeps it for the next run to undo; a copy is dropped.
            fail(pending, *at->second);
            if (pending.Record) unresolved.push_back(*pending.Record);
            pending.Copy.reset();
        }
    }

    // The durable copies take their files' places; then the renames are made
    // durable, one flush per folder.
    std::vector<FolderHandle> renamedIn;
    for (Pending& pending : batch) {
        if (!pending.Copy || pending.Error) continue;
        try {
            pending.Copy->Place(pending.File);
            FaultPoint("copy-placed");
            const FolderHandle& folder = pending.Copy->Folder();
            if (std::none_of(renamedIn.begin(), renamedIn.end(), [&](const FolderHandle& known) {
                    return known.Identity() == folder.Identity();
                })) {
                renamedIn.push_back(folder);
            }
        } catch (...) {
            fail(pending, CurrentError());
        }
        pending.Copy.reset();
    }
    for (const FolderHandle& folder : renamedIn) {
        try {
            folder.Sync();
        } catch (...) {
            // The contents are durable; a rename a crash undoes leaves the
            // old file, whole.
        }
    }

    if (journal_) {
        try {
            journal_->Retire(unresolved);
            FaultPoint("journal-retired");
        } catch (...) {
            // Left in the journal, the records make the next run undo
            // finished changes: those files end up as they were.
        }
    }
    for (Pending& pending : batch) {
        if (pending.Error) failed.push_back({pending.File.Path(), std::move(*pending.Error)});
    }
    return failed;
}

}  // namespace korvalin
