// Runs the real korvalin binary, copied into a temporary folder so that its
// log lies there, on generated trees.
#include "cli/tag_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli/json.h"
#include "python_json.h"
#include "support/file_access_rights.h"
#include "support/links.h"
#include "support/mp3_fixture.h"
#include "support/native_path.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tag_command_fixture.h"

namespace korvalin {
namespace {

using test::ExpectBlock;
using test::FolderName;
using test::FsPath;
using test::Korvalin;
using test::Lines;
using test::NativePath;
using test::PythonParsesJsonLines;
using test::ReadBytes;
using test::Snapshot;
using test::TagValues;
using test::TempDir;

// The expected values come from the path: the file name up to " - " gives the Artist, the rest
// without ".mp3" gives the Song, and the folder that holds the file gives the Album. Both runs
// write to the same log, which is why it is read just once, at the end.
TEST(TagCommand, TagsATreeLogsTheRunAndChangesNothingTheSecondTime) {
    Korvalin korvalin;
    TempDir music;
    test::WriteMp3(music / NativePath("Rock/Nordlys - Harbour.mp3"));
    // The deeper folder decides the Album: "Live", not "Rock". The dot in "Dr." must not be taken
    // for the start of the extension, and the three old values must be replaced.
    test::WriteMp3(music / NativePath("Rock/Live/Dr. Nox - Slow Tide.mp3"),
                   {.Id3v1 = TagValues{"x", "y", "z"}});
    // A name without " - " gives a Song but no Artist. The old Artist "other" is not kept in that
    // case: the tag must read "UNKNOWN" afterwards.
    test::WriteMp3(music / NativePath("Jazz/Best.Of/Harbour.mp3"),
                   {.Id3v1 = TagValues{"other", "Old", "Old"}});
    // A file directly in the start folder takes that folder's own name as its Album, and since it
    // lies in no subfolder it belongs to no playlist.
    test::WriteMp3(music / "Loose - Track.mp3");
    // This file makes the two counts in the summary differ: 6 files are listed, but 5 are taken up
    // as MP3 files.
    test::WriteBytes(music / NativePath("Rock/notes.txt"), "text");
    const std::string readOnly = music / NativePath("Rock/Read - Only.mp3");
    test::WriteMp3(readOnly);
    // The write protection is set after the fixture is written. The run has to lift it to write
    // the tag, and the check of the access rights further down shows that it is not put back.
    test::MakeReadOnly(readOnly);

    const test::ProgramResult first = korvalin.Run({"tag", music.Path()});
    EXPECT_EQ(first.ExitCode, 0) << first.Err;
    EXPECT_NE(first.Out.find(
                  "6 files listed, 5 MP3 files taken up, 5 written, 0 unchanged, 0 error entries"),
              std::string::npos)
        << first.Out;

    const std::pair<std::string, TagValues> expected[] = {
        {"Rock/Nordlys - Harbour.mp3", {"Nordlys", "Harbour", "Rock"}},
        {"Rock/Live/Dr. Nox - Slow Tide.mp3", {"Dr. Nox", "Slow Tide", "Live"}},
        {"Jazz/Best.Of/Harbour.mp3", {"UNKNOWN", "Harbour", "Best.Of"}},
        {"Loose - Track.mp3", {"Loose", "Track", FolderName(music.Path())}},
        {"Rock/Read - Only.mp3", {"Read", "Only", "Rock"}},
    };
    for (const auto& [file, values] : expected) {
        SCOPED_TRACE(file);
        // The tag is read back with TagLib, so that the bytes korvalin wrote are judged by another
        // reader than its own.
        const TagValues tag = test::ReadId3v1WithTagLib(music / NativePath(file));
        EXPECT_EQ(tag.Artist, values.Artist);
        EXPECT_EQ(tag.Song, values.Song);
        EXPECT_EQ(tag.Album, values.Album);
    }
    EXPECT_EQ(test::AccessOf(readOnly), test::NormalAccess)
        << "a read-only MP3 becomes writable by its owner";

    // One playlist per first-level subfolder, with every MP3 file below it in
    // the order taken up: a folder's own files before its subfolders'.
    EXPECT_EQ(ReadBytes(music / NativePath("Jazz/AllJazz.m3u")),
              music / NativePath("Jazz/Best.Of/Harbour.mp3\r\n"));
    // Rock holds two files of its own and one in Live, so the list has three lines. The order of
    // the first two is left open; what counts is that the file from the subfolder comes last, at
    // index 2. The size is asserted first because that index would otherwise reach past the end.
    const std::vector<std::string> rock = Lines(ReadBytes(music / NativePath("Rock/AllRock.m3u")));
    ASSERT_EQ(rock.size(), 3u);
    EXPECT_EQ(rock[2], music / NativePath("Rock/Live/Dr. Nox - Slow Tide.mp3"));
    EXPECT_FALSE(std::filesystem::exists(FsPath(music / "All.m3u")));

    // Taken after the first run, so that the tags and playlists which that run wrote are the state
    // the second run has to leave alone.
    const auto before = Snapshot(music.Path());
    const test::ProgramResult second = korvalin.Run({"tag", music.Path()});
    EXPECT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_NE(second.Out.find("0 written, 5 unchanged"), std::string::npos) << second.Out;
    EXPECT_EQ(Snapshot(music.Path()), before) << "a second run must not rewrite any MP3 file";

    const std::vector<std::string> lines = Lines(ReadBytes(korvalin.log));
    // The second run appends to the log instead of replacing it. A block without error entries
    // takes 5 lines, so the two blocks start at index 0 and 5 and fill 10 lines together.
    ASSERT_EQ(lines.size(), 10u);
    ExpectBlock(lines, 0, 0);
    ExpectBlock(lines, 5, 0);
}

// One file that cannot be tagged is enough for exit status 1, even beside a good one. The failure
// is reported twice, in the log and on stderr, and the two differ in how they write the file's
// name.
TEST(TagCommand, ErrorEntriesNameTheFileAndSetTheExitStatus) {
    Korvalin korvalin;
    TempDir music;
    test::WriteMp3(music / "Good - One.mp3");
#ifdef _WIN32
    // No Windows name holds a control character; one outside ASCII is printed
    // as it is, in UTF-8.
    const std::string name = "T\xC3\xAFny - File.mp3";
    const std::string shown = name;
#else
    // The name would clear the screen if it reached the terminal as it is.
    const std::string name = "Tiny\x1b[2J - File.mp3";
    // In this literal "\\e" is a backslash and the letter e, two printable characters that stand
    // for the one escape byte in the name.
    const std::string shown = "Tiny\\e[2J - File.mp3";
#endif
    const std::string tiny = music / name;
    // These are 19 bytes, while an ID3v1 tag alone takes 128. The same text is compared after the
    // run to show that a refused file gets nothing appended.
    test::WriteBytes(tiny, "too short for a tag");

    const test::ProgramResult result = korvalin.Run({"tag", music.Path()});
    EXPECT_EQ(result.ExitCode, 1);
    const std::vector<std::string> lines = Lines(ReadBytes(korvalin.log));
    ExpectBlock(lines, 0, 1);
    // The log entry is searched for with the name as it is on disk, not with its escaped form:
    // escaping belongs to what is printed on stderr.
    const std::string source = "<<ERROR>> \"" + tiny + "\" -- Source: ";
    ASSERT_NE(lines[2].find(source), std::string::npos) << lines[2];
    EXPECT_EQ(test::ReadBytes(tiny), "too short for a tag");
    // The same entry on stderr, named the way every command names its failures.
    EXPECT_TRUE(result.Err.starts_with("korvalin: " + (music / shown) + ": ") &&
                std::count(result.Err.begin(), result.Err.end(), '\n') == 1)
        << "one line per error entry, its controls escaped: " << testing::PrintToString(result.Err);

    // The file is still too short, so these runs fail like the first. With both streams silent,
    // the exit status is what tells a calling script about the failure, and it must stay 1.
    for (const std::string quiet : {"--quiet", "-q"}) {
        const test::ProgramResult silent = korvalin.Run({"tag", music.Path(), quiet});
        EXPECT_EQ(silent.ExitCode, 1);
        EXPECT_EQ(silent.Out + silent.Err, "") << quiet << " prints no summary and no entry";
    }
}

TEST(TagCommand, SummaryCountsOneInTheSingular) {
    Korvalin korvalin;
    TempDir music;
    test::WriteBytes(music / "Tiny - File.mp3", "too short for a tag");
    const test::ProgramResult result = korvalin.Run({"tag", music.Path()});
    // The whole output is compared, so no further text may slip in. The failed file still counts
    // as listed and taken up, yet as neither written nor unchanged, which leaves both of those at
    // 0.
    EXPECT_EQ(result.Out,
              "1 file listed, 1 MP3 file taken up, 0 written, 0 unchanged, 1 error entry; log: " +
                  korvalin.log + "\n");
}

// A large undo record takes room beside the log: the summary names its size
// once it exceeds 100 MB (decimal), and only then.
TEST(TagCommand, SummaryCountsNoLinkToAFolderAmongTheFilesListed) {
    Korvalin korvalin;
    TempDir music;
    test::WriteMp3(music / "A - B.mp3");
    test::WriteMp3(music / NativePath("Sub/C - D.mp3"));
    // Alias leads to a folder inside the start folder. Counting the link itself would give 3 files
    // listed, and following it would meet "C - D.mp3" a second time; the expected 2 rules out
    // both.
    if (!test::MakeLink(music / "Sub", music / "Alias", true)) {
        GTEST_SKIP() << "no link can be made here";
    }
    // The dry run first: the run writes a playlist into Sub, a file listed
    // by any run after it.
    const test::ProgramResult json = korvalin.Run({"tag", music.Path(), "-n", "--json"});
    EXPECT_EQ(json.ExitCode, 0) << json.Err;
    // The line break at the front of the searched text makes sure that the summary object starts a
    // line of its own, after the objects for the changed fields.
    EXPECT_NE(json.Out.find("\n{\"files_listed\": 2, \"mp3_files\": 2, \"would_change\": 2,"),
              std::string::npos)
        << json.Out;
    const test::ProgramResult text = korvalin.Run({"tag", music.Path()});
    EXPECT_EQ(text.ExitCode, 0) << text.Err;
    EXPECT_TRUE(text.Out.starts_with("2 files listed, 2 MP3 files taken up, 2 written"))
        << text.Out;
}

TEST(TagCommand, SummaryNamesTheSizeOfALargeUndoRecord) {
    // The limit itself gives no notice, one byte more does. Sizes are rounded to the nearest MB:
    // 2'500'600'000 bytes are 2500.6 MB and show as 2501, where cutting off would show 2500.
    // 100'000'001 bytes round to 100 MB although they exceed the limit.
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, ""},
        {100'000'000, ""},
        {100'000'001, "; the undo record takes 100 MB"},
        {123'456'789, "; the undo record takes 123 MB"},
        {2'500'600'000, "; the undo record takes 2501 MB"},
    };
    for (const auto& [bytes, notice] : cases) {
        SCOPED_TRACE(bytes);
        // The summary is filled in by hand and passed straight to the text functions, so no record
        // of such a size has to exist on disk. Counts not named here come out as 0 in the expected
        // text.
        RunSummary summary{.FilesListed = 3, .Mp3Files = 2, .FilesWritten = 2, .LogPath = "/l"};
        summary.UndoRecordBytes = bytes;
        EXPECT_EQ(SummaryText(summary, false),
                  "3 files listed, 2 MP3 files taken up, 2 written, 0 unchanged, 0 error entries" +
                      notice + "; log: /l\n");
        const std::string json = SummaryJson(summary, false);
        const std::string field = ", \"undo_record_bytes\": " + std::to_string(bytes);
        // JSON carries the field exactly in those cases where the text has a notice, but with the
        // exact number of bytes: 123456789, not 123. For the two smaller sizes the field is left
        // out, not written as a small number.
        EXPECT_EQ(json.find(field) != std::string::npos, !notice.empty()) << json;
        EXPECT_TRUE(json.ends_with("}\n")) << json;
    }
}

TEST(TagCommand, LogOptionChoosesTheLog) {
    Korvalin korvalin;
    TempDir music;
    TempDir elsewhere;
    test::WriteMp3(music / "Nordlys - Harbour.mp3");
    const std::string chosen = elsewhere / NativePath("runs/tagging.log");
    // The folder for the log is made beforehand, so that the run has just the file to create and
    // the test depends on nothing but the choice of path.
    std::filesystem::create_directory(FsPath(elsewhere / "runs"));

    const test::ProgramResult result = korvalin.Run({"tag", music.Path(), "--log", chosen});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_TRUE(result.Out.ends_with("; log: " + chosen + "\n")) << result.Out;
    ExpectBlock(Lines(ReadBytes(chosen)), 0, 0);
    EXPECT_FALSE(std::filesystem::exists(FsPath(korvalin.log)))
        << "the default log stays untouched";

    // Asking for help after a run with --log shows that the choice held for that run alone: the
    // default path is still the one named.
    const test::ProgramResult help = korvalin.Run({"tag", "--help"});
    EXPECT_NE(help.Out.find(korvalin.log), std::string::npos)
        << "the help names the default log: " << help.Out;
    EXPECT_NE(help.Out.find(korvalin.home / "korvalin.ini"), std::string::npos) << help.Out;
    // 130 is the status of a run stopped by SIGINT, by the shell's custom of 128 plus the signal
    // number 2.
    EXPECT_NE(help.Out.find("130"), std::string::npos) << "and the exit statuses: " << help.Out;
}

TEST(TagCommand, UnknownOptionsGetTheNearestOneSuggested) {
    Korvalin korvalin;
    TempDir music;
    test::WriteMp3(music / "A - B.mp3");
    // A suggestion needs a name that is near enough: "--no-play" lacks five letters of
    // "--no-playlists" but is its beginning, while "--bogus" and "-x" resemble nothing and get
    // none. In "--jsno=1" the part from "=" on is cut off before the name is compared and printed.
    // An argument without a leading dash is no option at all and gets a message of its own.
    const std::pair<std::string, std::string> cases[] = {
        {"--dryrun", "korvalin: unknown option --dryrun; did you mean --dry-run?"},
        {"--quite", "korvalin: unknown option --quite; did you mean --quiet?"},
        {"--no-play", "korvalin: unknown option --no-play; did you mean --no-playlists?"},
        {"--jsno=1", "korvalin: unknown option --jsno; did you mean --json?"},
        {"--bogus", "korvalin: unknown option --bogus"},
        {"-x", "korvalin: unknown option -x"},
        {"second-folder", "korvalin: unexpected argument second-folder"},
    };
    for (const auto& [argument, message] : cases) {
        const test::ProgramResult result = korvalin.Run({"tag", music.Path(), argument});
        EXPECT_EQ(result.ExitCode, 2) << argument;
        // Just the first line is compared, so more help may follow it. Without a line break find
        // gives npos, and substr then takes the whole text.
        EXPECT_EQ(result.Err.substr(0, result.Err.find('\n')), message);
    }
    EXPECT_FALSE(std::filesystem::exists(FsPath(korvalin.log))) << "a usage error starts no run";
}

TEST(TagCommand, JsonOutputIsOneValidObjectPerLine) {
    Korvalin korvalin;
    TempDir music;
    TempDir capture;
#ifdef _WIN32
    // A Windows name holds none of quote, backslash or control, but the path
    // holds backslashes, and the old Song all three; the new one is outside ASCII.
    const std::string odd = music / "Say Hi - Caf\xC3\xA9.mp3";
    test::WriteMp3(odd, {.Id3v1 = TagValues{"Say Hi", "\"old\" \\ \x1b", "x"}});
    const auto jsonPath = [](std::string path) {
        // Each backslash is doubled as JSON asks. The step of 2 passes over the pair just made: in
        // "C:\a" the backslash is at 2, the insertion makes it "C:\\a", and the search goes on at
        // 4. A step of 1 would find the second half of the pair again and never end.
        for (std::size_t at = 0; (at = path.find('\\', at)) != std::string::npos; at += 2) {
            path.insert(at, 1, '\\');
        }
        return "\"" + path + "\"";
    };
    const std::string name = jsonPath(odd);
    const std::string log = jsonPath(korvalin.log);
    const std::string oldSong = "\"\\\"old\\\" \\\\ \\u001b\"";
    const std::string newSong = "\"Caf\xC3\xA9\"";
#else
    // Quote, backslash, a control and a byte that is no UTF-8, all in one name.
    const std::string odd = music / "Say \"Hi\" \\ \x1b - Caf\xe9.mp3";
    // The old Artist already equals the one from the name, so the dry run has two changes to
    // report, Song and Album, and the Artist must not appear.
    test::WriteMp3(odd, {.Id3v1 = TagValues{"Say \"Hi\" \\ \x1b", "old", "x"}});
    const std::string name = JsonString(odd);
    const std::string log = JsonString(korvalin.log);
    const std::string oldSong = "\"old\"";
    // The byte 0xE9 is no valid UTF-8 by itself. It is written as the lone surrogate U+DCE9, that
    // is 0xDC00 + 0xE9, the form Python uses for such bytes, so the original byte can be recovered
    // from the JSON.
    const std::string newSong = "\"Caf\\udce9\"";
#endif

    // The dry run has to come first: once the real run has written the tag, there would be no
    // change left to print.
    const test::ProgramResult dry = korvalin.Run({"tag", music.Path(), "-n", "--json"});
    EXPECT_EQ(dry.ExitCode, 0) << dry.Err;
    const std::string album = JsonString(FolderName(music.Path()));
    // Two fields change but "would_change" is 1, because it counts files. The summary of a dry run
    // names no log, as none is written.
    EXPECT_EQ(dry.Out, "{\"file\": " + name + ", \"field\": \"Song\", \"old\": " + oldSong +
                           ", \"new\": " + newSong + "}\n" + "{\"file\": " + name +
                           ", \"field\": \"Album\", \"old\": \"x\", \"new\": " + album + "}\n" +
                           "{\"files_listed\": 1, \"mp3_files\": 1, \"would_change\": 1, " +
                           "\"unchanged\": 0, \"error_entries\": 0, \"stopped\": false}\n");
    test::WriteBytes(capture / "dry.json", dry.Out);

    const test::ProgramResult run = korvalin.Run({"tag", music.Path(), "--json"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "{\"files_listed\": 1, \"mp3_files\": 1, \"written\": 1, \"unchanged\": 0, "
              "\"error_entries\": 0, \"stopped\": false, \"log\": " +
                  log + "}\n");
    test::WriteBytes(capture / "run.json", run.Out);

    for (const std::string file : {"dry.json", "run.json"}) {
        // An empty result means that Python could not be asked, which is different from a
        // rejection. The skip ends the test at this point, after the comparisons by text have been
        // made.
        const std::optional<bool> parsed = PythonParsesJsonLines(capture / file);
        if (!parsed) GTEST_SKIP() << "python3 is missing: the JSON was checked by text only";
        EXPECT_TRUE(*parsed) << "python3 rejects the JSON of " << file;
    }
}

TEST(TagCommand, RefusesToStartWithoutTouchingAnything) {
    Korvalin korvalin;
    TempDir music;
    test::WriteMp3(music / "A - B.mp3");
    const std::string original = ReadBytes(music / "A - B.mp3");

    struct Case {
        std::string name;
        std::vector<std::string> arguments;
    };
    // Each of these is refused with status 2 before a log exists, which sets a refused start apart
    // from status 1 for a run that met errors. The last case shows that the bare number of a
    // version is not accepted for its name.
    const Case cases[] = {
        {"no folder", {"tag"}},
        {"empty folder", {"tag", ""}},
        {"missing folder", {"tag", music / "missing"}},
        {"a file, not a folder", {"tag", music / "A - B.mp3"}},
        {"unknown option", {"tag", music.Path(), "--bogus"}},
        {"unknown tag version", {"tag", music.Path(), "--tag", "id3v3"}},
        {"a number is no tag version", {"tag", music.Path(), "--tag", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ProgramResult result = korvalin.Run(c.arguments);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_FALSE(result.Err.empty()) << "the refusal says why";
        EXPECT_FALSE(std::filesystem::exists(FsPath(korvalin.log)));
        EXPECT_EQ(ReadBytes(music / "A - B.mp3"), original);
    }

    // A log that cannot be opened or is no regular file stops the run before
    // any file is touched, and stays what it was.
    // (Windows has no pipes or devices in a folder, and Wine makes no links.)
    const std::filesystem::path log = FsPath(korvalin.log);
    // The makers are stored as functions and called in the loop, because they all use the same
    // path and each needs it cleared first. The pipe also tests that the log is not simply opened:
    // opening a pipe for writing can wait for a reader, and none comes here.
    const std::pair<std::string, std::function<void()>> logs[] = {
        {"a folder", [&] { std::filesystem::create_directory(log); }},
#ifndef _WIN32
        {"a link to /dev/null", [&] { std::filesystem::create_symlink("/dev/null", log); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(korvalin.log.c_str(), 0600), 0); }},
#endif
    };
    for (const auto& [name, make] : logs) {
        SCOPED_TRACE("log is " + name);
        // What the previous case left may be a folder, which remove_all handles too. It deletes a
        // link itself and does not follow it, so /dev/null is not touched.
        std::filesystem::remove_all(log);
        make();
        // symlink_status looks at the link and not at its target. With status, a link replaced by
        // something else of the target's type would go unnoticed in the comparison after the run.
        const auto kind = std::filesystem::symlink_status(log).type();
        const test::ProgramResult result = korvalin.Run({"tag", music.Path()});
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_NE(result.Err.find("korvalin.log"), std::string::npos) << result.Err;
        EXPECT_EQ(ReadBytes(music / "A - B.mp3"), original);
        EXPECT_EQ(std::filesystem::symlink_status(log).type(), kind);
    }
}

TEST(TagCommand, DryRunPrintsWhatWouldChangeAndTouchesNothing) {
    Korvalin korvalin;
    TempDir music;
    // Artist and Album already fit the path, so Song is the one field that differs. The second
    // file fits entirely and must not be mentioned.
    test::WriteMp3(music / NativePath("Pop/Nordlys - Harbour.mp3"),
                   {.Id3v1 = TagValues{"Nordlys", "Old", "Pop"}});
    test::WriteMp3(music / NativePath("Pop/Same - Song.mp3"),
                   {.Id3v1 = TagValues{"Same", "Song", "Pop"}});
    const std::string readOnly = music / NativePath("Pop/Nordlys - Harbour.mp3");
    test::MakeReadOnly(readOnly);
    const auto before = Snapshot(music.Path());

    const test::ProgramResult result = korvalin.Run({"tag", music.Path(), "--dry-run"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // The line break directly after "Harbour" is part of the check: it proves that the line ends
    // there and names no field that stays the same.
    EXPECT_NE(result.Out.find(readOnly + ": Song \"Old\" -> \"Harbour\"\n"), std::string::npos)
        << result.Out;
    EXPECT_EQ(result.Out.find("Same - Song"), std::string::npos)
        << "unchanged files are not listed";
    EXPECT_EQ(Snapshot(music.Path()), before);
    EXPECT_EQ(test::AccessOf(readOnly), test::ReadOnlyAccess) << "a dry run changes no attribute";
    EXPECT_FALSE(std::filesystem::exists(FsPath(korvalin.log)));
    EXPECT_FALSE(std::filesystem::exists(FsPath(music / NativePath("Pop/AllPop.m3u"))));
}

TEST(TagCommand, WritesId3v2TagsWholeAndRewritesNothingOnTheNextRun) {
    Korvalin korvalin;
    TempDir music;
    // The title has 54 characters, and an ID3v1 field holds 30. A shortened value would therefore
    // show in the comparison with the whole title.
    const std::string longName = "Nordlys - A title far longer than the thirty characters of ID3v1";
    test::WriteMp3(music / NativePath("Ambient/" + longName + ".mp3"));
    // This file starts with an ID3v2.4 tag, so the run has to replace old values here, while the
    // file above has no tag yet. The Cyrillic name checks that text outside ASCII comes back
    // unchanged.
    test::WriteMp3(music / NativePath("Ambient/Борис - Песня.mp3"),
                   {.Id3v2 = TagValues{"old", "old", "old"}, .Id3v2Version = 4});

    // The version is given as "ID3v2" here and as "id3v2" in the second run: capitals make no
    // difference.
    const test::ProgramResult first = korvalin.Run({"tag", music.Path(), "--tag", "ID3v2"});
    EXPECT_EQ(first.ExitCode, 0) << first.Err;
    const TagValues whole =
        test::ReadId3v2WithTagLib(music / NativePath("Ambient/" + longName + ".mp3"));
    EXPECT_EQ(whole.Song, "A title far longer than the thirty characters of ID3v1");
    const TagValues cyrillic =
        test::ReadId3v2WithTagLib(music / NativePath("Ambient/Борис - Песня.mp3"));
    EXPECT_EQ(cyrillic.Artist, "Борис");
    EXPECT_EQ(cyrillic.Song, "Песня");
    EXPECT_EQ(cyrillic.Album, "Ambient");
    EXPECT_EQ(test::ReadId3v1WithTagLib(music / NativePath("Ambient/Борис - Песня.mp3")).Artist, "")
        << "ID3v2 runs write no ID3v1 tag";

    const auto before = Snapshot(music.Path());
    const test::ProgramResult second = korvalin.Run({"tag", music.Path(), "--tag", "id3v2"});
    EXPECT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_EQ(Snapshot(music.Path()), before)
        << "values longer than 30 characters are saved again, but must not rewrite the file";
}

void CloseDescriptor(int descriptor) {
#ifdef _WIN32
    ::_close(descriptor);
#else
    ::close(descriptor);
#endif
}

// The writing end of a pipe whose reader is gone.
int PipeWithoutReader() {
    int ends[2];
#ifdef _WIN32
    if (::_pipe(ends, 4096, _O_BINARY | _O_NOINHERIT) != 0) return -1;
#else
    // The descriptors must not pass to a started program by themselves. A copy of the reading end
    // held there would keep the pipe alive, and writes would succeed.
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
#endif
    // With the last reader closed, a write fails with EPIPE. On POSIX it also raises SIGPIPE,
    // which ends a program that has not arranged otherwise.
    CloseDescriptor(ends[0]);
    return ends[1];
}

// Output that is lost must not pass for a clean run; a closed pipe must not
// kill the program before it can say so.
TEST(TagCommand, OutputThatCannotBeWrittenIsAnError) {
    Korvalin korvalin;
    TempDir music;
    // Dry runs find a change to report; real runs find none, so that every
    // case meets the same tree.
    const std::string pending = music / "Pending";
    // The tag in this folder matches its path in all three fields, so a real run has nothing to
    // write and its output is the summary alone.
    const std::string done = music / "Done";
    test::WriteMp3(pending + NativePath("/Nordlys - Harbour.mp3"));
    test::WriteMp3(done + NativePath("/Nordlys - Harbour.mp3"),
                   {.Id3v1 = TagValues{"Nordlys", "Harbour", "Done"}});

    // What an output target does to every write, and the reason it gives.
    struct Target {
        std::string name;
        // Opening is a function because every case gets a descriptor of its own, which the loop
        // closes again after the run.
        std::function<int()> open;
        std::string reason;
    };
    const Target targets[] = {
        {"a pipe whose reader is gone", PipeWithoutReader, "Broken pipe"},
#ifndef _WIN32
        {"a full disk", [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); },
         "No space left on device"},
#endif
    };
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        int status;  // 1: the output is lost and says so
    };
    // The cases show what --quiet covers: a dry run still prints its report and so fails, while a
    // real run prints nothing and ends with 0. The missing folder writes to stderr alone, so its
    // status 2 is not replaced by the output error.
    const Case cases[] = {
        {"the dry run's report and summary", {"tag", pending, "--dry-run"}, 1},
        {"the dry run's report alone", {"tag", pending, "--dry-run", "--quiet"}, 1},
        {"the summary", {"tag", done}, 1},
        {"the help", {"--help"}, 1},
        {"nothing, being quiet", {"tag", done, "--quiet"}, 0},
        {"nothing, having started nothing", {"tag", music / "missing"}, 2},
    };
    for (const Target& target : targets) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " to " + target.name);
            const int out = target.open();
            ASSERT_GE(out, 0) << std::strerror(errno);
            const test::ProgramResult result = korvalin.RunWithOutput(c.arguments, out);
            CloseDescriptor(out);
            EXPECT_EQ(result.ExitCode, c.status) << "(-1 is death by a signal) " << result.Err;
            if (c.status == 1) {
                // Compared as a whole, so the loss is reported once, however many writes failed,
                // and nothing else stands on stderr.
                EXPECT_EQ(result.Err, "korvalin: cannot write the output: " + target.reason + "\n");
            } else {
                // Other messages are allowed here, since the missing folder has to be reported;
                // just the complaint about the output must be absent.
                EXPECT_EQ(result.Err.find("cannot write"), std::string::npos) << result.Err;
            }
        }
    }
}

}  // namespace
}  // namespace korvalin
