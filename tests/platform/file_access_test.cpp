/*
 * Checks the parts of FileHandle that behave alike on every platform: reading a whole file under a
 * size limit, and replacing the start of a file through a copy. A replacement takes two steps,
 * PrepareStartReplacement, which leaves the file as it is, and Place, which puts the copy under
 * the name. The tests change the file between an open or a preparation and the step after it, and
 * expect the change to be noticed and no copy to stay behind.
 */
#include "platform/file_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::NamesIn;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(FileHandle, ReadsAFileWholeOnlyUpToALimit) {
    TempDir dir;
    const FolderHandle folder = FolderHandle::Open(dir.Path());
    // 65536 bytes: a limit where a read of 64 KiB ends.
    const struct {
        std::uint64_t limit;
        std::size_t size;
        bool read;
    } cases[] = {
        {0, 0, true},
        {0, 1, false},
        {65536, 65536, true},
        {65536, 65537, false},
        {100000, 99999, true},
        {100000, 100000, true},
        {100000, 100001, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
        const std::string bytes = test::RandomBytes(c.size, 7);
        WriteBytes(dir / "file", bytes);
        // The limit is inclusive: 65536 bytes under a limit of 65536 come back whole, one byte
        // more gives no value at all instead of a cut text. An empty file under limit 0 is still a
        // value.
        const std::optional<std::string> read =
            folder.OpenFile("file", FileAccess::Read).ReadAllUpTo(c.limit);
        ASSERT_EQ(read.has_value(), c.read);
        if (read) {
            EXPECT_EQ(*read, bytes);
        }
    }

    // Opened while it was short enough, then grown past the limit.
    WriteBytes(dir / "growing", "short");
    // The file has 5 bytes when opened and 100005 when read, so the size at the open cannot settle
    // the question.
    const FileHandle growing = folder.OpenFile("growing", FileAccess::Read);
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the read.
    std::ofstream(test::FsPath(dir / "growing"), std::ios::binary | std::ios::app)
        << std::string(100000, 'x');
    EXPECT_FALSE(growing.ReadAllUpTo(100000));
}

TEST(FileHandle, AReplacementOnlyReplacesTheFileThatWasOpenedAsItWas) {
    TempDir dir;
    WriteBytes(dir / "song.mp3", "TAG1audio");
    const FolderHandle folder = FolderHandle::Open(dir.Path());

    {
        FileHandle file = folder.OpenFile("song.mp3", FileAccess::ReadWrite);
        // The first 4 bytes, "TAG1", give way to the 5 of "TAG22", and "audio" moves back by one.
        StartReplacement copy = file.PrepareStartReplacement("TAG22", 4);
        EXPECT_EQ(ReadBytes(dir / "song.mp3"), "TAG1audio") << "replaced before Place";
        copy.Place(file);
        EXPECT_EQ(ReadBytes(dir / "song.mp3"), "TAG22audio");
    }

    // Another file under the name, the file written meanwhile, or a second
    // name for it: each is left as it is, and the copy goes.
    struct Case {
        std::string Name;
        // Runs between preparing and placing, the gap in which another program could touch the
        // file.
        std::function<void()> Meanwhile;
        std::string After;
    };
    const std::vector<Case> cases = {
        // (Moved away first: Windows renames nothing over a file that is open.)
        {"another file under its name",
         [&] {
             WriteBytes(dir / "intruder.mp3", "someone else's");
             fs::rename(dir / "song.mp3", dir / "moved.mp3");
             fs::rename(dir / "intruder.mp3", dir / "song.mp3");
             fs::remove(dir / "moved.mp3");
         },
         "someone else's"},
        {"appended to", [&] { std::ofstream(dir / "song.mp3", std::ios::app) << "+more"; },
         "TAG22audio+more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(dir / "song.mp3", "TAG22audio");
        FileHandle file = folder.OpenFile("song.mp3", FileAccess::ReadWrite);
        // Placed, this copy would read "TAG333audio", which neither case expects, so a wrong
        // replacement shows in the content.
        StartReplacement copy = file.PrepareStartReplacement("TAG333", 5);
        c.Meanwhile();
        EXPECT_THROW(copy.Place(file), Failure);
        EXPECT_EQ(ReadBytes(dir / "song.mp3"), c.After);
    }
    // Looked at after the loop, when the handles and the unplaced copies of both rounds are gone.
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"song.mp3"}) << "a copy was left";

    // A copy would take over one name and leave the old content under the other, so this is
    // refused at the preparation already, before there is anything to place.
    fs::create_hard_link(dir / "song.mp3", dir / "second name.mp3");
    const FileHandle linked = folder.OpenFile("song.mp3", FileAccess::ReadWrite);
    EXPECT_THROW(linked.PrepareStartReplacement("TAG4444", 6), Failure);
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"second name.mp3", "song.mp3"}));
}

}  // namespace
}  // namespace korvalin
