#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "child_process_windows.h"
#include "platform/replace_file.h"
#include "platform/run_lock.h"
#include "platform/win32.h"
#include "support/temp_dir.h"
#include "try_locks.h"

namespace korvalin {
namespace {

using test::TempDir;
using test::TryLocks;

// Another run in a process of its own: takes the locks, makes the file
// `ready`, and waits to be killed.
void HoldLocks(const std::vector<std::string>& arguments) {
    if (arguments.size() != 3) std::_Exit(2);
    const RunLocks held(arguments[0], arguments[1]);
    test::WriteBytes(arguments[2], "held");
    ::Sleep(INFINITE);
}
[[maybe_unused]] const bool holdsLocks = test::ActAsChildFor("hold-locks", HoldLocks);

bool MakeFolder(const std::string& path) {
    return ::CreateDirectoryW(ApiPath(path).c_str(), nullptr) != 0;
}

TEST(RunLocks, AnotherRunIsRefusedWhereItsLocksMeet) {
    TempDir dir;
    // Blanks and letters outside ASCII: the refusal names the folder as given.
    const std::string music = dir / "Music";
    const std::string held = music + "\\Rock \xC3\xA9\xE2\x99\xAB";
    const std::string below = held + "\\Deep";
    const std::string jazz = music + "\\Jazz";
    for (const std::string& folder : {music, held, below, jazz}) ASSERT_TRUE(MakeFolder(folder));
    const std::string log = dir / "korvalin.log";
    const std::string untouched = dir / "untouched.log";
    std::optional<RunLocks> other(std::in_place, held, log);

    const std::string working = "17 RunLocks: Another run is working on ";
    const std::string writing = "17 RunLocks: Another run is writing the log ";
    const std::string touched = "; nothing was touched.";
    const struct {
        const char* what;
        std::string folder;
        std::string log;
        std::string refusal;
    } cases[] = {
        {"the same folder", held, untouched, working + held + touched},
        // The other run holds the folder above shared; Windows cannot tell
        // which folder below it holds, so the refusal names the one met.
        {"the folder above", music, untouched, working + music + touched},
        {"the same folder spelled with \"/\" and \"..\"",
         dir.Path() + "/Music/Jazz/../Rock \xC3\xA9\xE2\x99\xAB", untouched,
         working + dir.Path() + "/Music/Jazz/../Rock \xC3\xA9\xE2\x99\xAB" + touched},
        {"the same log for a sibling folder", jazz, log, writing + log + touched},
        {"a sibling folder with a log of its own", jazz, dir / "jazz.log", ""},
    };
    for (const auto& run : cases) {
        EXPECT_EQ(TryLocks(run.folder, run.log), run.refusal) << "while held: " << run.what;
    }
    // A folder below meets the other run's folder as one above itself, named
    // by its real path, which the system spells.
    const std::string fromBelow = TryLocks(below, untouched);
    EXPECT_TRUE(fromBelow.starts_with(working) &&
                fromBelow.ends_with("\\Music\\Rock \xC3\xA9\xE2\x99\xAB" + touched))
        << fromBelow;
    EXPECT_EQ(::GetFileAttributesW(ApiPath(untouched).c_str()), INVALID_FILE_ATTRIBUTES)
        << "a refused run created its log";

    // Every lock is free again once the other run lets go, and no refusal
    // above left one of its own behind.
    other.reset();
    for (const auto& run : cases) {
        EXPECT_EQ(TryLocks(run.folder, run.log), "") << "after the other run let go: " << run.what;
    }
    EXPECT_EQ(TryLocks(below, untouched), "");
}

TEST(RunLocks, AKilledRunLeavesNoLockBehind) {
    TempDir dir;
    const std::string folder = dir / "Music";
    ASSERT_TRUE(MakeFolder(folder));
    const std::string log = dir / "korvalin.log";
    const std::string ready = dir / "ready";
    test::ChildProcess other("hold-locks", {folder, log, ready});
    ASSERT_TRUE(other.Started());
    ASSERT_TRUE(test::AppearsWithin(ready, 30000)) << "the other run did not take its locks";

    EXPECT_EQ(TryLocks(folder, dir / "mine.log"),
              "17 RunLocks: Another run is working on " + folder + "; nothing was touched.");
    EXPECT_TRUE(TryLocks(dir / "Other", log).starts_with("53 RunLocks: Cannot open"))
        << "a missing folder is refused before its log is locked";
    ASSERT_TRUE(MakeFolder(dir / "Other"));
    EXPECT_EQ(TryLocks(dir / "Other", log),
              "17 RunLocks: Another run is writing the log " + log + "; nothing was touched.");

    other.Kill();
    EXPECT_EQ(TryLocks(folder, log), "") << "the killed run's locks outlived it";
}

TEST(RunLocks, TheLogsLockLetsTheLogBeReplacedAndStillHoldsIt) {
    TempDir dir;
    ASSERT_TRUE(MakeFolder(dir / "Music"));
    const std::string log = dir / "korvalin.log";
    const std::string refused = "17 RunLocks: Another run is writing the log ";
    const RunLocks onLog = RunLocks::ForLog(log);
    // Trimming the log replaces it, which Windows refuses for a file that
    // any handle holds open.
    ASSERT_NO_THROW(ReplaceFileContent(log, "trimmed\r\n")) << "the lock keeps the log open";
    EXPECT_EQ(test::ReadBytes(log), "trimmed\r\n");
    for (const std::string& spelling :
         {log, dir / "KORVALIN.LOG", dir / "Music\\..\\korvalin.log"}) {
        EXPECT_EQ(TryLocks(dir / "Music", spelling), refused + spelling + "; nothing was touched.")
            << "the replaced log, spelled " << spelling;
    }
}

TEST(RunLocks, StartFoldersAndLogsThatCannotBeOpenedAreRefused) {
    TempDir dir;
    test::WriteBytes(dir / "file", "x");
    ASSERT_TRUE(MakeFolder(dir / "log folder"));
    const struct {
        const char* what;
        std::string folder;
        std::string log;
        std::string refusal;  // the start of it: the system's own words follow
    } cases[] = {
        {"a missing start folder", dir / "missing", dir / "a.log",
         "53 RunLocks: Cannot open " + (dir / "missing") + ": "},
        {"a file as start folder", dir / "file", dir / "a.log",
         "76 RunLocks: Cannot open " + (dir / "file") + ": "},
        {"a log in a missing folder", dir.Path(), dir / "missing/a.log",
         "76 RunLocks: Cannot open " + (dir / "missing/a.log") + ": "},
        {"a folder as log", dir.Path(), dir / "log folder",
         "70 RunLocks: Cannot open " + (dir / "log folder") + ": "},
        {"the device NUL as log", dir.Path(), "NUL",
         "70 RunLocks: The log NUL is not a regular file."},
    };
    for (const auto& run : cases) {
        const std::string refusal = TryLocks(run.folder, run.log);
        EXPECT_TRUE(refusal.starts_with(run.refusal)) << run.what << ": " << refusal;
    }
    // Last, so that a lock left behind by a refusal above shows here.
    EXPECT_EQ(TryLocks(dir.Path(), dir / "new.log"), "") << "a missing log is created";
    EXPECT_NE(::GetFileAttributesW(ApiPath(dir / "new.log").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(::GetFileAttributesW(ApiPath(dir / "a.log").c_str()), INVALID_FILE_ATTRIBUTES)
        << "a refused start folder created the log";
}

}  // namespace
}  // namespace korvalin
