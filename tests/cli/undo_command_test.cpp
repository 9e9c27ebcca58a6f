// Runs `korvalin undo` through the real binary, copied into a temporary
// folder so that its log and the undo records beside it lie there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/json.h"
#include "korvalin_binary.h"
#include "python_json.h"
#include "support/mp3_fixture.h"
#include "support/native_path.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::NativePath;
using test::ProgramResult;
using test::ReadBytes;
using test::TagValues;
using test::TempDir;
using Korvalin = test::KorvalinBinary;

// Text without a newline comes back whole: find then gives npos, and substr takes that as "to the
// end".
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The texts are sought as plain substrings, so one that spans a line break, such as
// "changed\nsince", also fixes where the help wraps. Changing the wording or the wrapping of the
// help means changing this list. The paths of the log and of the undo records come from the copied
// binary's own folder, which shows that the help names the places really in use and not a fixed
// example.
TEST(UndoCommand, HelpSaysWhatIsPutBackWhatIsLeftAloneAndHowToRedo) {
    Korvalin korvalin;
    const ProgramResult help = korvalin.Run({"undo", "--help"});
    EXPECT_EQ(help.ExitCode, 0) << help.Err;
    for (const std::string& words : {
             std::string("tags, the modes"),
             std::string("playlists that the last run on FOLDER changed"),
             std::string("changed\nsince by something else is left alone and reported"),
             std::string("recorded beside its log, one record per start folder"),
             std::string("korvalin tag on FOLDER again redoes"),
             std::string("-n,--dry-run"),
             std::string("--json"),
             korvalin.log,
             korvalin.home / "korvalin.undo",
             std::string("130"),
         }) {
        EXPECT_NE(help.Out.find(words), std::string::npos) << "missing \"" << words << "\" in\n"
                                                           << help.Out;
    }
    // The program's help leads to it, and the tag command's names the records.
    const ProgramResult programHelp = korvalin.Run({"--help"});
    EXPECT_NE(programHelp.Out.find("korvalin undo --help"), std::string::npos) << programHelp.Out;
    const ProgramResult tagHelp = korvalin.Run({"tag", "--help"});
    EXPECT_NE(tagHelp.Out.find(korvalin.home / "korvalin.undo"), std::string::npos) << tagHelp.Out;
}

// A refusal must come before any work: exit code 2, a reason on stderr, nothing on stdout, no log
// file and the music file byte for byte as it was. All cases share one program folder and one
// music folder, so a log or a change left by one case would also fail the cases after it.
TEST(UndoCommand, RefusesToStartWithoutTouchingAnything) {
    Korvalin korvalin;
    TempDir music;
    test::WriteMp3(music / "A - B.mp3", {.Id3v1 = TagValues{"x", "y", "z"}});
    const std::string original = ReadBytes(music / "A - B.mp3");

    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::string message;  // the first line on stderr, or its start
    };
    // Where the expected message is just "korvalin: ", the rest of the wording is left open, and
    // the size check in the loop makes sure that some reason follows the prefix.
    const Case cases[] = {
        {"no folder", {"undo"}, "korvalin: FOLDER is required"},
        {"empty folder", {"undo", ""}, "korvalin: "},
        {"missing folder", {"undo", music / "missing"}, "korvalin: "},
        {"empty log name",
         {"undo", music.Path(), "--log", ""},
         "korvalin: --log needs a file name"},
        {"misspelt option",
         {"undo", music.Path(), "--dryrun"},
         "korvalin: unknown option --dryrun; did you mean --dry-run?"},
        {"an option of tag alone",
         {"undo", music.Path(), "--no-album"},
         "korvalin: unknown option --no-album"},
        {"second folder", {"undo", music.Path(), "other"}, "korvalin: unexpected argument other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = korvalin.Run(c.arguments);
        EXPECT_EQ(result.ExitCode, 2) << result.Err;
        // The expected text is compared as a prefix of the first line, so further words and
        // further lines on stderr are allowed.
        EXPECT_TRUE(FirstLine(result.Err).starts_with(c.message)) << result.Err;
        EXPECT_GT(FirstLine(result.Err).size(), std::string("korvalin: ").size())
            << "the refusal says why";
        EXPECT_EQ(result.Out, "") << "no summary for what did not start";
        EXPECT_FALSE(fs::exists(test::FsPath(korvalin.log)));
        EXPECT_EQ(ReadBytes(music / "A - B.mp3"), original);
    }
}

// No run ever worked on the folder: each form of the command says so, exits
// with 0 and changes nothing.
TEST(UndoCommand, AFolderNoRunWorkedOnHasNothingToUndo) {
    Korvalin korvalin;
    TempDir music;
    test::WriteMp3(music / NativePath("Rock/A - B.mp3"), {.Id3v1 = TagValues{"x", "y", "z"}});
    const std::string original = ReadBytes(music / NativePath("Rock/A - B.mp3"));
    // The summary is compared up to the colon; the explanation after it is checked word for word
    // in the summary's own test.
    const std::string nothing = "Nothing to undo on " + music.Path() + ": ";

    struct Case {
        std::vector<std::string> options;
        std::string out;  // the start of what goes to stdout
    };
    const Case cases[] = {
        {{}, nothing},
        {{"--dry-run"}, nothing},
        {{"--json"}, "{\"folder\": " + JsonString(music.Path()) + ", \"record_found\": false, "},
        {{"--quiet"}, ""},
    };
    // The cases run one after another on the same folder, so this also shows that an undo which
    // finds nothing leaves no record behind that a later one would find.
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"undo", music.Path()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ProgramResult result = korvalin.Run(arguments);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Err, "");
        EXPECT_TRUE(result.Out.starts_with(c.out)) << result.Out;
        // Any text starts with the empty string, so for --quiet the prefix check proves nothing
        // and this count of 0 newlines carries the case. The other forms must print exactly one
        // line.
        EXPECT_EQ(std::count(result.Out.begin(), result.Out.end(), '\n'), c.out.empty() ? 0 : 1)
            << "one summary line: " << result.Out;
        EXPECT_EQ(ReadBytes(music / NativePath("Rock/A - B.mp3")), original);
        // The bytes alone would not show a playlist or a leftover copy beside the file; the list
        // of names does.
        EXPECT_EQ(test::NamesIn(music / "Rock"), std::vector<std::string>{"A - B.mp3"});
    }
}

// Each regular file under `folder` with its bytes and mode.
std::map<std::string, std::pair<std::string, fs::perms>> Files(const std::string& folder) {
    // The map is keyed by the full path, so comparing two snapshots with == finds added, missing
    // and renamed files as well as changed bytes and modes.
    std::map<std::string, std::pair<std::string, fs::perms>> files;
    for (const auto& entry : fs::recursive_directory_iterator(test::FsPath(folder))) {
        // Folders are passed over: a folder added or removed without files in it makes no
        // difference between two snapshots.
        if (entry.is_regular_file()) {
            const std::string path = test::PathText(entry.path());
            files[path] = {ReadBytes(path), entry.status().permissions()};
        }
    }
    return files;
}

// Tags a small tree, changes one file behind the run's back, and undoes the
// run: the dry run lists what it would put back and touches nothing; the undo
// puts back every file and playlist but the changed file, which it reports.
TEST(UndoCommand, PutsBackWhatTheRunChangedAndLeavesAloneWhatChangedSince) {
    Korvalin korvalin;
    TempDir music;
    TempDir capture;
    const std::string changed = music / NativePath("Jazz/Changed - Later.mp3");
    const std::string readOnly = music / NativePath("Rock/Read - Only.mp3");
    // The old tag differs from the names in the path, so the run has something to change here, and
    // the redo at the end can tell the new artist from the old one.
    test::WriteMp3(music / NativePath("Rock/Nordlys - Harbour.mp3"),
                   {.Id3v1 = TagValues{"old", "old", "x"}});
    test::WriteMp3(music / NativePath("Rock/Live/Dr. Nox - Slow Tide.mp3"));
    test::WriteMp3(readOnly);
    test::WriteMp3(changed);
    // This replaces the whole mode, so the owner may not write the file either. Both the run and
    // the undo have to get past that and still leave this mode behind.
    fs::permissions(test::FsPath(readOnly), fs::perms::owner_read | fs::perms::group_read);
    // Taken after the mode was narrowed, so that the comparison at the end asks for the narrow
    // mode and not for the one the file was created with.
    const auto before = Files(music.Path());

    const ProgramResult tag = korvalin.Run({"tag", music.Path()});
    ASSERT_EQ(tag.ExitCode, 0) << tag.Err;
    const std::string log = ReadBytes(korvalin.log);
    // "Log started at " is 15 characters long, so this is where the time begins. It runs up to the
    // carriage return that ends the line, and both summaries must repeat it as the time of the
    // run.
    const std::size_t started = log.find("Log started at ") + 15;
    const std::string runStarted = log.substr(started, log.find('\r', started) - started);
    {
        // The inner scope closes the stream, and so writes the text out, before the next snapshot
        // reads the file. The text goes after the audio: a change far from the tag must count as a
        // change too.
        std::ofstream later(test::FsPath(changed), std::ios::app | std::ios::binary);
        later << "a later change";
    }
    const auto tagged = Files(music.Path());

    const ProgramResult dry = korvalin.Run({"undo", music.Path(), "--dry-run", "--json"});
    EXPECT_EQ(dry.ExitCode, 1) << "the changed file is an error entry: " << dry.Err;
    std::vector<std::string> lines;
    // Cuts the output at its newlines. This counts on the last line ending in one as well: end + 1
    // is then the size of the output and the loop stops.
    for (std::size_t at = 0; at < dry.Out.size();) {
        const std::size_t end = dry.Out.find('\n', at);
        lines.push_back(dry.Out.substr(at, end - at));
        at = end + 1;
    }
    // Must stop the test here: back() and pop_back() may not be called on an empty vector.
    ASSERT_FALSE(lines.empty());
    // Of the four files three can be put back and the changed one cannot, which also makes the one
    // error entry. The two playlists, one for Jazz and one for Rock, are counted apart from the
    // files.
    EXPECT_EQ(lines.back(), "{\"folder\": " + JsonString(music.Path()) +
                                ", \"record_found\": true, \"run_started\": \"" + runStarted +
                                "\", \"would_restore\": 3, \"as_before\": 0, "
                                "\"would_leave_alone\": 1, \"playlists_would_restore\": 2, "
                                "\"error_entries\": 1}");
    lines.pop_back();
    // The order in which the restores are listed is not part of what is tested, so they are sorted
    // to match the list below, which is written in sorted order.
    std::sort(lines.begin(), lines.end());
    // A Windows path has its backslashes escaped in JSON.
    const auto restoreLine = [&music](const std::string& name) {
        return "{\"restore\": " + JsonString(music / NativePath(name)) + "}";
    };
    // Three files and two playlists, as the summary counts them. The changed file has no line
    // here.
    const std::vector<std::string> restores = {
        restoreLine("Jazz/AllJazz.m3u"),
        restoreLine("Rock/AllRock.m3u"),
        restoreLine("Rock/Live/Dr. Nox - Slow Tide.mp3"),
        restoreLine("Rock/Nordlys - Harbour.mp3"),
        restoreLine("Rock/Read - Only.mp3"),
    };
    EXPECT_EQ(lines, restores);
    test::WriteBytes(capture / "dry.json", dry.Out);
    // The helper gives no value where Python is missing, so comparing with false fails the test
    // for JSON that does not parse and lets a machine without Python pass.
    EXPECT_NE(test::PythonParsesJsonLines(capture / "dry.json"), std::optional<bool>(false))
        << dry.Out;
    EXPECT_EQ(Files(music.Path()), tagged) << "the dry run changed a file";

    // The real undo finds the same run again, so the dry run must also have left the undo record
    // in place.
    const ProgramResult undo = korvalin.Run({"undo", music.Path()});
    EXPECT_EQ(undo.ExitCode, 1);
    EXPECT_EQ(undo.Out, "Undid the run of " + runStarted + " on " + music.Path() +
                            ": 3 files restored, 0 already as before, 1 left alone (changed "
                            "since), 2 playlists restored, 1 error entry; log: " +
                            korvalin.log + "\n");
    EXPECT_TRUE(undo.Err.starts_with("korvalin: " + changed + ": ") &&
                std::count(undo.Err.begin(), undo.Err.end(), '\n') == 1)
        << "one line for the file left alone: " << undo.Err;
    // What should be there afterwards is the tree from before the run, with one exception: the
    // changed file keeps the run's tag and the later text. The playlists are not in this map,
    // since the run created them.
    auto expected = before;
    expected[changed] = tagged.at(changed);
    const auto after = Files(music.Path());
    // Equal sizes, together with each expected path being found below, mean that the two sets of
    // files are the same.
    EXPECT_EQ(after.size(), expected.size()) << "a playlist of the run stayed";
    for (const auto& [path, file] : expected) {
        SCOPED_TRACE(path);
        // Stops before at(), which would throw for a path that is missing.
        ASSERT_TRUE(after.contains(path));
        // Compared inside EXPECT_TRUE so that a failure does not print whole music files.
        EXPECT_TRUE(after.at(path).first == file.first) << "not the bytes expected";
        EXPECT_EQ(static_cast<int>(after.at(path).second), static_cast<int>(file.second));
    }

    // The changed file is still in the tree, and tagging it again is no error: the exit code is 0,
    // unlike that of the undo.
    const ProgramResult redo = korvalin.Run({"tag", music.Path()});
    EXPECT_EQ(redo.ExitCode, 0) << redo.Err;
    EXPECT_EQ(test::ReadId3v1WithTagLib(music / NativePath("Rock/Nordlys - Harbour.mp3")).Artist,
              "Nordlys")
        << "tagging again redoes the run";
}

}  // namespace
}  // namespace korvalin
