/*
 * Tests the journal that lets a later run undo starts of files left half rewritten. First come its
 * encoding, with cuts and damage at chosen bytes, and the way records are kept from one batch to
 * the next. Then files are put by hand into the states a crash or another program could leave, and
 * UndoStartRewrite must restore them or leave them alone. The last test joins both parts: journals
 * left in a folder are found, followed and removed by recovery, according to the start folder they
 * belong to. A record has to be made before its file is changed, since it describes the old state.
 */
#include "durable/start_rewrite_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "journal_fixture.h"
#include "platform/file_access.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::LeaveJournal;
using test::LongAgoNs;
using test::RandomBytes;
using test::ReadBytes;
using test::RecordFor;
using test::TempDir;
using test::WriteBytes;
using Outcome = UndoneRewrite::Outcome;

// The amount by which starts grow and shrink in these tests. Inserting or removing space at the
// front of a file works in whole blocks, not in single bytes.
constexpr std::uint64_t Block = 4096;

// Whether the file system of the temporary folder inserts space at a file's
// start (not NTFS: there a start that grows or shrinks is replaced by a copy,
// and the journal holds changes made in place alone).
bool TemporaryFolderInsertsAtStart() {
    // Asks about a real file in a folder of the same kind as the tests use, because the answer
    // depends on the file system and not on the platform alone.
    TempDir dir;
    WriteBytes(dir / "probe", std::string(2 * Block, 'p'));
    return FileHandle::Open(dir / "probe", FileAccess::ReadWrite).FileSystemInsertsAtStart();
}

TEST(StartRewriteJournal, ARecordCutShortByACrashIsLeftOutAndTheOnesBeforeItKept) {
    JournalContent content{"/music", {}};
    // The three records differ in shape: the first has an empty old start and inserts nothing, the
    // second removes 4096 bytes and holds 300 bytes of old start, the third inserts 8192 and holds
    // 600. Empty and long fields thus both go through the encoding.
    for (int i = 0; i < 3; ++i) {
        StartRewrite record;
        record.Path = "/music/song " + std::to_string(i) + ".mp3";
        record.Identity = {7, 100u + static_cast<unsigned>(i)};
        record.Size = 5000 + static_cast<unsigned>(i);
        record.Inserted = Block * static_cast<unsigned>(i);
        record.OldStart = RandomBytes(300 * static_cast<std::size_t>(i), static_cast<unsigned>(i));
        record.Following = RandomBytes(64, 10u + static_cast<unsigned>(i));
        if (i == 1) std::swap(record.Inserted, record.Removed);  // a start that shrinks
        content.Rewrites.push_back(record);
    }
    const std::string bytes = EncodeJournal(content);
    const std::optional<JournalContent> whole = DecodeJournal(bytes);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->StartFolder, "/music");
    EXPECT_EQ(whole->Rewrites, content.Rewrites);

    std::size_t lastCount = 0;
    // Tries each length short of the whole, so the last record is always incomplete and at most
    // two can be read.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        const std::optional<JournalContent> part = DecodeJournal(bytes.substr(0, cut));
        if (!part) continue;  // the header itself is cut
        ASSERT_LE(part->Rewrites.size(), content.Rewrites.size());
        for (std::size_t i = 0; i < part->Rewrites.size(); ++i) {
            // What is read must be a true beginning of the list: no record altered, none skipped.
            ASSERT_EQ(part->Rewrites[i], content.Rewrites[i]) << "cut at " << cut;
        }
        // More bytes may not give fewer records. Together with the check after the loop this shows
        // that a record appears once it is complete and then stays.
        EXPECT_GE(part->Rewrites.size(), lastCount) << "cut at " << cut;
        EXPECT_EQ(part->Damaged, 0u) << "a journal cut short at " << cut << " is not damaged";
        lastCount = part->Rewrites.size();
    }
    EXPECT_EQ(lastCount, content.Rewrites.size() - 1) << "the last whole record before the end";

    EXPECT_FALSE(DecodeJournal("not a journal"));

    // Damage where a record is: the records past it are found again.
    const std::size_t second = bytes.find("RCD1", bytes.find("RCD1") + 1);
    // Each entry changes one byte and names the records that must survive. The mark takes four
    // bytes, so offset 5 lies in what follows it, the length. A wrong length must not lead the
    // reader past the next record: it has to find the next mark again.
    const struct {
        const char* What;
        std::size_t At;  // the byte changed, counted from the end when past the size
        std::vector<std::size_t> Kept;
    } damages[] = {
        {"the first record's payload", bytes.find("RCD1") + 30, {1, 2}},
        {"the first record's length", bytes.find("RCD1") + 5, {1, 2}},
        {"the second record's mark", second, {0, 2}},
        {"the last record's payload", bytes.size() - 10, {0, 1}},
    };
    for (const auto& damage : damages) {
        std::string damaged = bytes;
        // Flipping one bit makes sure that the byte differs from before, whatever it was.
        damaged[damage.At] ^= 0x40;
        const std::optional<JournalContent> found = DecodeJournal(damaged);
        ASSERT_TRUE(found) << damage.What;
        // One damaged place counts once, however many bytes had to be skipped to find the next
        // record.
        EXPECT_EQ(found->Damaged, 1u) << damage.What;
        std::vector<StartRewrite> kept;
        for (std::size_t i : damage.Kept) kept.push_back(content.Rewrites[i]);
        EXPECT_EQ(found->Rewrites, kept) << damage.What;
    }
    // Zeros after the last record: room given to the journal before a crash.
    EXPECT_EQ(DecodeJournal(bytes + std::string(4096, '\0'))->Damaged, 0u);

    // A header that cannot be read: the records alone, and the header counted.
    std::string headless = bytes;
    // Spoils the first byte of the header. The strict reader then refuses the journal, while the
    // one that looks for records alone still finds all three and reports the header as one damage.
    headless[0] ^= 0x40;
    EXPECT_FALSE(DecodeJournal(headless));
    const JournalContent records = DecodeJournalRecords(headless);
    EXPECT_EQ(records.Rewrites, content.Rewrites);
    EXPECT_EQ(records.Damaged, 1u);
}

// What the journals in `folder` hold.
std::vector<StartRewrite> RecordsIn(const std::string& folder) {
    // Records keep their order within a journal, but the order of the journals is whatever the
    // directory gives. Tests that compare the result as a list should have a single journal in the
    // folder.
    std::vector<StartRewrite> records;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".journal") continue;
        const std::optional<JournalContent> content =
            DecodeJournal(ReadBytes(entry.path().string()));
        // A journal whose header cannot be read adds nothing here and is not reported.
        if (content)
            records.insert(records.end(), content->Rewrites.begin(), content->Rewrites.end());
    }
    return records;
}

// Retire() takes the changes that are still open, not those that are done. The first batch leaves
// change 0 open and drops change 1. Recording change 2 must then give 0 and 2 on disk, and
// retiring that batch with nothing open must drop 2 alone. If 0 went with it, no later run could
// undo it.
TEST(StartRewriteJournal, AChangeLeftForTheNextRunStaysThroughTheBatchesAfterIt) {
    TempDir journals;
    std::vector<StartRewrite> changes(3);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i].Path = "/music/song " + std::to_string(i) + ".mp3";
        changes[i].Identity = {7, 100 + i};
        changes[i].OldStart = RandomBytes(300, static_cast<unsigned>(i));
    }
    StartRewriteJournal journal(journals.Path(), "/music");
    journal.Record({changes[0], changes[1]});
    journal.Retire({changes[0]});  // neither finished nor undone
    journal.Record({changes[2]});
    EXPECT_EQ(RecordsIn(journals.Path()), (std::vector<StartRewrite>{changes[0], changes[2]}))
        << "the next batch dropped the change left for the next run";
    journal.Retire({});
    EXPECT_EQ(RecordsIn(journals.Path()), std::vector<StartRewrite>{changes[0]});
}

// Every state a crash can leave a change in, and a few that someone else
// made since: what undoing finds and what the file holds afterwards.
TEST(UndoStartRewrite, PutsBackTheOldStartFromEveryStepAndLeavesOthersChangesAlone) {
    // The old start is 1500 bytes long, so the audio begins at 1500. With one block inserted it
    // begins at 5596, which is the length of the grown start; the replacement of equal size leaves
    // it at 1500.
    const std::string oldStart = "ID3" + RandomBytes(1497, 1);
    const std::string audio = RandomBytes(40000, 2);
    const std::string original = oldStart + audio;
    const std::string grown = "ID3" + std::string(Block + oldStart.size() - 3, 'n');
    const std::string sameSize(oldStart.size(), 'n');

    // The assertion returns from this lambda alone. The test itself goes on and fails again at its
    // later checks.
    const auto insert = [](const std::string& path) {
        const FileHandle file = FileHandle::Open(path, FileAccess::ReadWrite);
        ASSERT_TRUE(file.InsertAtStart(Block)) << "the test disk cannot insert space";
    };
    const auto write = [](const std::string& path, const std::string& bytes, std::uint64_t at = 0) {
        FileHandle::Open(path, FileAccess::ReadWrite).WriteAt(at, bytes);
    };
    // Another tagger changing a tag within its room: the audio stays put.
    const auto editInPlace = [&](const std::string& path) { write(path, "edited", 600); };
    // Leave brings the file into the state to test after the record was made. Inserted is 0 where
    // the new start has the old one's length and is written over it.
    struct Case {
        std::string Name;
        std::uint64_t Inserted;
        std::function<void(const std::string& path)> Leave;
        Outcome Expected;
        std::string After;    // empty: as it was left
        bool Inserts = true;  // what it leaves needs space inserted at the start
        std::string FoundAt = "song.mp3";
    };
    const std::vector<Case> cases = {
        {"not begun", Block, [](const std::string&) {}, Outcome::Untouched, original, false},
        {"space inserted", Block, insert, Outcome::Restored, original},
        {"space inserted and the new start written", Block,
         [&](const std::string& path) {
             // The old start has moved to 4096 and is still whole there. Writing all 5596 bytes of
             // the new start then covers both the new space and the old start, after which the
             // journal alone still has the old bytes.
             insert(path);
             write(path, grown);
         },
         Outcome::Restored, original},
        {"space inserted and the new start written in part", Block,
         [&](const std::string& path) {
             insert(path);
             // The write stops at 2048, inside the inserted block, so the old start at 4096 is
             // still there in full.
             write(path, grown.substr(0, 2048));
         },
         Outcome::Restored, original},
        {"written, then appended to by another program", Block,
         [&](const std::string& path) {
             insert(path);
             write(path, grown);
             // The appended bytes lie past all that the change touched. They must neither keep the
             // old start from coming back nor be lost when it does.
             std::ofstream(path, std::ios::app | std::ios::binary) << "MORE";
         },
         Outcome::Restored, original + "MORE"},
        {"undone up to the removal of the space", Block,
         [&](const std::string& path) {
             insert(path);
             write(path, grown);
             // With the block gone, the audio is at 1500 again, but before it stand the last 1500
             // bytes of the new start. The file has its old size and still not its old content, so
             // size alone cannot prove that the undo was finished.
             ASSERT_TRUE(FileHandle::Open(path, FileAccess::ReadWrite).RemoveFromStart(Block));
         },
         Outcome::Restored, original},
        {"written, then its folder renamed", Block,
         [&](const std::string& path) {
             insert(path);
             write(path, grown);
             fs::create_directory(fs::path(path).parent_path() / "Album (2001)");
             // The recorded path leads nowhere now. The file has to be found by its identity below
             // the start folder, and the result names the place where it was found.
             fs::rename(path, fs::path(path).parent_path() / "Album (2001)" / "song.mp3");
         },
         Outcome::Restored, original, true, "Album (2001)/song.mp3"},
        {"overwritten in place, a sector of it", 0,
         [&](const std::string& path) { write(path, sameSize.substr(0, 512)); }, Outcome::Restored,
         original, false},
        {"overwritten in place, whole", 0, [&](const std::string& path) { write(path, sameSize); },
         Outcome::Restored, original, false},
        {"written, then edited in place by another program", Block,
         [&](const std::string& path) {
             insert(path);
             write(path, grown);
             // The edit fits neither the old start nor the new one, so it must be someone else's.
             // Putting the old start back would destroy it.
             editInPlace(path);
         },
         Outcome::LeftAlone, ""},
        {"not begun, then edited in place by another program", Block, editInPlace,
         Outcome::LeftAlone, "", false},
        {"overwritten in place, then edited by another program", 0,
         [&](const std::string& path) {
             write(path, sameSize);
             editInPlace(path);
         },
         Outcome::LeftAlone, "", false},
        {"given a longer tag by another program", Block,
         [&](const std::string& path) {
             // The audio now begins at 900, which is neither 1500 nor 5596. Writing the old start
             // of 1500 bytes here would overwrite 600 bytes of audio.
             std::ofstream(path, std::ios::binary | std::ios::trunc)
                 << std::string(900, 'x') << audio;
         },
         Outcome::LeftAlone, "", false},
        // Found nowhere, the change stays recorded: it may come back.
        {"replaced by another file", Block,
         [&](const std::string& path) {
             WriteBytes(path + ".other", "other");
             // The name is the same, but the file behind it has another identity, so it is not the
             // one that was recorded.
             fs::rename(path + ".other", path);
         },
         Outcome::Failed, "", false},
        {"gone", Block, [](const std::string& path) { fs::remove(path); }, Outcome::Failed, "",
         false},
    };
    const bool inserts = TemporaryFolderInsertsAtStart();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Says so instead of passing silently, and goes on with the cases that write in place.
        if (c.Inserts && !inserts) {
            std::cout << "Not tried here, where no space can be inserted: " << c.Name << "\n";
            continue;
        }
        TempDir dir;
        const std::string path = dir / "song.mp3";
        WriteBytes(path, original);
        // Has to come before Leave: it notes identity, size and following bytes of the untouched
        // file and sets the old time that the undo must give back. The new start is passed along
        // so that its checksums can tell it from other writes.
        const StartRewrite record =
            RecordFor(path, oldStart, c.Inserted, c.Inserted > 0 ? grown : sameSize);
        c.Leave(path);
        const std::string foundAt = dir / c.FoundAt;
        // Read before the undo, as the expected content of cases that must stay as they were left.
        // A missing file counts as empty.
        const std::string left = fs::exists(foundAt) ? ReadBytes(foundAt) : "";

        const UndoneRewrite undone = UndoStartRewrite(record, dir.Path());
        EXPECT_EQ(undone.What, c.Expected) << undone.Reason;
        if (c.Expected == Outcome::Restored) {
            EXPECT_EQ(FileHandle::Open(foundAt, FileAccess::Read).Status().ModifiedNs, LongAgoNs)
                << "the file does not have its old time again";
        }
        // A failed undo has found no file, so it names the recorded path; otherwise the path is
        // the one where the file really is.
        EXPECT_EQ(undone.Path, c.Expected == Outcome::Failed ? path : foundAt);
        if (fs::exists(foundAt)) {
            EXPECT_TRUE(ReadBytes(foundAt) == (c.After.empty() ? left : c.After))
                << "the file holds something else than it should";
        }
        // Recovery may itself be cut short and run again. After a success the second call must
        // find nothing to do; a file left alone or not found must get the same answer as before.
        EXPECT_EQ(UndoStartRewrite(record, dir.Path()).What,
                  c.Expected == Outcome::Restored ? Outcome::Untouched : c.Expected)
            << "undoing twice must change nothing more";
    }
}

// A start that shrinks by a block (a grown tag put back as it was): every
// state a crash can leave it in.
TEST(UndoStartRewrite, PutsBackAStartThatShrankFromEveryStep) {
    // The old start has 4096 + 300 bytes and the new one 300, so exactly one block goes and the
    // audio moves from 4396 to 300.
    const std::string oldStart = "ID3" + RandomBytes(Block + 297, 5);
    const std::string audio = RandomBytes(40000, 6);
    const std::string original = oldStart + audio;
    const std::string newStart = "ID3" + std::string(297, 'n');
    if (!TemporaryFolderInsertsAtStart()) {
        GTEST_SKIP() << "The file system cannot remove space from a file's start (NTFS): there "
                        "a start that shrinks is replaced by a copy, never journalled.";
    }

    const auto open = [](const std::string& path) {
        return FileHandle::Open(path, FileAccess::ReadWrite);
    };
    const auto removed = [&](const std::string& path) {
        // Cuts off the first 4096 bytes, which from then on exist in the journal alone. The last
        // 300 bytes of the old start now stand at the front.
        ASSERT_TRUE(open(path).RemoveFromStart(Block)) << "the test disk cannot remove space";
    };
    struct Case {
        std::string Name;
        std::function<void(const std::string& path)> Leave;
        Outcome Expected;
    };
    const std::vector<Case> cases = {
        {"not begun", [](const std::string&) {}, Outcome::Untouched},
        {"space removed", removed, Outcome::Restored},
        {"space removed and the new start written",
         [&](const std::string& path) {
             removed(path);
             open(path).WriteAt(0, newStart);
         },
         Outcome::Restored},
        {"undone up to the space put back",
         [&](const std::string& path) {
             removed(path);
             open(path).WriteAt(0, newStart);
             // The file is as long as before, but its first 4396 bytes are the returned block and
             // the new start. The undo still has to write the old start over them.
             ASSERT_TRUE(open(path).InsertAtStart(Block));
         },
         Outcome::Restored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const std::string path = dir / "song.mp3";
        WriteBytes(path, original);
        // The fixture can describe only space that was inserted, so this passes 0 and the removed
        // block is set on the record afterwards.
        StartRewrite record = RecordFor(path, oldStart, 0, newStart);
        record.Removed = Block;
        c.Leave(path);

        EXPECT_EQ(UndoStartRewrite(record, dir.Path()).What, c.Expected);
        EXPECT_TRUE(ReadBytes(path) == original) << "the file does not hold its old start again";
        EXPECT_EQ(UndoStartRewrite(record, dir.Path()).What, Outcome::Untouched) << "undoing twice";
    }
}

TEST(RecoverInterruptedRewrites, UndoesTheJournalsOfRunsOverTheSameFilesAndNoOthers) {
    TempDir music, journals;
    const std::string oldStart = "ID3" + RandomBytes(97, 3);
    // Space inserted where the file system can, the start overwritten in
    // place elsewhere: the changes a journal holds there.
    const std::uint64_t inserted = TemporaryFolderInsertsAtStart() ? Block : 0;
    // Gives back a record together with a file already changed as that record says, as if the run
    // had died there. Where space is inserted, the new start is left unwritten; elsewhere the 100
    // bytes of the old start are overwritten with 'n'.
    const auto changed = [&](const std::string& path) {
        WriteBytes(path, oldStart + RandomBytes(20000, 4));
        const StartRewrite record = RecordFor(path, oldStart, inserted);
        const FileHandle file = FileHandle::Open(path, FileAccess::ReadWrite);
        if (inserted > 0) {
            EXPECT_TRUE(file.InsertAtStart(Block));
        } else {
            file.WriteAt(0, std::string(oldStart.size(), 'n'));
        }
        return record;
    };
    const StartRewrite rock = changed(music / "Rock/a.mp3");
    const StartRewrite jazz = changed(music / "Jazz/b.mp3");
    const StartRewrite whole = changed(music / "Rock/c.mp3");
    // Three journals, one for each start folder a run was given. Recovery goes by these folders
    // when it chooses which journals to follow.
    LeaveJournal(journals.Path(), music / "Rock", {rock});
    LeaveJournal(journals.Path(), music / "Jazz", {jazz});
    LeaveJournal(journals.Path(), music.Path(), {whole});
    WriteBytes(journals / "unrelated.txt", "not a journal");
    // Three journals and the text file, which recovery must leave where it is.
    ASSERT_EQ(test::NamesIn(journals.Path()).size(), 4u);

    // A run over Rock undoes what the runs over Rock and over the whole
    // collection left, but not what the run over Jazz left.
    const std::vector<UndoneRewrite> undone =
        RecoverInterruptedRewrites(journals.Path(), music / "Rock");
    ASSERT_EQ(undone.size(), 2u);
    for (const UndoneRewrite& one : undone) EXPECT_EQ(one.What, Outcome::Restored) << one.Path;
    EXPECT_EQ(fs::file_size(music / "Rock/a.mp3"), rock.Size);
    EXPECT_EQ(fs::file_size(music / "Rock/c.mp3"), whole.Size);
    // Still in its changed state: longer by the inserted block where space can be inserted, of the
    // same size otherwise.
    EXPECT_EQ(fs::file_size(music / "Jazz/b.mp3"), jazz.Size + inserted);
    for (const char* name : {"Rock/a.mp3", "Rock/c.mp3"}) {
        EXPECT_TRUE(ReadBytes(music / name).starts_with(oldStart)) << name;
    }
    // Needed beside the size, which says nothing where the start was overwritten in place.
    EXPECT_FALSE(ReadBytes(music / "Jazz/b.mp3").starts_with(oldStart));
    // The journal of Jazz and the text file remain. That journal must stay, or the change to the
    // Jazz file could not be undone any more.
    EXPECT_EQ(test::NamesIn(journals.Path()).size(), 2u) << "the undone journals stay";

    // A run over the whole collection covers Jazz too and now undoes the one change left. Rock's
    // two are not reported again, as their journals are gone.
    EXPECT_EQ(RecoverInterruptedRewrites(journals.Path(), music.Path()).size(), 1u);
    EXPECT_EQ(fs::file_size(music / "Jazz/b.mp3"), jazz.Size);
    EXPECT_TRUE(ReadBytes(music / "Jazz/b.mp3").starts_with(oldStart));
    EXPECT_EQ(test::NamesIn(journals.Path()), std::vector<std::string>{"unrelated.txt"});
    // A journal folder that does not exist means that there is nothing to recover; it is not an
    // error.
    EXPECT_TRUE(RecoverInterruptedRewrites(journals / "missing", music.Path()).empty());
}

}  // namespace
}  // namespace korvalin
