// The real korvalin.exe, started the Windows way: arguments in UTF-16 through
// CreateProcessW. What it writes is read back with TagLib
// through the wide API, so that non-ASCII names are tested on their way in
// (the command line), through (the folder listing) and out (tags, output).
#include <gtest/gtest.h>
#include <taglib/id3v1tag.h>
#include <taglib/mpegfile.h>
#include <windows.h>

#include <string>
#include <vector>

#include "korvalin_binary.h"
#include "platform/win32.h"
#include "support/mp3_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::ProgramResult;

// The ID3v1 tag of the file at the UTF-8 `path`, as TagLib reads it.
test::TagValues Id3v1At(const std::string& path) {
    TagLib::MPEG::File file(Utf16(path).c_str(), false);
    const TagLib::ID3v1::Tag* tag = file.hasID3v1Tag() ? file.ID3v1Tag() : nullptr;
    if (tag == nullptr) return {};
    return {tag->artist().to8Bit(true), tag->title().to8Bit(true), tag->album().to8Bit(true)};
}

bool Exists(const std::string& path) {
    return ::GetFileAttributesW(Utf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The real program copied into a folder of its own, where it keeps its log;
// a collection beside it whose folder and file have names outside ASCII.
class KorvalinExe : public ::testing::Test {
  protected:
    void SetUp() override {
        // Written under ASCII names by the fixtures, then given their names.
        ASSERT_TRUE(::CreateDirectoryW(Utf16(music).c_str(), nullptr));
        test::WriteMp3(home / "plain.mp3");
        ASSERT_TRUE(::MoveFileW(Utf16(home / "plain.mp3").c_str(), Utf16(song).c_str()));
        test::WriteMp3(home / "other.mp3", {.Id3v1 = test::TagValues{"a", "b", "c"}});
        ASSERT_TRUE(::MoveFileW(Utf16(home / "other.mp3").c_str(), Utf16(tagged).c_str()));
    }

    ProgramResult Korvalin(const std::vector<std::string>& arguments) const {
        return korvalin.Run(arguments);
    }

    test::KorvalinBinary korvalin;
    const test::TempDir& home = korvalin.home;
    const std::string& log = korvalin.log;
    std::string music = home.Path() + "\\\xC3\x86r\xC3\xB8";  // "Ærø"
    std::string song = music +
                       "\\Zo\xC3\xAB Falk - \xC3\x9C"
                       "ber den Wolken.mp3";
    std::string tagged = music + "\\Nordlys - Harbour.mp3";
};

TEST_F(KorvalinExe, TagsFromTheNamesOfANonAsciiFolderAndFile) {
    const ProgramResult run = Korvalin({"tag", music});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("2 MP3 files taken up, 2 written, 0 unchanged, 0 error entries"),
              std::string::npos)
        << run.Out;
    EXPECT_EQ(Id3v1At(song), (test::TagValues{"Zo\xC3\xAB Falk",
                                              "\xC3\x9C"
                                              "ber den Wolken",
                                              "\xC3\x86r\xC3\xB8"}));
    EXPECT_EQ(Id3v1At(tagged), (test::TagValues{"Nordlys", "Harbour", "\xC3\x86r\xC3\xB8"}));

    // The log beside the program holds the run's block.
    const std::vector<std::string> lines = test::CrLfLines(test::ReadBytes(log));
    ASSERT_GE(lines.size(), 4u) << test::ReadBytes(log);
    EXPECT_EQ(lines[0], std::string(40, '-'));
    EXPECT_TRUE(lines[1].starts_with("Log started at ")) << lines[1];
    EXPECT_TRUE(lines[lines.size() - 3].starts_with("Log closed at ")) << lines[lines.size() - 3];

    // A second run finds nothing left to change.
    const ProgramResult again = Korvalin({"tag", music});
    EXPECT_EQ(again.ExitCode, 0) << again.Err;
    EXPECT_NE(again.Out.find("0 written, 2 unchanged"), std::string::npos) << again.Out;
}

TEST_F(KorvalinExe, TakesSlashesAndARelativeLogAsTyped) {
    std::string slashed = music;
    for (char& c : slashed) {
        if (c == '\\') c = '/';
    }
    const ProgramResult run = Korvalin({"tag", slashed, "--dry-run"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // The dry run names each file by its Windows path, in UTF-8.
    EXPECT_NE(run.Out.find(song + ":"), std::string::npos) << run.Out;
    EXPECT_EQ(Id3v1At(song), test::TagValues{});
    EXPECT_FALSE(Exists(log)) << "a dry run writes no log";
}

TEST_F(KorvalinExe, EndsWithStatus2AndTouchesNothingOnAUsageError) {
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"tag", home.Path() + "\\missing"}, "does not exist"},
        {{"tag", music, "--no-such-option"}, "unknown option --no-such-option"},
        {{"tag"}, "FOLDER is required"},
    };
    for (const auto& c : cases) {
        const ProgramResult run = Korvalin(c.arguments);
        EXPECT_EQ(run.ExitCode, 2) << c.message;
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
    }
    EXPECT_EQ(Id3v1At(song), test::TagValues{});
    EXPECT_EQ(Id3v1At(tagged), (test::TagValues{"a", "b", "c"}));
    EXPECT_FALSE(Exists(log));
}

TEST_F(KorvalinExe, ShowsItsVersion) {
    const ProgramResult run = Korvalin({"--version"});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.Out.starts_with("korvalin ")) << run.Out;
}

}  // namespace
}  // namespace korvalin
