#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_access.h"
#include "platform/os_handle.h"

// A rollback journal for changes to the start of files (a tag written over
// the old one, or space inserted in front of the data or removed from it and
// the new start written there). Before such a change, what undoing it needs is recorded and made
// durable; once the changed files are durable, the records are retired. A
// run that was killed or lost its power leaves records behind, and the next
// run over the same files undoes each change before it does anything else, so
// every file ends up as it was or as it was meant to become.
//
// Journals live in a folder of the program's own (JournalFolderPath), one file
// per run, locked by that run while it lives, named by nothing in the music
// tree, so that they are found whatever folder the next run starts from and
// never show up in a listing or a playlist.
namespace korvalin {

// What undoing one change to the start of a file needs.
struct StartRewrite {
    std::string Path;  // the file's absolute path, every link resolved, at the time
    FileIdentity Identity;
    std::uint64_t Size = 0;      // its length before the change
    std::uint64_t Inserted = 0;  // bytes inserted in front; 0: overwritten in place
    std::uint64_t Removed = 0;   // bytes removed from the front (a start that shrinks)
    // When its content last changed before the change: undone, the file
    // looks as untouched as it is.
    std::int64_t ModifiedNs = 0;
    std::string OldStart;  // the bytes the change overwrites, as they were
    // The bytes right after OldStart, which the change never writes: where
    // they are found tells whether the space was inserted.
    std::string Following;
    // A checksum of each piece (StartPieceSize bytes, the last one shorter)
    // of the new start: a file whose start holds anything but what the change
    // wrote or what was there before, piece by piece, was changed since by
    // someone else. Empty in journals written before they were kept.
    std::vector<std::uint64_t> NewChecksums;

    bool operator==(const StartRewrite&) const = default;
};

// The size of the pieces whose checksums a record keeps: a sector, the most
// that a crash while writing can leave half written.
inline constexpr std::size_t StartPieceSize = 512;
std::vector<std::uint64_t> StartPieceChecksums(std::string_view newStart);

// The records a journal file holds, and the start folder of the run that
// wrote it; nothing when the bytes are not a journal. A record cut short by a
// crash while it was written is left out: it was never made durable, so its
// change was never begun.
struct JournalContent {
    std::string StartFolder;
    std::vector<StartRewrite> Rewrites;
    // Stretches where a record should be and none can be read: damaged on the
    // disk. (The end of a journal cut short by a crash is none of them.)
    std::size_t Damaged = 0;
};
std::string EncodeJournal(const JournalContent& content);
// Nothing when the bytes are no journal, or its header cannot be read. A
// record that cannot be read is counted as damaged and passed over: the
// records after it are found again.
std::optional<JournalContent> DecodeJournal(std::string_view bytes);
// The records that can be read in a journal whose header cannot (no start
// folder then).
JournalContent DecodeJournalRecords(std::string_view bytes);

// The journal of one run. Made on first use in `folder` (created private when
// missing), locked for as long as the object lives, and removed with it when
// no record is left in it.
class StartRewriteJournal {
  public:
    // startFolder: the real path of the folder the run works on.
    StartRewriteJournal(std::string folder, std::string startFolder);
    ~StartRewriteJournal();
    StartRewriteJournal(const StartRewriteJournal&) = delete;
    StartRewriteJournal& operator=(const StartRewriteJournal&) = delete;

    // Records `rewrites` (a batch's changes) beside the ones kept so far,
    // durable when this returns. Raises a Failure when they cannot be made
    // durable.
    void Record(const std::vector<StartRewrite>& rewrites);

    // Retires the batch's records but `kept` (changes that could not be
    // finished nor undone), which stay, with those kept before, for the next
    // run.
    void Retire(const std::vector<StartRewrite>& kept);

  private:
    void Create();
    void Write(const std::vector<StartRewrite>& rewrites);

    std::string folder_;
    std::string startFolder_;
    std::string path_;
    OsHandle fd_;
    bool holdsRecords_ = false;
    // Changes of earlier batches that could not be finished nor undone.
    std::vector<StartRewrite> kept_;
};

// What became of one change found in the journal of an interrupted run.
struct UndoneRewrite {
    enum class Outcome {
        Restored,   // the file has its old start again
        Untouched,  // the change had not begun: the file was as it was
        LeftAlone,  // the file is gone, or was changed since by someone else
        Failed,     // undoing it failed; the record stays for the next run
        Damaged,    // records of a journal could not be read: Path is where it is kept
    };
    std::string Path;
    Outcome What = Outcome::Untouched;
    std::string Reason;  // for LeftAlone and Failed
    FileIdentity Identity = {};
};

// Undoes one recorded change, as far as it had gone, and only where the file
// holds what the interrupted change could have left: a file changed since by
// someone else is left alone. A file that is not at its path is looked for by
// its identity below `startFolder`; where it is found nowhere, the record
// stays (Failed). Never raises.
UndoneRewrite UndoStartRewrite(const StartRewrite& rewrite, const std::string& startFolder);

// Undoes the changes recorded by every run that ended without retiring them
// and whose start folder lies inside `startFolder` or holds it (the runs that
// may have changed files this run is about to take up), and removes their
// journals. `startFolder` is a real path; the caller holds the run's locks, so
// no run that is still going on can have written such a journal. A journal
// with records or a header that cannot be read is recovered as far as it can
// be read and then kept aside, never removed, and said so (Damaged); one whose
// header cannot be read is taken up by every run, whatever its start folder.
// Each change that stays recorded (Failed) names its file's identity: that
// file must be left alone until it is settled.
std::vector<UndoneRewrite> RecoverInterruptedRewrites(const std::string& journalFolder,
                                                      const std::string& startFolder);

}  // namespace korvalin
