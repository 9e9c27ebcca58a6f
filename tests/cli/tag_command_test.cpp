// Runs the real korvalin binary, copied into a temporary folder so that its
// log lies there, on generated trees.
#include "cli/tag_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include "cli/json.h"
#include "korvalin_binary.h"
#include "python_json.h"
#include "support/mp3_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::PythonParsesJsonLines;
using test::ReadBytes;
using test::TagValues;
using test::TempDir;

using Korvalin = test::KorvalinBinary;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

// The lines of one run's block: rule, start, the entries, close, rule, blank.
void ExpectBlock(const std::vector<std::string>& lines, std::size_t first, std::size_t entries) {
    ASSERT_GE(lines.size(), first + 5 + entries);
    const std::string rule(40, '-');
    EXPECT_EQ(lines[first], rule);
    EXPECT_TRUE(lines[first + 1].starts_with("Log started at ")) << lines[first + 1];
    for (std::size_t i = 0; i < entries; ++i) {
        EXPECT_TRUE(lines[first + 2 + i].starts_with("--> ")) << lines[first + 2 + i];
    }
    EXPECT_TRUE(lines[first + 2 + entries].starts_with("Log closed at "))
        << lines[first + 2 + entries];
    EXPECT_EQ(lines[first + 3 + entries], rule);
    EXPECT_EQ(lines[first + 4 + entries], "");
}

std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> Snapshot(
    const std::string& folder) {
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".mp3") {
            files[entry.path().string()] = {ReadBytes(entry.path().string()),
                                            entry.last_write_time()};
        }
    }
    return files;
}

TEST(TagCommand, TagsATreeLogsTheRunAndChangesNothingTheSecondTime) {
    Korvalin korvalin;
    TempDir music;
    test::WriteMp3(music / "Rock/Nordlys - Harbour.mp3");
    test::WriteMp3(music / "Rock/Live/Dr. Nox - Slow Tide.mp3",
                   {.Id3v1 = TagValues{"x", "y", "z"}});
    test::WriteMp3(music / "Jazz/Best.Of/Harbour.mp3", {.Id3v1 = TagValues{"other", "Old", "Old"}});
    test::WriteMp3(music / "Loose - Track.mp3");
    test::WriteBytes(music / "Rock/notes.txt", "text");
    const std::string readOnly = music / "Rock/Read - Only.mp3";
    test::WriteMp3(readOnly);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);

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
        {"Loose - Track.mp3",
         {"Loose", "Track", std::filesystem::path(music.Path()).filename().string()}},
        {"Rock/Read - Only.mp3", {"Read", "Only", "Rock"}},
    };
    for (const auto& [file, values] : expected) {
        SCOPED_TRACE(file);
        const TagValues tag = test::ReadId3v1WithTagLib(music / file);
        EXPECT_EQ(tag.Artist, values.Artist);
        EXPECT_EQ(tag.Song, values.Song);
        EXPECT_EQ(tag.Album, values.Album);
    }
    struct stat status {};
    ASSERT_EQ(::stat(readOnly.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u) << "a read-only MP3 becomes writable by its owner";

    // One playlist per first-level subfolder, with every MP3 file below it in
    // the order taken up: a folder's own files before its subfolders'.
    EXPECT_EQ(ReadBytes(music / "Jazz/AllJazz.m3u"), music / "Jazz/Best.Of/Harbour.mp3\r\n");
    const std::vector<std::string> rock = Lines(ReadBytes(music / "Rock/AllRock.m3u"));
    ASSERT_EQ(rock.size(), 3u);
    EXPECT_EQ(rock[2], music / "Rock/Live/Dr. Nox - Slow Tide.mp3");
    EXPECT_FALSE(std::filesystem::exists(music / "All.m3u"));

    const auto before = Snapshot(music.Path());
    const test::ProgramResult second = korvalin.Run({"tag", music.Path()});
    EXPECT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_NE(second.Out.find("0 written, 5 unchanged"), std::string::npos) << second.Out;
    EXPECT_EQ(Snapshot(music.Path()), before) << "a second run must not rewrite any MP3 file";

    const std::vector<std::string> lines = Lines(ReadBytes(korvalin.log));
    ASSERT_EQ(lines.size(), 10u);
    ExpectBlock(lines, 0, 0);
    ExpectBlock(lines, 5, 0);
}

TEST(TagCommand, ErrorEntriesNameTheFileAndSetTheExitStatus) {
    Korvalin korvalin;
    TempDir music;
    test::WriteMp3(music / "Good - One.mp3");
    // The name would clear the screen if it reached the terminal as it is.
    const std::string tiny = music / "Tiny\x1b[2J - File.mp3";
    test::WriteBytes(tiny, "too short for a tag");

    const test::ProgramResult result = korvalin.Run({"tag", music.Path()});
    EXPECT_EQ(result.ExitCode, 1);
    const std::vector<std::string> lines = Lines(ReadBytes(korvalin.log));
    ExpectBlock(lines, 0, 1);
    const std::string source = "<<ERROR>> \"" + tiny + "\" -- Source: ";
    ASSERT_NE(lines[2].find(source), std::string::npos) << lines[2];
    EXPECT_EQ(test::ReadBytes(tiny), "too short for a tag");
    // The same entry on stderr, named the way every command names its failures.
    EXPECT_TRUE(result.Err.starts_with("korvalin: " + music.Path() + "/Tiny\\e[2J - File.mp3: ") &&
                std::count(result.Err.begin(), result.Err.end(), '\n') == 1)
        << "one line per error entry, its controls escaped: " << testing::PrintToString(result.Err);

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
    EXPECT_EQ(result.Out,
              "1 file listed, 1 MP3 file taken up, 0 written, 0 unchanged, 1 error entry; log: " +
                  korvalin.log + "\n");
}

// A large undo record takes room beside the log: the summary names its size
// once it exceeds 100 MB (decimal), and only then.
TEST(TagCommand, SummaryNamesTheSizeOfALargeUndoRecord) {
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, ""},
        {100'000'000, ""},
        {100'000'001, "; the undo record takes 100 MB"},
        {123'456'789, "; the undo record takes 123 MB"},
        {2'500'600'000, "; the undo record takes 2501 MB"},
    };
    for (const auto& [bytes, notice] : cases) {
        SCOPED_TRACE(bytes);
        RunSummary summary{.FilesListed = 3, .Mp3Files = 2, .FilesWritten = 2, .LogPath = "/l"};
        summary.UndoRecordBytes = bytes;
        EXPECT_EQ(SummaryText(summary, false),
                  "3 files listed, 2 MP3 files taken up, 2 written, 0 unchanged, 0 error entries" +
                      notice + "; log: /l\n");
        const std::string json = SummaryJson(summary, false);
        const std::string field = ", \"undo_record_bytes\": " + std::to_string(bytes);
        EXPECT_EQ(json.find(field) != std::string::npos, !notice.empty()) << json;
        EXPECT_TRUE(json.ends_with("}\n")) << json;
    }
}

TEST(TagCommand, LogOptionChoosesTheLog) {
    Korvalin korvalin;
    TempDir music;
    TempDir elsewhere;
    test::WriteMp3(music / "Nordlys - Harbour.mp3");
    const std::string chosen = elsewhere / "runs/tagging.log";
    std::filesystem::create_directory(elsewhere / "runs");

    const test::ProgramResult result = korvalin.Run({"tag", music.Path(), "--log", chosen});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_TRUE(result.Out.ends_with("; log: " + chosen + "\n")) << result.Out;
    ExpectBlock(Lines(ReadBytes(chosen)), 0, 0);
    EXPECT_FALSE(std::filesystem::exists(korvalin.log)) << "the default log stays untouched";

    const test::ProgramResult help = korvalin.Run({"tag", "--help"});
    EXPECT_NE(help.Out.find(korvalin.log), std::string::npos)
        << "the help names the default log: " << help.Out;
    EXPECT_NE(help.Out.find(korvalin.home / "korvalin.ini"), std::string::npos) << help.Out;
    EXPECT_NE(help.Out.find("130"), std::string::npos) << "and the exit statuses: " << help.Out;
}

TEST(TagCommand, UnknownOptionsGetTheNearestOneSuggested) {
    Korvalin korvalin;
    TempDir music;
    test::WriteMp3(music / "A - B.mp3");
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
        EXPECT_EQ(result.Err.substr(0, result.Err.find('\n')), message);
    }
    EXPECT_FALSE(std::filesystem::exists(korvalin.log)) << "a usage error starts no run";
}

TEST(TagCommand, JsonOutputIsOneValidObjectPerLine) {
    Korvalin korvalin;
    TempDir music;
    TempDir capture;
    // Quote, backslash, a control and a byte that is no UTF-8, all in one name.
    const std::string odd = music / "Say \"Hi\" \\ \x1b - Caf\xe9.mp3";
    test::WriteMp3(odd, {.Id3v1 = TagValues{"Say \"Hi\" \\ \x1b", "old", "x"}});

    const test::ProgramResult dry = korvalin.Run({"tag", music.Path(), "-n", "--json"});
    EXPECT_EQ(dry.ExitCode, 0) << dry.Err;
    const std::string name = JsonString(odd);
    const std::string album = JsonString(std::filesystem::path(music.Path()).filename().string());
    EXPECT_EQ(
        dry.Out,
        "{\"file\": " + name +
            ", \"field\": \"Song\", \"old\": \"old\", \"new\": \"Caf\\udce9\"}\n" + "{\"file\": " +
            name + ", \"field\": \"Album\", \"old\": \"x\", \"new\": " + album + "}\n" +
            "{\"files_listed\": 1, \"mp3_files\": 1, \"would_change\": 1, \"unchanged\": 0, " +
            "\"error_entries\": 0, \"stopped\": false}\n");
    test::WriteBytes(capture / "dry.json", dry.Out);

    const test::ProgramResult run = korvalin.Run({"tag", music.Path(), "--json"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "{\"files_listed\": 1, \"mp3_files\": 1, \"written\": 1, \"unchanged\": 0, "
              "\"error_entries\": 0, \"stopped\": false, \"log\": " +
                  JsonString(korvalin.log) + "}\n");
    test::WriteBytes(capture / "run.json", run.Out);

    for (const std::string file : {"dry.json", "run.json"}) {
        const std::optional<bool> parsed = PythonParsesJsonLines(capture / file);
        if (!parsed) GTEST_SKIP() << "python3 is missing: the JSON was checked by text only";
        EXPECT_TRUE(*parsed) << "python3 rejects the JSON of " << file;
    }
}

// A run stopped by a signal, seen from outside.
struct StoppedRun {
    int status = 0;  // as waitpid gives it
    std::string out;
    bool stoppedInTime = false;  // the signal came while the run was at work
};

// Runs korvalin on `music` and sends `signals` a moment after its log block was
// opened, while it is tagging. The run is held (SIGSTOP) whenever its log is
// read, so that what the log shows is where the run stands; the signal waits
// for it to go on (SIGCONT), and two different ones are both delivered then.
StoppedRun RunAndSignal(const Korvalin& korvalin, const std::string& music,
                        const std::vector<int>& signals) {
    TempDir capture;
    const pid_t child =
        test::SpawnProgram({korvalin.binary, "tag", music}, capture / "out", capture / "err");
    StoppedRun run;
    int status = 0;
    // Pauses to grant once the block is open, so that some files get tagged.
    int pausesAfterStart = 5;
    for (;;) {
        ::kill(child, SIGSTOP);
        while (::waitpid(child, &status, WUNTRACED) < 0) {
        }
        if (!WIFSTOPPED(status)) break;  // it finished first
        const std::string log = ReadBytes(korvalin.log);
        if (log.find("Log started at") != std::string::npos && pausesAfterStart-- == 0) {
            run.stoppedInTime = log.find("Log closed at") == std::string::npos;
            for (const int signal : signals) ::kill(child, signal);
            ::kill(child, SIGCONT);
            while (::waitpid(child, &status, 0) < 0) {
            }
            break;
        }
        ::kill(child, SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.status = status;
    run.out = ReadBytes(capture / "out");
    return run;
}

// Tiny files go fast: a run that ended before the signals reached it is tried
// again on a larger collection. `files` tells how many the collection holds.
StoppedRun SignalARunAtWork(const Korvalin& korvalin, const TempDir& music,
                            const std::vector<int>& signals, int& files) {
    StoppedRun run;
    files = 0;
    for (int size : {3000, 12000, 48000}) {
        for (; files < size; ++files) {
            test::WriteBytes(music / ("A - Song " + std::to_string(files) + ".mp3"),
                             std::string(200, '\0'));
        }
        std::filesystem::remove(korvalin.log);
        run = RunAndSignal(korvalin, music.Path(), signals);
        if (run.stoppedInTime) break;
    }
    return run;
}

TEST(TagCommand, SignalsStopTheRunBeforeTheNextFile) {
    const std::pair<int, int> signals[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& [signal, exitStatus] : signals) {
        SCOPED_TRACE(strsignal(signal));
        Korvalin korvalin;
        TempDir music;
        int files = 0;
        const StoppedRun run = SignalARunAtWork(korvalin, music, {signal}, files);
        if (!run.stoppedInTime) GTEST_SKIP() << "every run ended before the signal reached it";

        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == exitStatus)
            << "expected exit " << exitStatus << ", got wait status " << run.status;
        const std::vector<std::string> lines = Lines(ReadBytes(korvalin.log));
        ASSERT_GE(lines.size(), 5u);
        const std::string& stopEntry = lines[lines.size() - 4];
        EXPECT_TRUE(stopEntry.starts_with("--> ") && stopEntry.find("stopped") != std::string::npos)
            << "the block ends with the stop entry: " << stopEntry;
        EXPECT_TRUE(lines[lines.size() - 3].starts_with("Log closed at "))
            << lines[lines.size() - 3];
        EXPECT_NE(run.out.find("stopped before the end"), std::string::npos) << run.out;

        // Every file is either as it was or fully tagged, never half.
        int tagged = 0;
        for (const auto& entry : std::filesystem::directory_iterator(music.Path())) {
            const std::string bytes = ReadBytes(entry.path().string());
            if (bytes == std::string(200, '\0')) continue;
            const bool full = bytes.size() == 328 && bytes.substr(200, 3) == "TAG" &&
                              bytes.substr(203, 2) == "So" &&
                              bytes.substr(233, 2) == std::string("A\0", 2);
            ASSERT_TRUE(full) << entry.path() << " is half written: "
                              << testing::PrintToString(
                                     bytes.substr(std::min<std::size_t>(bytes.size(), 190)));
            ++tagged;
        }
        EXPECT_LT(tagged, files) << "the run stopped before the end";
        EXPECT_NE(run.out.find(", " + std::to_string(tagged) + " written, "), std::string::npos)
            << "the summary counts the " << tagged << " tagged files: " << run.out;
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
        EXPECT_FALSE(std::filesystem::exists(korvalin.log));
        EXPECT_EQ(ReadBytes(music / "A - B.mp3"), original);
    }

    // A log that cannot be opened or is no regular file stops the run before
    // any file is touched, and stays what it was.
    const std::pair<std::string, std::function<void()>> logs[] = {
        {"a folder", [&] { std::filesystem::create_directory(korvalin.log); }},
        {"a link to /dev/null",
         [&] { std::filesystem::create_symlink("/dev/null", korvalin.log); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(korvalin.log.c_str(), 0600), 0); }},
    };
    for (const auto& [name, make] : logs) {
        SCOPED_TRACE("log is " + name);
        std::filesystem::remove_all(korvalin.log);
        make();
        const auto kind = std::filesystem::symlink_status(korvalin.log).type();
        const test::ProgramResult result = korvalin.Run({"tag", music.Path()});
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_NE(result.Err.find("korvalin.log"), std::string::npos) << result.Err;
        EXPECT_EQ(ReadBytes(music / "A - B.mp3"), original);
        EXPECT_EQ(std::filesystem::symlink_status(korvalin.log).type(), kind);
    }
}

TEST(TagCommand, DryRunPrintsWhatWouldChangeAndTouchesNothing) {
    Korvalin korvalin;
    TempDir music;
    test::WriteMp3(music / "Pop/Nordlys - Harbour.mp3",
                   {.Id3v1 = TagValues{"Nordlys", "Old", "Pop"}});
    test::WriteMp3(music / "Pop/Same - Song.mp3", {.Id3v1 = TagValues{"Same", "Song", "Pop"}});
    const std::string readOnly = music / "Pop/Nordlys - Harbour.mp3";
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const auto before = Snapshot(music.Path());

    const test::ProgramResult result = korvalin.Run({"tag", music.Path(), "--dry-run"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_NE(result.Out.find(readOnly + ": Song \"Old\" -> \"Harbour\"\n"), std::string::npos)
        << result.Out;
    EXPECT_EQ(result.Out.find("Same - Song"), std::string::npos)
        << "unchanged files are not listed";
    EXPECT_EQ(Snapshot(music.Path()), before);
    struct stat status {};
    ASSERT_EQ(::stat(readOnly.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u) << "a dry run changes no attribute";
    EXPECT_FALSE(std::filesystem::exists(korvalin.log));
    EXPECT_FALSE(std::filesystem::exists(music / "Pop/AllPop.m3u"));
}

// The first byte that a terminal would take as a control (C0 other than the
// line ends, DEL, or a C1 control in UTF-8), as its offset; npos when none.
std::size_t RawControl(const std::string& printed) {
    for (std::size_t i = 0; i < printed.size(); ++i) {
        const auto byte = static_cast<unsigned char>(printed[i]);
        const bool c1 = byte == 0xC2 && i + 1 < printed.size() &&
                        static_cast<unsigned char>(printed[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(printed[i + 1]) <= 0x9F;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) return i;
    }
    return std::string::npos;
}

TEST(TagCommand, DryRunPrintsNoControlCharacterFromNamesOrTags) {
    Korvalin korvalin;
    TempDir music;
    const std::string album = std::filesystem::path(music.Path()).filename().string();
    // The name sets a colour and splits the line; the old Album holds a C1 CSI
    // (byte 0x9B in the ID3v1 tag) that clears the screen on some terminals.
    const std::string evil = music / "Evil\x1b[31m - Line\nBreak.mp3";
    test::WriteMp3(evil, {.Id3v1 = TagValues{"x", "y", "\u009b2J"}});
    // A link that leads outside the start folder is refused: the failure goes
    // to stderr with the link's name, which would set the terminal's title.
    TempDir elsewhere;
    test::WriteMp3(elsewhere / "Other - Song.mp3");
    std::filesystem::create_symlink(elsewhere / "Other - Song.mp3",
                                    music / "Link\x1b]0;owned\a - Out.mp3");

    const test::ProgramResult result = korvalin.Run({"tag", music.Path(), "--dry-run"});
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    for (const auto& [name, printed] : {std::pair{"stdout", result.Out}, {"stderr", result.Err}}) {
        const std::size_t at = RawControl(printed);
        EXPECT_EQ(at, std::string::npos) << name << " holds a raw control byte at " << at << ": "
                                         << testing::PrintToString(printed);
    }
    const std::string report = music.Path() + "/Evil\\e[31m - Line\\nBreak.mp3: Song \"y\" -> " +
                               "\"Line\\nBreak\"; Artist \"x\" -> \"Evil\\e[31m\"; Album " +
                               "\"\\xc2\\x9b2J\" -> \"" + album + "\"\n";
    EXPECT_TRUE(result.Out.starts_with(report)) << "the report is one line with its escapes:\n"
                                                << result.Out;
    EXPECT_NE(result.Err.find(music.Path() + "/Link\\e]0;owned\\x07 - Out.mp3: "),
              std::string::npos)
        << result.Err;
    EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 1)
        << "one line for the one failure: " << result.Err;
}

// Output that is lost must not pass for a clean run; a closed pipe must not
// kill the program before it can say so.
TEST(TagCommand, OutputThatCannotBeWrittenIsAnError) {
    Korvalin korvalin;
    TempDir music;
    // Dry runs find a change to report; real runs find none, so that every
    // case meets the same tree.
    const std::string pending = music / "Pending";
    const std::string done = music / "Done";
    test::WriteMp3(pending + "/Nordlys - Harbour.mp3");
    test::WriteMp3(done + "/Nordlys - Harbour.mp3",
                   {.Id3v1 = TagValues{"Nordlys", "Harbour", "Done"}});

    // What an output target does to every write, and the reason it gives.
    struct Target {
        std::string name;
        std::function<int()> open;
        std::string reason;
    };
    const Target targets[] = {
        {"a pipe whose reader is gone",
         [] {
             int ends[2];
             if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
             ::close(ends[0]);
             return ends[1];
         },
         "Broken pipe"},
        {"a full disk", [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); },
         "No space left on device"},
    };
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        int status;  // 1: the output is lost and says so
    };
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
            ::close(out);
            EXPECT_EQ(result.ExitCode, c.status) << "(-1 is death by a signal) " << result.Err;
            if (c.status == 1) {
                EXPECT_EQ(result.Err, "korvalin: cannot write the output: " + target.reason + "\n");
            } else {
                EXPECT_EQ(result.Err.find("cannot write"), std::string::npos) << result.Err;
            }
        }
    }
}

TEST(TagCommand, WritesId3v2TagsWholeAndRewritesNothingOnTheNextRun) {
    Korvalin korvalin;
    TempDir music;
    const std::string longName = "Nordlys - A title far longer than the thirty characters of ID3v1";
    test::WriteMp3(music / ("Ambient/" + longName + ".mp3"));
    test::WriteMp3(music / "Ambient/Борис - Песня.mp3",
                   {.Id3v2 = TagValues{"old", "old", "old"}, .Id3v2Version = 4});

    const test::ProgramResult first = korvalin.Run({"tag", music.Path(), "--tag", "ID3v2"});
    EXPECT_EQ(first.ExitCode, 0) << first.Err;
    const TagValues whole = test::ReadId3v2WithTagLib(music / ("Ambient/" + longName + ".mp3"));
    EXPECT_EQ(whole.Song, "A title far longer than the thirty characters of ID3v1");
    const TagValues cyrillic = test::ReadId3v2WithTagLib(music / "Ambient/Борис - Песня.mp3");
    EXPECT_EQ(cyrillic.Artist, "Борис");
    EXPECT_EQ(cyrillic.Song, "Песня");
    EXPECT_EQ(cyrillic.Album, "Ambient");
    EXPECT_EQ(test::ReadId3v1WithTagLib(music / "Ambient/Борис - Песня.mp3").Artist, "")
        << "ID3v2 runs write no ID3v1 tag";

    const auto before = Snapshot(music.Path());
    const test::ProgramResult second = korvalin.Run({"tag", music.Path(), "--tag", "id3v2"});
    EXPECT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_EQ(Snapshot(music.Path()), before)
        << "values longer than 30 characters are saved again, but must not rewrite the file";
}

// Asked twice, the program goes at once, by the signal, leaving its log block open.
TEST(TagCommand, SecondSignalEndsTheProgramAtOnce) {
    Korvalin korvalin;
    TempDir music;
    int files = 0;
    const StoppedRun run = SignalARunAtWork(korvalin, music, {SIGINT, SIGTERM}, files);
    if (!run.stoppedInTime) GTEST_SKIP() << "every run ended before the signals reached it";
    EXPECT_TRUE(WIFSIGNALED(run.status)) << "wait status " << run.status;
    EXPECT_EQ(ReadBytes(korvalin.log).find("Log closed at"), std::string::npos);
    EXPECT_EQ(run.out, "") << "no summary";
}

}  // namespace
}  // namespace korvalin
