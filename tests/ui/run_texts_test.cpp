/*
 * Pins the exact wording of the texts shown during and after a run or an undo. Plain numbers and
 * hand-filled summaries go in and whole strings are compared, so a change of wording, digit
 * grouping or plural form shows up here. No run takes place and no file is touched.
 */
#include "ui/run_texts.h"

#include <gtest/gtest.h>

namespace korvalin {
namespace {

TEST(RunTexts, CountsAreGroupedAndProgressCountsFromOne) {
    EXPECT_EQ(GroupedCount(0), "0");
    // The last value without a separator, next to the first with one.
    EXPECT_EQ(GroupedCount(999), "999");
    EXPECT_EQ(GroupedCount(1000), "1,000");
    EXPECT_EQ(GroupedCount(1234567), "1,234,567");
    // The run reports the place in its list and the list's last index.
    EXPECT_EQ(ProgressText(0, 0), "Working... 1 of 1");
    // Both numbers are indexes from zero, so each is raised by one: 1233 becomes 1,234 and 19999
    // becomes 20,000.
    EXPECT_EQ(ProgressText(1233, 19999), "Working... 1,234 of 20,000");
    EXPECT_EQ(ProgressText(4, 9, "/music/Rock/Nordlys - Harbour.mp3"),
              "Working... 5 of 10: Nordlys - Harbour.mp3");
}

TEST(RunTexts, TheSummaryNamesFilesWrittenAndErrors) {
    struct Case {
        std::int64_t files, written, errors;
        bool stopped;
        const char* text;
    };
    // Only a count of exactly one takes the singular, zero does not; a stopped run changes just
    // the first word.
    const Case cases[] = {
        {20000, 1850, 2, false, "Done: 20,000 files, 1,850 written, 2 errors"},
        {1, 1, 1, false, "Done: 1 file, 1 written, 1 error"},
        {0, 0, 0, false, "Done: 0 files, 0 written, 0 errors"},
        {1234, 10, 0, true, "Stopped: 1,234 files, 10 written, 0 errors"},
    };
    for (const Case& c : cases) {
        RunSummary summary;
        summary.FilesListed = c.files + 7;  // listed entries that are not MP3 files do not count
        summary.Mp3Files = c.files;
        summary.FilesWritten = c.written;
        summary.ErrorEntries = c.errors;
        summary.Stopped = c.stopped;
        EXPECT_EQ(SummaryText(summary), c.text);
    }
}

// A record of what a run changed that exceeds 100 MB (decimal) is named with
// the run's summary; the undo's own summary counts what it put back.
TEST(RunTexts, TheUndoRecordsSizeOnceLargeAndTheUndosSummary) {
    // The limit itself stays silent and one byte more is named. The size is rounded to whole
    // megabytes: 1,234,567,890 bytes are 1,234.57 MB, shown as 1,235.
    const std::pair<std::uint64_t, const char*> records[] = {
        {100'000'000, "Done: 2 files, 2 written, 0 errors"},
        {100'000'001, "Done: 2 files, 2 written, 0 errors; the undo record takes 100 MB"},
        {1'234'567'890, "Done: 2 files, 2 written, 0 errors; the undo record takes 1,235 MB"},
    };
    for (const auto& [bytes, text] : records) {
        RunSummary summary;
        summary.Mp3Files = 2;
        summary.FilesWritten = 2;
        summary.UndoRecordBytes = bytes;
        EXPECT_EQ(SummaryText(summary), text);
    }

    EXPECT_EQ(UndoSummaryText({}), "Nothing to undo: no run on this folder left a record");
    EXPECT_EQ(UndoDetailsText({}), "");
    // The counts differ in size to show which text uses which: the short summary leaves out the
    // files already as before and those left alone, the details name both. The log path appears in
    // neither.
    const UndoSummary undone{.RecordFound = true,
                             .RunStarted = "03/05/26 14:02:11",
                             .FilesRestored = 1234,
                             .FilesAsBefore = 1,
                             .FilesLeftAlone = 2,
                             .PlaylistsRestored = 1,
                             .ErrorEntries = 2,
                             .LogPath = "/s/korvalin.log"};
    EXPECT_EQ(UndoSummaryText(undone), "Undone: 1,234 files, 1 playlist, 2 errors");
    EXPECT_EQ(UndoDetailsText(undone),
              "Undid the run of 03/05/26 14:02:11: 1,234 files restored, 1 already as before, 2 "
              "left alone (changed since), 1 playlist restored, 2 error entries");
}

}  // namespace
}  // namespace korvalin
