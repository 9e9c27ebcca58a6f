// The ID3v2 writer where Windows differs from POSIX systems: names are
// UTF-16 text (never bytes in another encoding), and a file carries
// attributes instead of permission bits.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "id3v2/id3v2_files.h"
#include "id3v2/id3v2_tag.h"
#include "id3v2/id3v2_tag_checks.h"
#include "platform/unique_handle.h"
#include "platform/win32.h"
#include "support/mp3_fixture.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using namespace id3v2_tag_test;
using test::ReadBytes;
using test::TempDir;

// The name mixes an accented letter, Chinese characters and a character that takes two UTF-16
// units. A name passed through a narrower encoding would lose some of them and miss the file.
TEST(Id3v2Tag, NamesBeyondAsciiAndValuesThatAreNotUtf8Work) {
    TempDir dir;
    const std::string made = dir / "song.mp3";
    test::WriteMp3(made, Tagged(Plain));
    const std::string path = dir / "Caf\u00E9 \u6771\u4EAC - Chanson \U0001F3B5.mp3";
    // The file is made under a plain name and renamed through the wide interface, so the fixture
    // writer need not handle the difficult name.
    ASSERT_TRUE(::MoveFileW(ApiPath(made).c_str(), ApiPath(path).c_str()));
    const std::string before = ReadBytes(path);
    // An empty result would make the later comparison with the saved bytes prove nothing.
    ASSERT_FALSE(before.empty());

    Id3v2Tag tag;
    tag.FileName(path);
    EXPECT_TRUE(tag.Read());
    ExpectValues({tag.Artist(), tag.Song(), tag.Album()}, Plain, "read");
    tag.Artist("Caf\xE9");  // taken from an ISO-8859-1 text: the byte stands for "é"
    EXPECT_EQ(tag.Save(), Id3v2Tag::Saved::Written);
    EXPECT_EQ(ReadWithWriter(path).Artist, "Caf\u00E9");

    const std::string bytes = ReadBytes(path);
    EXPECT_NE(bytes, before) << "not written under its own name";
    EXPECT_EQ(tag.Save(), Id3v2Tag::Saved::AlreadyHeld) << "saved again";
    EXPECT_EQ(ReadBytes(path), bytes) << "the same bytes count as the value already stored";
    // The call gives this value when it finds no file, so the old name must not have come back.
    EXPECT_EQ(::GetFileAttributesW(ApiPath(made).c_str()), INVALID_FILE_ATTRIBUTES)
        << "written under another name";
}

// Growing puts a new file in place of the old one here, and a new file would not carry the hidden
// attribute unless it was copied over.
TEST(Id3v2Tag, GrowingKeepsTheAttributes) {
    TempDir dir;
    const std::string path = dir / "song.mp3";
    test::WriteMp3(path, Tagged(Plain));
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(::SetFileAttributesW(ApiPath(path).c_str(), attributes));
    // Read back first, because a file system may accept the call and still drop an attribute.
    if (::GetFileAttributesW(ApiPath(path).c_str()) != attributes) {
        GTEST_SKIP() << "this file system does not keep the hidden attribute";
    }
    const std::uint64_t number = test::FileNumberOf(path);

    EXPECT_EQ(SaveWithWriter(path, {"Nordlys", std::string(5000, 'S'), "Best.Of"}),
              Id3v2Tag::Saved::Written);

    // A changed number proves that the file was replaced; without that, the attribute check below
    // would pass trivially.
    EXPECT_NE(test::FileNumberOf(path), number) << "grown in place: no copy was made";
    // Compares the whole set, so an attribute added on the way fails as well as one lost.
    EXPECT_EQ(::GetFileAttributesW(ApiPath(path).c_str()), attributes);
    EXPECT_EQ(test::ReadId3v2WithTagLib(path).Song, std::string(5000, 'S'));
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"song.mp3"});
}

}  // namespace
}  // namespace korvalin
