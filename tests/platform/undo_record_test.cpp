/*
 * Checks that an undo record survives encoding and storing, and that a damaged one still yields
 * its intact beginning. ThreeChanges supplies the record for both tests: one decodes its bytes in
 * memory, cut at every length and with one bit flipped, the other stores it on disk and reads it
 * back by start folder.
 */
#include "platform/undo_record.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::RandomBytes;

// The entries differ so that a mix-up shows: OldBytes holds 5, 305 and 605 bytes, the change at
// index 1 has no After, and the one at index 2 had no file before.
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
        change.OldBytes = RandomBytes(300 * i + 5, i);
        change.NewLength = 4096;
        change.NewChecksum = ContentChecksum(RandomBytes(4096, 10 + i));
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
        // Guards the index into record.Changes below.
        ASSERT_LE(part->Changes.size(), record.Changes.size()) << "cut at " << cut;
        for (std::size_t i = 0; i < part->Changes.size(); ++i) {
            FileChange expected = record.Changes[i];
            // What a file was left as comes after all changes here: a cut
            // before it leaves the change without it.
            if (!part->Changes[i].After) expected.After.reset();
            ASSERT_EQ(part->Changes[i], expected) << "cut at " << cut;
        }
        EXPECT_GE(part->Changes.size(), lastCount) << "cut at " << cut;
        lastCount = part->Changes.size();
    }
    // The last cut lacks a single byte, which belongs to an After, so all three changes must still
    // be there.
    EXPECT_EQ(lastCount, record.Changes.size());

    std::string damaged = bytes;
    // Byte 20 past the header lies in the first entry. The two entries behind it are intact, yet
    // none may count, so decoding has to stop at the first damage.
    damaged[EncodeUndoHeader(record.StartFolder, record.RunStarted).size() + 20] ^= 1;
    EXPECT_TRUE(DecodeUndoRecord(damaged)->Changes.empty()) << "a damaged entry counts";
    EXPECT_FALSE(DecodeUndoRecord("not a record"));
}

TEST(UndoRecord, IsKeptPerStartFolderAndGoneWhenNothingIsLeftInIt) {
    test::TempDir folder;
    const std::string undo = folder / "korvalin.undo";
    UndoRecord record = ThreeChanges();
    ReplaceUndoRecord(undo, record);
    EXPECT_EQ(ReadUndoRecord(undo, "/music"), record);
    EXPECT_FALSE(ReadUndoRecord(undo, "/music/Album 1")) << "another folder's record";

    record.Changes.clear();
    ReplaceUndoRecord(undo, record);
    EXPECT_FALSE(ReadUndoRecord(undo, "/music"));
    // The path undo is a folder holding the records; storing a record without changes must leave
    // no file in it.
    EXPECT_EQ(test::NamesIn(undo), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalin
