// The ID3v2 writer where POSIX systems differ from Windows: folders without
// the right to write, file names that are bytes rather than text, symbolic
// links and permission bits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "id3v2/id3v2_files.h"
#include "id3v2/id3v2_tag.h"
#include "id3v2/id3v2_tag_checks.h"
#include "support/mp3_fixture.h"
#include "support/temp_dir.h"
#include "support/without_root_rights.h"

namespace korvalin {
namespace {

using namespace id3v2_tag_test;
using test::ReadBytes;
using test::TempDir;

// Separates the two ways to save: a value of equal length changes the file itself, while 6000
// characters outgrow the tag and fail with PermissionDenied in a folder that takes no new entry.
TEST(Id3v2Tag, AFolderThatCannotBeWrittenTakesChangesThatFitButNotGrowth) {
    {
        // As after any earlier save, whichever test ran before: the writer's
        // folders beside the program exist.
        TempDir scratch;
        test::WriteMp3(scratch / "earlier.mp3");
        ASSERT_EQ(SaveWithWriter(scratch / "earlier.mp3", {std::string(6000, 'E'), "", ""}),
                  Id3v2Tag::Saved::Written);
    }
    TempDir dir;
    const std::string path = dir / "song.mp3";
    test::WriteRichMp3(path, 3, Plain);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    // Mode 0555 still lets the folder be listed and the file reached, but no name in it can be
    // added, replaced or removed.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);

    // Comes after the modes are set, because root would pass over them; declared after dir, it is
    // also destroyed before it.
    const test::WithoutRootRights unprivileged;
    if (!unprivileged.Active()) GTEST_SKIP() << "cannot give up root's rights here";
    EXPECT_EQ(SaveWithWriter(path, {"Nordlyz", Plain.Song, Plain.Album}), Id3v2Tag::Saved::Written)
        << "in place";
    ExpectValues(test::ReadId3v2WithTagLib(path), {"Nordlyz", Plain.Song, Plain.Album}, "in place");

    // Taken after the first save, so it holds Nordlyz and shows any byte the refused save touches.
    const std::string bytes = ReadBytes(path);
    const ErrorRecord failure = FailureOf(
        [&] {
            SaveWithWriter(path, {std::string(6000, 'N'), "", ""});
        },
        "growing");
    EXPECT_EQ(failure.Number, errors::PermissionDenied) << failure.Description;
    EXPECT_EQ(ReadBytes(path), bytes) << "file changed";
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"song.mp3"});
}

TEST(Id3v2Tag, FileNamesAndValuesThatAreNotUtf8Work) {
    TempDir dir;
    const std::string path = dir / "Caf\xE9 - Chanson.mp3";  // ISO-8859-1 name
    test::WriteMp3(path, Tagged(Plain));

    Id3v2Tag tag;
    tag.FileName(path);
    EXPECT_TRUE(tag.Read());
    ExpectValues({tag.Artist(), tag.Song(), tag.Album()}, Plain, "read");
    tag.Artist("Caf\xE9");  // taken from such a name: the byte stands for "é"
    EXPECT_EQ(tag.Save(), Id3v2Tag::Saved::Written);
    EXPECT_EQ(ReadWithWriter(path).Artist, "Café");

    const std::string bytes = ReadBytes(path);
    // The value set was the single byte E9 and the file now gives back é in UTF-8; Save has to see
    // the two as equal.
    EXPECT_EQ(tag.Save(), Id3v2Tag::Saved::AlreadyHeld) << "saved again";
    EXPECT_EQ(ReadBytes(path), bytes) << "the same bytes count as the value already stored";
}

TEST(Id3v2Tag, GrowingFollowsLinksAndKeepsPermissionBits) {
    TempDir dir;
    const std::string target = dir / "music/song.mp3";
    test::WriteMp3(target, Tagged(Plain));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string link = dir / "link.mp3";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    EXPECT_EQ(SaveWithWriter(link, {"Nordlys", std::string(5000, 'S'), "Best.Of"}),
              Id3v2Tag::Saved::Written);

    // StatOf has to describe the link itself here; a status that followed it would report a
    // regular file.
    EXPECT_TRUE(S_ISLNK(test::StatOf(link).st_mode)) << "the link was replaced by a file";
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(test::StatOf(target).st_mode & 07777, 0640u);
    EXPECT_EQ(test::ReadId3v2WithTagLib(target).Song, std::string(5000, 'S'));
    // Lists the target's folder, so a copy left beside the target would show.
    EXPECT_EQ(test::NamesIn(dir / "music"), std::vector<std::string>{"song.mp3"});
}

}  // namespace
}  // namespace korvalin
