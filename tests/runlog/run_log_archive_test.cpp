/*
 * Drives RunLog through archiving: the current log gets its close lines, its bytes go to a dated
 * file in the archive folder, and the log starts again. The tests set the fixture's `now`, which
 * the log takes as its clock, act on the log, and compare whole files byte for byte with expected
 * start and close lines. An archive path must be set before `Archive`, and the last write date
 * decides the archive's name. The later tests turn on `AutoArchive`, where an entry on a new date
 * sets off the same steps by itself.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "platform/win32.h"
#endif

#include <filesystem>
#include <string>

#include "base/error.h"
#include "base/path_functions.h"
#include "log_fixture.h"
#include "runlog/run_log.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::At;
using test::CloseLines;
using test::LogTest;
using test::ReadBytes;
using test::StartLines;
using test::WriteBytes;

// Whether `path` names a file. A name may end in "." (the archive of a log
// without extension): Windows takes that dot away unless the name is given
// in the long form, which std::filesystem does not use there.
bool IsFile(const std::string& path) {
#ifdef _WIN32
    const DWORD attributes = ::GetFileAttributesW(ApiPath(path).c_str());
    // A failed lookup, such as a missing name, gives INVALID_FILE_ATTRIBUTES instead of a set of
    // attributes; a folder of that name does not count as the file either.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
    return fs::is_regular_file(path);
#endif
}

// Archive entries of the first day and the next; the classic locale writes the
// timestamps.
class ArchiveTest : public LogTest {
  protected:
    // Must stay declared before `dayOneArchive`, which is built from it: members are initialised
    // in the order of their declaration.
    const std::string archives = dir / "archive";
    const std::string dayOneArchive = JoinPath(archives, "korvalin 2026-03-05 .log");

    // `Archive` does not create a missing folder but fails, so the folder has to be there before a
    // test body runs.
    void SetUp() override { fs::create_directory(archives); }

    // A log opened on 5 March with one entry at 14:07:09.
    void WriteDayOne() {
        // StartBlock names the log file and writes the start lines at once; the entry then follows
        // them in the same file.
        log.StartBlock(path);
        log.AddLine("day one", true);
    }
};

// The separator is added even when nothing is left after trimming, so an assigned "" is stored as
// a lone separator. That differs from a path never assigned, which reads back as "".
TEST(ArchivePath, IsStoredTrimmedWithOneTrailingSeparator) {
    const struct {
        const char* assigned;
        const char* stored;
    } cases[] = {
#ifdef _WIN32
        {"C:\\logs\\archive", "C:\\logs\\archive\\"},
        {"C:\\logs\\archive\\", "C:\\logs\\archive\\"},
        {"  C:\\logs\\archive  ", "C:\\logs\\archive\\"},
        {"\\\\server\\share\\logs", "\\\\server\\share\\logs\\"},
        {"relative", "relative\\"},
        {"", "\\"},
        {"   ", "\\"},
#else
        {"/var/log/archive", "/var/log/archive/"},
        {"/var/log/archive/", "/var/log/archive/"},
        {"  /var/log/archive  ", "/var/log/archive/"},
        {"relative", "relative/"},
        {"", "/"},
        {"   ", "/"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assigned);
        RunLog log;
        log.ArchivePath(c.assigned);
        EXPECT_EQ(log.ArchivePath(), c.stored);
    }
}

// The missing path has to be noticed before the close lines are written, otherwise a refused call
// would already have changed the log.
TEST_F(ArchiveTest, WithoutArchivePathFailsWith17AndLeavesTheLogAlone) {
    WriteDayOne();
    const std::string before = ReadBytes(path);
    // With the clock a day further on, a LastDate wrongly set by the failed call would differ from
    // the 5 March value checked below.
    now = At(2026, 3, 6, 9);
    try {
        log.Archive();
        // ADD_FAILURE records the failure without leaving the test, so the checks on file and date
        // below still run.
        ADD_FAILURE() << "Archive without an archive folder raised nothing";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Record().Number, errors::CannotPerformOperation);
        EXPECT_EQ(failure.Record().Source, "CLogRT");
    }
    EXPECT_EQ(ReadBytes(path), before) << "the log got lines from a failed Archive";
    EXPECT_EQ(log.LastDate(), At(2026, 3, 5, 14, 7, 9));
}

// The close lines are written before the copy is taken, so they end the archive, and the emptied
// log gets new start lines. Both carry 18:30:00, the time of archiving, while the first block
// keeps its 14:07:09.
TEST_F(ArchiveTest, MovesTheLogIntoADatedCopyAndStartsItAfresh) {
    WriteDayOne();
    const std::string dayOne = ReadBytes(path);
    now = At(2026, 3, 5, 18, 30, 0);
    log.ArchivePath(archives);
    log.Archive();

    EXPECT_EQ(ReadBytes(dayOneArchive), dayOne + CloseLines("03/05/26 18:30:00"));
    EXPECT_EQ(ReadBytes(path), StartLines("03/05/26 18:30:00"));
    // Starting afresh counts as a write, so LastDate moves from 14:07:09 to 18:30:00.
    EXPECT_EQ(log.LastDate(), now);
}

// Only the last dot separates the extension: "my.run.txt" splits into "my.run" and ".txt", giving
// "my.run 2026-03-05 .txt". A name without a dot still gets the blank and a dot on POSIX.
TEST_F(ArchiveTest, NameHoldsBaseNameDateAndExtensionBetweenBlanks) {
    const struct {
        const char* logName;
        const char* archiveName;
    } cases[] = {
        {"korvalin.log", "korvalin 2026-03-05 .log"},
#ifdef _WIN32
        // Windows would drop the dot and the blank itself.
        {"runlog", "runlog 2026-03-05"},
#else
        {"runlog", "runlog 2026-03-05 ."},
#endif
        {"my.run.txt", "my.run 2026-03-05 .txt"},
        {"with blank.log", "with blank 2026-03-05 .log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logName);
        RunLog named{[this] { return now; }, std::locale::classic()};
        named.ArchivePath(archives);
        named.StartBlock(dir / c.logName);
        named.Archive();
        EXPECT_TRUE(IsFile(JoinPath(archives, c.archiveName)));
        // The clock stands still here, so the name worked out after archiving carries the same
        // date as the archive just made.
        EXPECT_EQ(named.ArchiveFileName(), JoinPath(archives, c.archiveName));
    }
    // Archives of one name are joined in one file, so four entries show that no two logs shared a
    // name and that nothing else was left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(archives), fs::directory_iterator()), 4);
}

// The log was last written on 5 March and archived on the 9th, so the archive is named for the
// 5th. Archiving then sets LastDate to the 9th, and the next name follows from that.
TEST_F(ArchiveTest, TheNameTakesTheDateOfTheLastWriteNotOfToday) {
    WriteDayOne();
    now = At(2026, 3, 9, 8);
    log.ArchivePath(archives);
    log.Archive();
    EXPECT_TRUE(fs::exists(dayOneArchive));
    EXPECT_EQ(log.ArchiveFileName(), JoinPath(archives, "korvalin 2026-03-09 .log"));
}

// A log named through LogFile, without StartBlock, has no block opened by this run. Archiving
// therefore adds neither close lines to the old content nor start lines to the new log.
TEST_F(ArchiveTest, ALogTakenUpAsItLiesIsArchivedAsItIs) {
    // A closed block, then one that a killed run never closed.
    const std::string closed = StartLines("03/05/26 09:00:00") + CloseLines("03/05/26 09:00:01");
    const std::string open = StartLines("03/05/26 22:00:00") + "--> last words\r\n";
    // Both contents go to the archive of 5 March one after the other, so the second pass also
    // shows that an existing archive is appended to.
    for (const std::string& content : {closed, open}) {
        WriteBytes(path, content);
        RunLog takenUp{[this] { return now; }, std::locale::classic()};
        takenUp.LogFile(path);
        takenUp.ArchivePath(archives);
        // A new RunLog starts at DateOrigin; the date for the archive's name has to be supplied
        // when the log was not written by this object.
        takenUp.LastDate(At(2026, 3, 5, 22, 30));
        takenUp.Archive();
        EXPECT_EQ(ReadBytes(path), "") << "the archived log was started afresh";
        EXPECT_EQ(takenUp.LastDate(), now);
    }
    EXPECT_EQ(ReadBytes(dayOneArchive), closed + open) << "close lines that no run wrote";
}

// The archive name holds no time, so both runs of 5 March meet in one file. The second adds the
// block started at 15:00 and closed at 16:00 behind the first and overwrites nothing.
TEST_F(ArchiveTest, ASecondArchiveOfTheSameDayKeepsWhatTheFirstHeld) {
    WriteDayOne();
    log.ArchivePath(archives);
    now = At(2026, 3, 5, 15);
    log.Archive();
    const std::string first = ReadBytes(dayOneArchive);
    log.AddLine("afternoon", false);
    now = At(2026, 3, 5, 16);
    log.Archive();

    EXPECT_EQ(ReadBytes(dayOneArchive), first + StartLines("03/05/26 15:00:00") +
                                            "--> afternoon\r\n" + CloseLines("03/05/26 16:00:00"));
    EXPECT_EQ(ReadBytes(path), StartLines("03/05/26 16:00:00"));
}

// Closing comes before copying, so a failed copy leaves the close lines in the log. No start lines
// follow, since the log is started again only after the copy succeeded.
TEST_F(ArchiveTest, AFailedCopyLeavesTheClosedLogInPlace) {
    WriteDayOne();
    log.ArchivePath(dir / "no-such-folder");
    EXPECT_THROW(log.Archive(), Failure);
    const std::string closed = StartLines(std::string("03/05/26 14:07:09")) +
                               "--> 03/05/26 14:07:09 - day one\r\n" +
                               CloseLines("03/05/26 14:07:09");
    EXPECT_EQ(ReadBytes(path), closed);
    // The object stays usable after the failure: the entry goes straight behind the close lines,
    // without a new block.
    log.AddLine("later", false);
    EXPECT_EQ(ReadBytes(path), closed + "--> later\r\n");
}

// The date is checked when an entry arrives, before that entry is written. AutoArchive is already
// on when StartBlock runs with LastDate at DateOrigin, yet one archive is all there is at the end,
// so opening a log archives nothing.
TEST_F(ArchiveTest, AutoArchiveStartsEachDayInAFreshLog) {
    log.ArchivePath(archives);
    log.AutoArchive(true);
    WriteDayOne();
    // The last second of 5 March still belongs to the old day, so this entry must not set off an
    // archive.
    now = At(2026, 3, 5, 23, 59, 59);
    log.AddLine("last of day one", true);
    const std::string dayOne = ReadBytes(path);

    now = At(2026, 3, 6, 0, 0, 0);
    log.AddLine("first of day two", true);

    // The close lines carry the time of archiving, midnight of 6 March, although the archive is
    // named for the 5th. At midnight the timestamp is the date alone, hence "03/06/26".
    EXPECT_EQ(ReadBytes(dayOneArchive), dayOne + CloseLines("03/06/26"));
    EXPECT_EQ(ReadBytes(path), StartLines("03/06/26") + "--> 03/06/26 - first of day two\r\n");
    EXPECT_EQ(log.LastDate(), now);

    now = At(2026, 3, 6, 12);
    log.AddLine("more of day two", false);
    EXPECT_EQ(std::distance(fs::directory_iterator(archives), fs::directory_iterator()), 1)
        << "a second archive was made on the same day";
}

// The day of the month is 5 on all three dates, so a comparison of day numbers alone would never
// archive. The first step changes the month and the second only the year.
TEST_F(ArchiveTest, AutoArchiveWatchesMonthAndYearToo) {
    log.ArchivePath(archives);
    log.AutoArchive(true);
    WriteDayOne();
    now = At(2026, 4, 5, 10);
    log.AddLine("same day a month later", false);
    now = At(2027, 4, 5, 10);
    log.AddLine("same day a year later", false);
    EXPECT_TRUE(fs::exists(dayOneArchive));
    EXPECT_TRUE(fs::exists(JoinPath(archives, "korvalin 2026-04-05 .log")));
    EXPECT_EQ(ReadBytes(path), StartLines("04/05/27 10:00:00") + "--> same day a year later\r\n");
}

// Setting an archive path does not by itself start archiving when the date changes.
TEST_F(ArchiveTest, WithoutAutoArchiveTheDaysShareOneLog) {
    log.ArchivePath(archives);
    WriteDayOne();
    now = At(2026, 3, 6, 9);
    log.AddLine("next day", false);
    EXPECT_TRUE(fs::is_empty(archives));
    EXPECT_EQ(ReadBytes(path), StartLines("03/05/26 14:07:09") +
                                   "--> 03/05/26 14:07:09 - day one\r\n--> next day\r\n");
}

// An explicit `Archive` raises its failure, but here AddLine is the caller, and the entry must be
// written whatever became of the archive.
TEST_F(ArchiveTest, AutoArchiveThatCannotArchiveStillWritesTheEntry) {
    const struct {
        const char* what;
        bool assignPath;
        std::string archivePath;
    } cases[] = {
        {"archive path never assigned", false, ""},
        {"archive folder missing", true, dir / "no-such-folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second case must not find the first one's log, as StartBlock appends. On the first
        // pass there is no file, which remove accepts.
        fs::remove(path);
        RunLog autoLog{[this] { return now; }, std::locale::classic()};
        // Assigning "" would store a lone separator as the path, so the first case has to leave
        // the setter out altogether.
        if (c.assignPath) autoLog.ArchivePath(c.archivePath);
        autoLog.AutoArchive(true);
        // The previous pass left the clock on 6 March; the log must be opened on the 5th again for
        // the date to change.
        now = At(2026, 3, 5, 14, 7, 9);
        autoLog.StartBlock(path);
        const std::string dayOne = ReadBytes(path);

        now = At(2026, 3, 6, 9);
        autoLog.AddLine("next day", false);
        const std::string written = ReadBytes(path);
        // Start and end are compared instead of the whole text, because close lines may stand
        // between them: a failed copy leaves them behind, a missing path does not.
        EXPECT_TRUE(written.ends_with("--> next day\r\n")) << written;
        EXPECT_TRUE(written.starts_with(dayOne)) << "the log lost its earlier lines";
        EXPECT_EQ(autoLog.LastDate(), now);
    }
    EXPECT_TRUE(fs::is_empty(archives));
}

}  // namespace
}  // namespace korvalin
