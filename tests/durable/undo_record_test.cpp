/*
 * Checks that the record of a run's file changes survives encoding, cuts, damage and storage on
 * disk. A hand-built record of three changes goes through the in-memory encoder and decoder, then
 * through the functions that keep it in an undo folder under its start folder. The last test
 * instead lets a recorder build the record step by step around changes to real files, and reads it
 * back while the recorder still exists.
 */
#include "durable/undo_record.h"

#include <gtest/gtest.h>

#include "platform/file_access.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::RandomBytes;

// Neighbouring fields get different values, such as mode 0444 before and 0644 after, so that a
// decoder that swaps two of them fails the comparison.
UndoRecord ThreeChanges() {
    UndoRecord record{"/music", "12/16/26 14:22:09", {}};
    const ChangedPart parts[] = {ChangedPart::End, ChangedPart::Start, ChangedPart::Whole};
    for (unsigned i = 0; i < 3; ++i) {
        FileChange change;
        change.Path = "Album " + std::to_string(i) + "/Song.mp3";
        change.Part = parts[i];
        change.Identity = {7, 100 + i};
        change.ModeBefore = 0444;
        change.ModeAfter = 0644;
        change.SizeBefore = 5000 + i;
        change.ExistedBefore = i != 2;
        // The lengths come out as 5, 305 and 605 bytes, so a reader has to follow each entry's own
        // length to find the next one.
        change.OldBytes = RandomBytes(300 * i + 5, i);
        change.NewLength = 4096;
        change.NewChecksum = ContentChecksum(RandomBytes(4096, 10 + i));
        // The middle change goes without an After, so decoding must also keep its absence and
        // match the other two to the right changes.
        if (i != 1) change.After = LeftByRun{{7, 200 + i}, 6000 + i, 1'700'000'000'000'000'000 + i};
        record.Changes.push_back(change);
    }
    return record;
}

TEST(UndoRecord, ARecordCutShortByACrashKeepsEveryWholeEntryBeforeTheCut) {
    const UndoRecord record = ThreeChanges();
    const std::string bytes = EncodeUndoRecord(record);
    EXPECT_EQ(DecodeUndoRecord(bytes), record);

    std::size_t lastCount = 0;
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        const std::optional<UndoRecord> part = DecodeUndoRecord(bytes.substr(0, cut));
        if (!part) continue;  // the header itself is cut
        ASSERT_LE(part->Changes.size(), record.Changes.size()) << "cut at " << cut;
        for (std::size_t i = 0; i < part->Changes.size(); ++i) {
            FileChange expected = record.Changes[i];
            // What a file was left as comes after all changes here: a cut
            // before it leaves the change without it.
            if (!part->Changes[i].After) expected.After.reset();
            ASSERT_EQ(part->Changes[i], expected) << "cut at " << cut;
        }
        // One more byte may add a change but must never lose one that a shorter prefix already
        // gave.
        EXPECT_GE(part->Changes.size(), lastCount) << "cut at " << cut;
        lastCount = part->Changes.size();
    }
    // The longest prefix tried is one byte short of the whole, and it must still give all three
    // changes: that byte belongs to what a file was left as.
    EXPECT_EQ(lastCount, record.Changes.size());

    std::string damaged = bytes;
    // The flipped bit lies past the header, so a record still decodes, but the two intact changes
    // behind the damaged entry must not be taken either.
    damaged[EncodeUndoHeader(record.StartFolder, record.RunStarted).size() + 20] ^= 1;
    EXPECT_TRUE(DecodeUndoRecord(damaged)->Changes.empty()) << "a damaged entry counts";
    EXPECT_FALSE(DecodeUndoRecord("not a record"));
}

// Undo reads a record from the disk entry by entry, never whole: what it
// finds must be what the whole record decodes to, however it was cut short.
TEST(UndoRecord, ReadEntryByEntryFromTheDiskItIsWhatTheWholeRecordDecodesTo) {
    test::TempDir folder;
    const std::string undo = folder / "korvalin.undo";
    PrepareUndoFolder(undo);
    std::string bytes = EncodeUndoRecord(ThreeChanges());
    bytes[bytes.size() - 3] ^= 1;  // the last entry damaged
    // The full length is included here, since only then is the damaged entry complete and refused
    // for its content, not for being short.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        test::WriteBytes(UndoRecordPath(undo, "/music"), bytes.substr(0, cut));
        EXPECT_EQ(ReadUndoRecord(undo, "/music"), DecodeUndoRecord(bytes.substr(0, cut)))
            << "cut at " << cut;
    }
}

TEST(UndoRecord, IsKeptPerStartFolderAndGoneWhenNothingIsLeftInIt) {
    test::TempDir folder;
    const std::string undo = folder / "korvalin.undo";
    UndoRecord record = ThreeChanges();
    ReplaceUndoRecord(undo, record);
    EXPECT_EQ(ReadUndoRecord(undo, "/music"), record);
    // The lookup goes by the exact start folder: a folder below it finds nothing, although the
    // record holds a change in "Album 1".
    EXPECT_FALSE(ReadUndoRecord(undo, "/music/Album 1")) << "another folder's record";

    record.Changes.clear();
    ReplaceUndoRecord(undo, record);
    EXPECT_FALSE(ReadUndoRecord(undo, "/music"));
    EXPECT_EQ(test::NamesIn(undo), std::vector<std::string>{});
}

TEST(UndoRecorder, WritesEachChangeAfterTheOnesBeforeInPlaceOfTheLastRunsRecord) {
    test::TempDir music;
    test::TempDir folder;
    test::WriteBytes(music / "a.mp3", "ID3 old start, audio");
    test::WriteBytes(music / "b.mp3", "audio, TAG old end");
    const std::string undo = folder / "korvalin.undo";
    ReplaceUndoRecord(undo, ThreeChanges());  // the run before, on the same folder
    const FolderHandle files = FolderHandle::Open(music.Path());

    UndoRecorder recorder(undo, "/music", "12/16/26 15:00:00");
    // The status is read before the file is replaced, so the recorder gets the file as it was.
    recorder.TakeUp("a.mp3", *files.EntryStatus("a.mp3"));
    recorder.StartChanging("ID3 old", "ID3 new");
    files.ReplaceFile("a.mp3", "ID3 new start, audio");
    recorder.Done(files, "a.mp3", false);
    recorder.TakeUp("b.mp3", *files.EntryStatus("b.mp3"));
    // 18 is the full length of b.mp3, 7 bytes of "audio, " and 11 of the tag, not the offset where
    // the tag begins.
    recorder.EndChanging(18, "TAG old end", "TAG new end");
    recorder.Done(files, "b.mp3", false);
    recorder.Sync();

    const std::optional<UndoRecord> record = ReadUndoRecord(undo, "/music");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->RunStarted, "12/16/26 15:00:00") << "the last run's record was kept";
    ASSERT_EQ(record->Changes.size(), 2u);
    const struct {
        const char* path;
        ChangedPart part;
        const char* oldBytes;
        const char* newBytes;
        std::uint64_t sizeAfter;
    } expected[] = {{"a.mp3", ChangedPart::Start, "ID3 old", "ID3 new", 20},
                    {"b.mp3", ChangedPart::End, "TAG old end", "TAG new end", 18}};
    for (std::size_t i = 0; i < 2; ++i) {
        const FileChange& change = record->Changes[i];
        EXPECT_EQ(change.Path, expected[i].path);
        EXPECT_EQ(change.Part, expected[i].part);
        EXPECT_EQ(change.OldBytes, expected[i].oldBytes);
        // The old bytes are kept in full, but the new ones can only be checked by their checksum.
        EXPECT_EQ(change.NewChecksum, ContentChecksum(expected[i].newBytes));
        ASSERT_TRUE(change.After) << change.Path;
        EXPECT_EQ(change.After->Size, expected[i].sizeAfter) << change.Path;
        // For a.mp3 this must be the identity found after ReplaceFile, which is why Done is called
        // after it.
        EXPECT_EQ(change.After->Identity, files.EntryStatus(change.Path)->Identity) << change.Path;
    }
    EXPECT_EQ(recorder.Bytes(), test::ReadBytes(UndoRecordPath(undo, "/music")).size());
    EXPECT_EQ(test::NamesIn(undo).size(), 1u) << "a new record was left beside the kept one";
}

}  // namespace
}  // namespace korvalin
