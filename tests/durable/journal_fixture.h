#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "durable/start_rewrite_journal.h"
#include "platform/file_access.h"
#include "support/temp_dir.h"

// What the journal tests of both systems make their journals of.
namespace korvalin::test {

// A time of last change no write can give a file by chance: undoing a change
// must give it back. In whole 100 ns, which is as fine as NTFS keeps it.
inline constexpr std::int64_t LongAgoNs = 1'000'000'000'123'456'700;

// `newStart`: what the change writes, for the checksums that tell it from
// another program's change (none: a record of a journal that kept none).
inline StartRewrite RecordFor(const std::string& path, const std::string& oldStart,
                              std::uint64_t inserted, const std::string& newStart = "") {
    FileHandle::Open(path, FileAccess::ReadWrite).SetModifiedTime(LongAgoNs);
    const FileHandle file = FileHandle::Open(path, FileAccess::Read);
    StartRewrite record;
    record.Path = path;
    record.Identity = file.Status().Identity;
    record.Size = file.Status().Size;
    record.ModifiedNs = file.Status().ModifiedNs;
    record.Inserted = inserted;
    record.OldStart = oldStart;
    record.Following = test::ReadBytes(path).substr(oldStart.size(), 64);
    record.NewChecksums = StartPieceChecksums(newStart);
    return record;
}

// A journal left behind by a run that ended without retiring it: the
// records stay on disk, the lock goes with the run.
inline void LeaveJournal(const std::string& folder, const std::string& startFolder,
                         const std::vector<StartRewrite>& records) {
    StartRewriteJournal journal(folder, startFolder);
    journal.Record(records);
}

}  // namespace korvalin::test
