#include "platform/file_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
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

TEST(FileHandle, AReplacementOnlyReplacesTheFileThatWasOpenedAsItWas) {
    TempDir dir;
    WriteBytes(dir / "song.mp3", "TAG1audio");
    const FolderHandle folder = FolderHandle::Open(dir.Path());

    {
        FileHandle file = folder.OpenFile("song.mp3", FileAccess::ReadWrite);
        StartReplacement copy = file.PrepareStartReplacement("TAG22", 4);
        EXPECT_EQ(ReadBytes(dir / "song.mp3"), "TAG1audio") << "replaced before Place";
        copy.Place(file);
        EXPECT_EQ(ReadBytes(dir / "song.mp3"), "TAG22audio");
    }

    // Another file under the name, the file written meanwhile, or a second
    // name for it: each is left as it is, and the copy goes.
    struct Case {
        std::string Name;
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
        StartReplacement copy = file.PrepareStartReplacement("TAG333", 5);
        c.Meanwhile();
        EXPECT_THROW(copy.Place(file), Failure);
        EXPECT_EQ(ReadBytes(dir / "song.mp3"), c.After);
    }
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"song.mp3"}) << "a copy was left";

    fs::create_hard_link(dir / "song.mp3", dir / "second name.mp3");
    const FileHandle linked = folder.OpenFile("song.mp3", FileAccess::ReadWrite);
    EXPECT_THROW(linked.PrepareStartReplacement("TAG4444", 6), Failure);
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"second name.mp3", "song.mp3"}));
}

}  // namespace
}  // namespace korvalin
