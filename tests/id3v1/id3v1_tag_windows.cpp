// The ID3v1 tag where Windows differs from POSIX systems: names are UTF-16
// text (never bytes in another encoding), a file may not be written when it
// has the read-only attribute, and a file another program holds open without
// sharing it cannot be opened at all.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "id3v1/id3v1_tag.h"
#include "id3v1/id3v1_tag_fixture.h"
#include "id3v1/raw_tag.h"
#include "platform/unique_handle.h"
#include "platform/win32.h"
#include "support/temp_dir.h"
#include "support/without_root_rights.h"

namespace korvalin {
namespace {

using namespace id3v1_tag_test;
using test::AudioLike;
using test::Bytes;
using test::SameBytes;

TEST_F(Id3v1TagTest, FileNamesBeyondAsciiWork) {
    const std::string made = MakeFile("song.mp3", AudioLike(500));
    const std::string path = dir_ / "caf\u00E9 \u6771\u4EAC \U0001F3B5.mp3";
    ASSERT_TRUE(::MoveFileW(ApiPath(made).c_str(), ApiPath(path).c_str()));
    Id3v1Tag tag;
    tag.FileName(path);
    EXPECT_EQ(tag.FileName(), path);
    EXPECT_TRUE(tag.FileExists());
    tag.Song("Café");
    ASSERT_TRUE(tag.Save());
    EXPECT_EQ(LastBlock(test::ReadBytes(path)), Bytes({.Song = "Caf\xE9"}));
}

TEST_F(Id3v1TagTest, FileHeldOpenWithoutSharingIsNotBound) {
    const std::string original = AudioLike(1000) + Bytes(oldTag_);
    const std::string path = MakeFile("held.mp3", original);
    UniqueHandle holder(::CreateFileW(ApiPath(path).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);

    Id3v1Tag tag;
    tag.FileName(path);
    EXPECT_FALSE(tag.FileExists());
    EXPECT_EQ(tag.FileName(), "");
    tag.Song("New Song");
    EXPECT_FALSE(tag.Save());
    holder.Close();
    EXPECT_TRUE(SameBytes(test::ReadBytes(path), original)) << "the file changed";
}

TEST_F(Id3v1TagTest, ReadOnlyFileIsReadButNeverWritten) {
    const std::string original = AudioLike(1000) + Bytes(oldTag_);
    const std::string path = MakeFile("read-only.mp3", original);
    ASSERT_TRUE(::SetFileAttributesW(ApiPath(path).c_str(), FILE_ATTRIBUTE_READONLY));
    const test::WithoutRootRights user;
    if (!user.Active()) GTEST_SKIP() << "the read-only attribute does not hold (Wine run by root)";

    Id3v1Tag tag;
    tag.FileName(path);
    EXPECT_TRUE(tag.FileExists());
    EXPECT_TRUE(tag.ReadOnly());
    EXPECT_TRUE(tag.HasTag());
    EXPECT_EQ(tag.Song(), "Old Song");

    // The attribute taken away, the file could be written, but whether it may
    // be was decided when it was bound.
    ASSERT_TRUE(::SetFileAttributesW(ApiPath(path).c_str(), FILE_ATTRIBUTE_NORMAL));
    tag.Song("New Song");
    EXPECT_FALSE(tag.Save());
    EXPECT_FALSE(tag.RemoveTag());
    EXPECT_TRUE(SameBytes(test::ReadBytes(path), original));
}

}  // namespace
}  // namespace korvalin
