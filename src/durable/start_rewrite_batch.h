#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "durable/start_rewrite_journal.h"
#include "platform/file_access.h"

namespace korvalin {

// Gives files a new start (a tag) that does not fit in a single write, for a
// batch of files at once, so that making the changes crash-safe and durable
// costs a few flushes per batch rather than one per file.
//
// Where the file system can insert space in front of a file's data (ext4,
// XFS), the new start goes into the file itself: space is inserted, the new
// start written there, and a rollback journal (StartRewriteJournal) records
// beforehand what undoing it needs. So does a new start of the old one's
// length, on any file system. Elsewhere the file is replaced by a copy that
// shares or keeps what it can (StartReplacement), renamed over it only once
// the copies of the whole batch are durable.
class StartRewriteBatch {
  public:
    // journalFolder: where the journal goes; startFolder: the real path of
    // the folder the run works on, which the journal names.
    StartRewriteBatch(std::string journalFolder, std::string startFolder);
    ~StartRewriteBatch();  // pending changes not committed are dropped, files untouched
    StartRewriteBatch(const StartRewriteBatch&) = delete;
    StartRewriteBatch& operator=(const StartRewriteBatch&) = delete;

    // What a grown start must grow by a multiple of, for `file`: the block
    // size where space can be inserted, otherwise the page size.
    std::uint64_t GrowthUnit(const FileHandle& file);
    static std::uint64_t GrowthUnitFor(const FileHandle& file);  // without a batch

    // Queues the change of `file`'s first oldStart.size() bytes (which are
    // `oldStart`) into `newStart`, which is as long, or longer by a multiple
    // of GrowthUnit(file), or shorter (undoing a growth). The file is not
    // touched until Commit. `following`, when given, are the bytes that
    // follow `oldStart` as just read, up to the end of the file or further
    // than the batch needs: they spare it reading them again.
    void Add(FileHandle file, std::string newStart, std::string_view oldStart,
             std::string_view following = {});

    // Whether the batch should be committed before more is added.
    bool Full() const;
    bool Empty() const { return pending_.empty(); }
    std::size_t Size() const;

    // Makes every queued change, durable when this returns. Each file that
    // could not be changed is one entry, and is as it was (or, when even
    // undoing failed, recorded for the next run to undo).
    struct Failed {
        std::string Path;
        ErrorRecord Error;
    };
    std::vector<Failed> Commit();

  private:
    struct Pending;
    struct FileSystem {
        bool Inserts = false;
        std::uint64_t Unit = 0;
    };
    const FileSystem& FileSystemOf(const FileHandle& file);
    std::string RealPathOf(const FileHandle& file);

    std::string journalFolder_;
    std::string startFolder_;
    std::unique_ptr<StartRewriteJournal> journal_;
    std::vector<Pending> pending_;
    std::size_t pendingBytes_ = 0;
    std::uint64_t copyBytes_ = 0;
    // The batch holds each file open, and with it the file's folder: what it
    // holds is bounded by the files the process may have open.
    std::size_t maxHandles_;
    std::set<FileIdentity> heldFolders_;
    std::map<std::uint64_t, FileSystem> fileSystems_;  // by device
    // The real path of the folder that the last file added lies in.
    FileIdentity lastFolder_;
    std::string lastFolderPath_;
};

}  // namespace korvalin
