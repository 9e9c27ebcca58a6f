// Trees made by someone else, tried as an attacker would: folders renamed
// during the run, the root of the file system, a collection tagged before.
// Nothing outside the start folder may change, and what a run reports must be
// what it did. The cases that need POSIX links, modes or owners are in
// start_folder_posix.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/path_style.h"
#include "reliability/in_process_run.h"
#include "reliability/reliability_support.h"
#include "support/native_path.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::Log;
using test::NativePath;
using test::QuietObserver;
using test::RunIn;
using test::TempDir;

// Renames a first-level folder away when the run takes up its second file.
struct RenamingObserver final : QuietObserver {
    std::string from, to;
    std::error_code refused;
    void ShowProgress(std::int64_t current, std::int64_t) override {
        if (current == 1) fs::rename(test::FsPath(from), test::FsPath(to), refused);
    }
};

TEST(StartFolder, AFolderRenamedDuringTheRunIsNotMadeAgain) {
    TempDir music, logs;
    test::WriteMp3(music / NativePath("Rock/A - One.mp3"));
    test::WriteMp3(music / NativePath("Rock/A - Two.mp3"));
    RenamingObserver observer;
    observer.from = music / "Rock";
    observer.to = music / "Gone";

    const RunSummary summary =
        RunIn(music.Path(), logs / "korvalin.log", TagVersion::Id3v1, &observer);

    const auto perText = test::EntriesPerText(test::ErrorEntries(Log(logs / "korvalin.log")));
#ifdef _WIN32
    // The run holds the folder it works in without letting it be renamed, so
    // that the path it reached it by stays true: the rename is refused and the
    // run finishes where it is.
    EXPECT_TRUE(observer.refused) << "renamed while the run held it";
    EXPECT_EQ(test::TreeNames(music.Path()),
              (std::vector<std::string>{"Rock/", "Rock/A - One.mp3", "Rock/A - Two.mp3",
                                        "Rock/AllRock.m3u"}));
    EXPECT_EQ(summary.FilesWritten, 2);
    EXPECT_EQ(perText, (std::map<std::string, int>{})) << Log(logs / "korvalin.log");
#else
    ASSERT_FALSE(observer.refused) << observer.refused.message();
    EXPECT_EQ(test::TreeNames(music.Path()),
              (std::vector<std::string>{"Gone/", "Gone/A - One.mp3", "Gone/A - Two.mp3"}))
        << "a folder or a playlist was made";
    EXPECT_EQ(summary.FilesWritten, 2) << "the files went on being tagged where they are";
    EXPECT_EQ(perText, (std::map<std::string, int>{{music / NativePath("Rock/AllRock.m3u"), 1}}))
        << Log(logs / "korvalin.log");
#endif
}

TEST(StartFolder, TheRootOfTheFileSystemIsRefusedLikeAnEmptyFolder) {
    TempDir links, logs;
#ifdef _WIN32
    // The drive Windows runs from, however it is written.
    const char* drive = std::getenv("SystemDrive");
    const std::string system = drive != nullptr ? drive : "C:";
    const std::vector<std::string> folders = {system + "\\", system + "/", system + "\\Windows\\..",
                                              " "};
#else
    fs::create_directory_symlink("/", links / "root");
    const std::vector<std::string> folders = {"/", "//", "/tmp/..", links / "root", " "};
#endif
    for (const std::string& folder : folders) {
        SCOPED_TRACE("\"" + folder + "\"");
        try {
            RunIn(folder, logs / "korvalin.log");
            ADD_FAILURE() << "the run started";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Record().Number, errors::PathNotFound);
        }
    }
    EXPECT_FALSE(fs::exists(test::FsPath(logs / "korvalin.log"))) << "a refused run wrote its log";
}

// A rerun over a collection it has tagged writes nothing and says so, however
// the values compare with what a tag can hold.
TEST(StartFolder, ARerunWritesNothingAndCountsEveryFileUnchanged) {
    const std::string longName = "A song title that is longer than thirty characters";
    struct Case {
        TagVersion version;
        std::string album, file;
    };
    for (const Case& c :
         {Case{TagVersion::Id3v2, "An album whose name is longer than thirty",
               "Artist - " + longName + ".mp3"},
          Case{TagVersion::Id3v1, "\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0",
               "\xC5\x81\xC3\xB3"
               "d\xC5\xBA - \xE6\x9D\xB1\xE4\xBA\xAC.mp3"}}) {
        SCOPED_TRACE(c.file);
        TempDir music, logs;
        const std::string path = music / (c.album + NativeStyle.Separator + c.file);
        test::WriteMp3(path);
        EXPECT_EQ(RunIn(music.Path(), logs / "korvalin.log", c.version).FilesWritten, 1);
        // A time long past, in whole seconds, which every file system keeps.
        const fs::file_time_type old =
            std::chrono::floor<std::chrono::seconds>(fs::last_write_time(test::FsPath(path))) -
            std::chrono::hours(24 * 365 * 20);
        fs::last_write_time(test::FsPath(path), old);
        const std::string bytes = test::ReadBytes(path);

        const RunSummary rerun = RunIn(music.Path(), logs / "korvalin.log", c.version);
        EXPECT_EQ(rerun.FilesWritten, 0);
        EXPECT_EQ(rerun.FilesUnchanged, 1);
        EXPECT_EQ(test::ReadBytes(path), bytes);
        EXPECT_TRUE(fs::last_write_time(test::FsPath(path)) == old) << "saved again";
    }
}

}  // namespace
}  // namespace korvalin
