/*
 * Checks the two forms of an undo's summary, text and JSON, against complete expected strings, so
 * that wording, plurals, key names and key order are all fixed. Each case passes one summary, the
 * same folder name and the dry-run flag to both functions. The JSON of all cases is then gathered
 * in one file and handed to a real JSON parser, since a string that matches could still be wrong
 * in both places.
 */
#include "cli/undo_summary.h"

#include <gtest/gtest.h>

#include "python_json.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

// The summary's words, counts and escapes for each way an undo can end; the
// JSON lines must parse.
TEST(UndoSummary, TextAndJsonForEveryOutcome) {
    // A folder whose name would colour the terminal.
    const std::string folder = "/m/Mix\x1b[31m";
    // Shared by the real undo and the dry run, so that the two cases differ by the flag alone. The
    // counts of 12 and of 1 call for the plural and the singular: "12 files", but "1 playlist" and
    // "1 error entry".
    UndoSummary undone{.RecordFound = true,
                       .RunStarted = "05.03.2026 14:02:11",
                       .FilesRestored = 12,
                       .FilesAsBefore = 3,
                       .FilesLeftAlone = 1,
                       .PlaylistsRestored = 1,
                       .ErrorEntries = 1,
                       .LogPath = "/s/korvalin.log"};
    struct Case {
        const char* name;
        UndoSummary summary;
        bool dryRun;
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"undone", undone, false,
         "Undid the run of 05.03.2026 14:02:11 on /m/Mix\\e[31m: 12 files restored, 3 already "
         "as before, 1 left alone (changed since), 1 playlist restored, 1 error entry; log: "
         "/s/korvalin.log\n",
         "{\"folder\": \"/m/Mix\\u001b[31m\", \"record_found\": true, \"run_started\": "
         "\"05.03.2026 14:02:11\", \"restored\": 12, \"as_before\": 3, \"left_alone\": 1, "
         "\"playlists_restored\": 1, \"error_entries\": 1, \"log\": \"/s/korvalin.log\"}\n"},
        {"dry run", undone, true,
         "Would undo the run of 05.03.2026 14:02:11 on /m/Mix\\e[31m: 12 files would be "
         "restored, 3 already as before, 1 would be left alone (changed since), 1 playlist "
         "would be restored, 1 error entry\n",
         "{\"folder\": \"/m/Mix\\u001b[31m\", \"record_found\": true, \"run_started\": "
         "\"05.03.2026 14:02:11\", \"would_restore\": 12, \"as_before\": 3, "
         "\"would_leave_alone\": 1, \"playlists_would_restore\": 1, \"error_entries\": 1}\n"},
        {"nothing to undo", UndoSummary{}, false,
         "Nothing to undo on /m/Mix\\e[31m: no run on that folder left a record of what it "
         "changed.\n",
         "{\"folder\": \"/m/Mix\\u001b[31m\", \"record_found\": false, \"run_started\": null, "
         "\"restored\": 0, \"as_before\": 0, \"left_alone\": 0, \"playlists_restored\": 0, "
         "\"error_entries\": 0}\n"},
    };
    test::TempDir capture;
    std::string lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UndoSummaryText(c.summary, folder, c.dryRun), c.text);
        EXPECT_EQ(UndoSummaryJson(c.summary, folder, c.dryRun), c.json);
        lines += UndoSummaryJson(c.summary, folder, c.dryRun);
    }
    test::WriteBytes(capture / "summaries.json", lines);
    const std::optional<bool> parsed = test::PythonParsesJsonLines(capture / "summaries.json");
    // By now each case has been compared as text, so a missing interpreter skips just the parsing;
    // failures found above still count.
    if (!parsed) GTEST_SKIP() << "python3 is missing: the JSON was checked by text only";
    EXPECT_TRUE(*parsed) << lines;
}

}  // namespace
}  // namespace korvalin
