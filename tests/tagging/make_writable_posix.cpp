/*
 * Takes the owner's write bit off an MP3 file, makes it writable again through an open handle and
 * binds that handle to the ID3v1 writer, which must then read the tag written at the start.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/mp3_fixture.h"
#include "support/temp_dir.h"
#include "tagging/update_file_tag.h"
#include "update_file_tag_test_support.h"

namespace korvalin {
namespace {

using test::Entries;
using test::TagValues;
using test::TempDir;
using test::Writers;

TEST(UpdateFileTag, BindingAfterMakingWritableHandsTheFileToTheWriter) {
    TempDir music;
    const std::string path = music / "A - B.mp3";
    test::WriteMp3(path, {.Id3v1 = TagValues{"Held", "In", "File"}});
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    Writers writers;
    Entries entries;
    RunGuard guard = entries.Guard();
    FileHandle file = FileHandle::Open(path, FileAccess::ReadWriteIfAllowed);
    MakeWritableForTagging(file, guard, nullptr);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // 0444 plus the owner's write bit 0200 gives 0644; the mask drops the file type bits that
    // st_mode also carries.
    EXPECT_EQ(status.st_mode & 0777, 0644u) << "only the owner's write bit is added";

    TagObject& tag = writers.For("ID3v1");
    EXPECT_TRUE(BindFileForTagging(tag, std::move(file), guard));
    tag.Read();
    EXPECT_EQ(tag.Artist(), "Held") << "the writer does not work on the file handed over";
    EXPECT_TRUE(entries.list.empty()) << entries.Text();
}

}  // namespace
}  // namespace korvalin
