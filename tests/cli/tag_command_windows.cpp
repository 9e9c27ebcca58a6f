// The tag command where Windows has cases of its own: no Windows name holds
// a control character, but a tag can; and a pipe whose reader is gone is a
// pipe there too, while no device is ever full.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/mp3_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tag_command_fixture.h"

namespace korvalin {
namespace {

using test::Korvalin;
using test::RawControl;
using test::TagValues;
using test::TempDir;

TEST(TagCommand, DryRunPrintsNoControlCharacterFromTags) {
    Korvalin korvalin;
    TempDir music;
    const std::string album = test::FolderName(music.Path());
    // The old Artist sets a colour; the old Album holds a C1 CSI (byte 0x9B in
    // the ID3v1 tag) that clears the screen on some terminals. The name is
    // outside ASCII and goes out as it is, in UTF-8.
    const std::string file = music / "\xC3\x89vil - Song.mp3";
    test::WriteMp3(file, {.Id3v1 = TagValues{"x\x1b[31m", "y", "\u009b2J"}});

    const test::ProgramResult result = korvalin.Run({"tag", music.Path(), "--dry-run"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    for (const auto& [name, printed] : {std::pair{"stdout", result.Out}, {"stderr", result.Err}}) {
        const std::size_t at = RawControl(printed);
        EXPECT_EQ(at, std::string::npos) << name << " holds a raw control byte at " << at << ": "
                                         << testing::PrintToString(printed);
    }
    const std::string report = file + ": Song \"y\" -> \"Song\"; Artist \"x\\e[31m\" -> " +
                               "\"\xC3\x89vil\"; Album \"\\xc2\\x9b2J\" -> \"" + album + "\"\n";
    EXPECT_TRUE(result.Out.starts_with(report)) << "the report is one line with its escapes:\n"
                                                << result.Out;
    EXPECT_EQ(result.Err, "");
}

// Output that is lost must not pass for a clean run.
TEST(TagCommand, OutputToAPipeWhoseReaderIsGoneIsAnError) {
    Korvalin korvalin;
    TempDir music;
    // Dry runs find a change to report; real runs find none, so that every
    // case meets the same tree.
    const std::string pending = music / "Pending";
    const std::string done = music / "Done";
    test::WriteMp3(pending + "\\Nordlys - Harbour.mp3");
    test::WriteMp3(done + "\\Nordlys - Harbour.mp3",
                   {.Id3v1 = TagValues{"Nordlys", "Harbour", "Done"}});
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(::_pipe(ends, 4096, _O_BINARY | _O_NOINHERIT), 0) << std::strerror(errno);
        ::_close(ends[0]);
        const test::ProgramResult result = korvalin.RunWithOutput(c.arguments, ends[1]);
        ::_close(ends[1]);
        EXPECT_EQ(result.ExitCode, c.status) << result.Err;
        if (c.status == 1) {
            EXPECT_EQ(result.Err, "korvalin: cannot write the output: Broken pipe\n");
        } else {
            EXPECT_EQ(result.Err.find("cannot write"), std::string::npos) << result.Err;
        }
    }
}

}  // namespace
}  // namespace korvalin
