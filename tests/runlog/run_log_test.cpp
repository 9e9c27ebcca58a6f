/*
 * Checks what RunLog writes to its file and how it reports trouble, from opening a block to
 * trimming and reading back the log. Calls fall into two groups: StartBlock, EndBlock and
 * ReadContent pass file failures on as a Failure, while AddLine and AddError lose the entry
 * quietly. StartBlock sets LastDate once it has succeeded, the two Add methods set it even when
 * nothing was written, and EndBlock leaves it alone. The tests share the fixture's log, path and
 * settable clock `now`, and mostly compare the complete file content.
 */
#include "runlog/run_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/error.h"
#include "log_fixture.h"
#include "support/without_root_rights.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::At;
using test::CloseLines;
using test::LogTest;
using test::ReadBytes;
using test::StartLines;
using test::WriteBytes;

// The fixture's starting time, 5 March 2026 14:07:09, as the classic locale writes it. It has to
// agree with the fixture's `now`, or the expected texts no longer match.
constexpr const char* Stamp = "03/05/26 14:07:09";

bool FolderIsEmpty(const std::string& folder) { return fs::is_empty(folder); }

// Runs `call`, which must raise a Failure, and returns its record.
ErrorRecord FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Failure& failure) {
        return failure.Record();
    }
    ADD_FAILURE() << "no Failure was raised";
    return {};
}

// Constructing a RunLog only sets up its state; a file appears with the first write. DateOrigin
// stands for "not written yet".
TEST_F(LogTest, CreationTouchesNoFileAndStartsAtTheDateOrigin) {
    EXPECT_EQ(log.LogFile(), "");
    EXPECT_EQ(log.ArchivePath(), "");
    EXPECT_FALSE(log.AutoArchive());
    EXPECT_EQ(log.LastDate(), DateOrigin);
    EXPECT_TRUE(FolderIsEmpty(dir.Path()));
}

// An empty argument means the name set through LogFile, and here that is empty as well, which
// gives error 52.
TEST_F(LogTest, StartBlockWithoutAnyFileNameFailsWith52AndWritesNothing) {
    const ErrorRecord record = FailureOf([&] { log.StartBlock(""); });
    EXPECT_EQ(record.Number, errors::BadFileNameOrNumber);
    EXPECT_EQ(record.Source, "CLogRT");
    EXPECT_EQ(log.LastDate(), DateOrigin);
    EXPECT_TRUE(FolderIsEmpty(dir.Path()));
}

// With an empty argument StartBlock takes the LogFile name, and it appends: what an earlier run
// left stays in front of the new start lines.
TEST_F(LogTest, StartBlockWithEmptyArgumentAppendsToTheLogFileSetBefore) {
    WriteBytes(path, "earlier run\r\n");
    log.LogFile(path);
    log.StartBlock("");
    EXPECT_EQ(log.LogFile(), path);
    EXPECT_EQ(ReadBytes(path), "earlier run\r\n" + StartLines(Stamp));
    EXPECT_EQ(log.LastDate(), now);
}

TEST_F(LogTest, RunsWithoutFailuresAppendFiveLinesEach) {
    log.StartBlock(path);
    now = At(2026, 3, 5, 14, 8, 30);
    log.EndBlock();
    EXPECT_EQ(ReadBytes(path), StartLines(Stamp) + CloseLines("03/05/26 14:08:30"));
    EXPECT_EQ(log.LastDate(), At(2026, 3, 5, 14, 7, 9)) << "EndBlock must not set LastDate";

    // A second object on the same path stands for the next program run. It knows nothing of the
    // first block and must still write behind it.
    RunLog nextRun{[this] { return now; }, std::locale::classic()};
    nextRun.StartBlock(path);
    nextRun.EndBlock();
    EXPECT_EQ(ReadBytes(path), StartLines(Stamp) + CloseLines("03/05/26 14:08:30") +
                                   StartLines("03/05/26 14:08:30") +
                                   CloseLines("03/05/26 14:08:30"));
}

// EndBlock does not ask whether a block was started. It needs a file name only, and creates the
// file if there is none.
TEST_F(LogTest, EndBlockOnALogNeverOpenedStillAppendsItsLines) {
    log.LogFile(path);
    log.EndBlock();
    EXPECT_EQ(ReadBytes(path), CloseLines(Stamp));
}

// The entry is built from text, source, procedure, number and description, in that order. An empty
// procedure drops the whole "Proc:" part, as {53, "ID3tag11", "File not found"} shows with
// "Source: ID3tag11 (53) File not found". Quotes and bytes outside UTF-8 stay as they are, while
// CR and LF turn into a backslash and a letter, which keeps an entry on one line. The expected
// texts are mostly raw strings, so their \r is two characters, whereas in the inputs it is a real
// CR.
TEST_F(LogTest, AddErrorWritesOneTimedEntryFromTheRecordTextAndProcedure) {
    const struct {
        const char* what;
        ErrorRecord record;
        std::string text;
        std::string proc;
        std::string entry;
    } cases[] = {
        {"no procedure",
         {53, "ID3tag11", "File not found"},
         "/music/a.mp3",
         "",
         R"(<<ERROR>> "/music/a.mp3" -- Source: ID3tag11 (53) File not found)"},
        {"with procedure",
         {70, "ID3tag11", "Permission denied"},
         "/music/a.mp3",
         "SaveTag",
         R"(<<ERROR>> "/music/a.mp3" -- Source: ID3tag11 Proc: SaveTag (70) Permission denied)"},
        {"negative number",
         {-2147221504, "TagObject", "Automation error"},
         "x.mp3",
         "",
         R"(<<ERROR>> "x.mp3" -- Source: TagObject (-2147221504) Automation error)"},
        {"quotes stay unescaped",
         {5, "RunTagging", "Bad"},
         R"(say "hi".mp3)",
         "",
         R"(<<ERROR>> "say "hi".mp3" -- Source: RunTagging (5) Bad)"},
        {"empty everything", {0, "", ""}, "", "", R"(<<ERROR>> "" -- Source:  (0) )"},
        {"CR and LF of the text become visible escapes",
         {5, "S", "D"},
         "a\rb\nc\r\n.mp3",
         "",
         R"(<<ERROR>> "a\rb\nc\r\n.mp3" -- Source: S (5) D)"},
        // No part can split the entry or forge a line such as "Log closed at".
        {"line breaks of every part become visible escapes",
         {5, "S\nrc", "first\r\nLog closed at 1/1/99"},
         "f",
         "P\nroc",
         R"(<<ERROR>> "f" -- Source: S\nrc Proc: P\nroc (5) first\r\nLog closed at 1/1/99)"},
        {"bytes that are not UTF-8 pass through",
         {5, "S", "D"},
         "/m/\xff\xfe \xe9.mp3",
         "",
         "<<ERROR>> \"/m/\xff\xfe \xe9.mp3\" -- Source: S (5) D"},
        {"UTF-8 text",
         {5, "S", "Zugriff verweigert für"},
         "/m/Björk - Jóga.mp3",
         "",
         "<<ERROR>> \"/m/Björk - Jóga.mp3\" -- Source: S (5) Zugriff verweigert für"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // AddError appends, so the previous case's entry has to go before the whole file can be
        // compared with a single entry.
        fs::remove(path);
        log.LogFile(path);
        log.AddError(c.record, c.text, c.proc);
        EXPECT_EQ(ReadBytes(path), std::string("--> ") + Stamp + " - " + c.entry + "\r\n");
    }
}

// At exactly midnight the timestamp loses its time part and reads "03/06/26". The entries need no
// StartBlock; a name set through LogFile is enough.
TEST_F(LogTest, AddLineWritesTheTimestampOnlyWhenAsked) {
    log.LogFile(path);
    log.AddLine("with time", true);
    log.AddLine("without time", false);
    now = At(2026, 3, 6, 0, 0, 0);
    log.AddLine("at midnight", true);
    EXPECT_EQ(ReadBytes(path), std::string("--> ") + Stamp + " - with time\r\n" +
                                   "--> without time\r\n" + "--> 03/06/26 - at midnight\r\n");
    EXPECT_EQ(log.LastDate(), now);
}

// A run should not stop because its log cannot be written, so neither Add method raises anything
// for these paths. LastDate therefore tells when an entry was last attempted, not that it reached
// the file.
TEST_F(LogTest, EntriesThatCannotBeWrittenAreLostQuietlyButSetLastDate) {
    const struct {
        const char* what;
        std::string logFile;
    } cases[] = {
        {"missing folder", dir / "missing/korvalin.log"},
        {"no log file set", ""},
        {"log file is a folder", dir.Path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object per case starts with LastDate at DateOrigin, so the check after AddLine
        // shows that this very call set it.
        RunLog quiet{[this] { return now; }, std::locale::classic()};
        quiet.LogFile(c.logFile);
        quiet.AddLine("entry", true);
        EXPECT_EQ(quiet.LastDate(), now);
        quiet.AddError({5, "S", "D"}, "f.mp3", "");
        EXPECT_EQ(quiet.LastDate(), now);
        // The missing folder must not be created on the way to writing the entry.
        EXPECT_TRUE(FolderIsEmpty(dir.Path()));
    }
}

// Windows calls a missing folder a missing path, and refuses a folder opened
// as a file as access denied.
#ifdef _WIN32
constexpr int MissingFolder = errors::PathNotFound;
constexpr int FolderOpenedAsFile = errors::PermissionDenied;
#else
// POSIX reports a missing folder on the way with the same error as a missing file, so there is no
// separate number for it here.
constexpr int MissingFolder = errors::FileNotFound;
// Opening a folder for writing has an error code of its own on POSIX, distinct from a refused
// permission.
constexpr int FolderOpenedAsFile = errors::FileSystem;
#endif

// The same kinds of path that AddLine passes over in silence raise a Failure here. LastDate still
// being DateOrigin shows that it is set after the write and not before.
TEST_F(LogTest, StartBlockPassesFileFailuresOnAndKeepsLastDate) {
    const struct {
        const char* what;
        std::string file;
        int number;
    } cases[] = {
        {"missing folder", dir / "missing/korvalin.log", MissingFolder},
        {"path is a folder", dir.Path(), FolderOpenedAsFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunLog failing{[this] { return now; }, std::locale::classic()};
        const ErrorRecord record = FailureOf([&] { failing.StartBlock(c.file); });
        EXPECT_EQ(record.Number, c.number) << record.Description;
        EXPECT_EQ(record.Source, "CLogRT");
        EXPECT_EQ(failing.LastDate(), DateOrigin);
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(LogTest, StartBlockOnAReadOnlyLogFailsAndKeepsLastDate) {
    WriteBytes(path, "kept\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Everyone may enter the folder, so the refusal comes from the log's own 0444 mode and not
    // from a path the unprivileged user cannot reach.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    // Declared outside the block below so that the record outlives `user`, whose scope covers the
    // StartBlock call alone.
    ErrorRecord record;
    {
        const test::WithoutRootRights user;
        // Root is not held back by permission bits, so without dropping the rights the write would
        // succeed and the test would prove nothing. GTEST_SKIP leaves the test function at once.
        if (!user.Active()) GTEST_SKIP() << "cannot drop root privileges to test a read-only log";
        record = FailureOf([&] { log.StartBlock(path); });
    }
    EXPECT_EQ(record.Number, errors::PermissionDenied) << record.Description;
    EXPECT_EQ(log.LastDate(), DateOrigin);
    EXPECT_EQ(ReadBytes(path), "kept\r\n");
}

// EndBlock raises for both a path that cannot be opened and an empty name. The second LogFile call
// takes the name away again, which leads to the same number as StartBlock without a name.
TEST_F(LogTest, EndBlockPassesFileFailuresOn) {
    log.LogFile(dir / "missing/korvalin.log");
    EXPECT_EQ(FailureOf([&] { log.EndBlock(); }).Number, MissingFolder);
    log.LogFile("");
    EXPECT_EQ(FailureOf([&] { log.EndBlock(); }).Number, errors::BadFileNameOrNumber);
}

// Bytes that differ from one offset to the next, so that a tail taken at the
// wrong place shows.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // The letters run from 'a' to 'w' and repeat after 23 bytes. As 23 divides no power of two, a
    // tail that is off by a block of such a size does not look like the right one.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    return bytes;
}

// Exactly 524288 bytes are still left alone; one byte more and the log is cut. From 524289 bytes
// the first is dropped and CR LF added, which gives 524290, so a trimmed log is itself two bytes
// above the limit.
TEST_F(LogTest, CompactLogKeepsTheLast512KiBOfALongerLog) {
    constexpr std::size_t Keep = 524288;
    const struct {
        std::size_t size;
        bool trimmed;
    } cases[] = {
        {0, false}, {1000, false}, {Keep, false}, {Keep + 1, true}, {1000003, true},
    };
    log.LogFile(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string before = Pattern(c.size);
        WriteBytes(path, before);
        log.CompactLog();
        const std::string after = ReadBytes(path);
        if (c.trimmed) {
            EXPECT_EQ(after.size(), Keep + 2);
            // Compared inside EXPECT_TRUE, so a mismatch prints the short message instead of two
            // texts of half a megabyte.
            EXPECT_TRUE(after == before.substr(c.size - Keep) + "\r\n")
                << "the kept part is not the tail followed by CR LF";
        } else {
            EXPECT_TRUE(after == before) << "a log of " << c.size << " bytes was changed";
        }
    }
}

// Covers a name without a file and no name at all. Both must pass without an exception, and
// trimming must not create an empty log.
TEST_F(LogTest, CompactLogWithoutALogDoesNothing) {
    log.LogFile(path);
    log.CompactLog();
    RunLog unnamed{[this] { return now; }, std::locale::classic()};
    unnamed.CompactLog();
    EXPECT_TRUE(FolderIsEmpty(dir.Path()));
}

// A missing file is a failure, an empty one is not and gives "". Later the bytes come back
// unchanged, including \xff, which is not valid UTF-8.
TEST_F(LogTest, ReadContentReturnsTheBytesAndPassesFailuresOn) {
    log.LogFile(path);
    EXPECT_EQ(FailureOf([&] { (void)log.ReadContent(); }).Number, errors::FileNotFound);
    WriteBytes(path, "");
    EXPECT_EQ(log.ReadContent(), "");
    log.StartBlock("");
    log.AddError({5, "S", "D"}, "/m/\xff.mp3", "");
    EXPECT_EQ(log.ReadContent(), ReadBytes(path));
    EXPECT_EQ(log.ReadContent(), StartLines(Stamp) + "--> " + Stamp +
                                     " - <<ERROR>> \"/m/\xff.mp3\" -- Source: S (5) D\r\n");
}

}  // namespace
}  // namespace korvalin
