/*
 * Sets the read-only attribute on an MP3 file, clears it through an open handle and binds that
 * handle to the ID3v1 writer, which must then read the tag written at the start.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/win32.h"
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

// The read-only attribute is what Windows has of a missing write permission:
// making the file writable clears it.
TEST(UpdateFileTag, BindingAfterMakingWritableHandsTheFileToTheWriter) {
    TempDir music;
    const std::string path = music / "A - B.mp3";
    test::WriteMp3(path, {.Id3v1 = TagValues{"Held", "In", "File"}});
    ASSERT_TRUE(::SetFileAttributesW(Utf16(path).c_str(), FILE_ATTRIBUTE_READONLY));
    Writers writers;
    Entries entries;
    RunGuard guard = entries.Guard();
    FileHandle file = FileHandle::Open(path, FileAccess::ReadWriteIfAllowed);
    MakeWritableForTagging(file, guard, nullptr);
    const DWORD attributes = ::GetFileAttributesW(Utf16(path).c_str());
    // The failure value has all bits set, the read-only bit among them, so it is ruled out first;
    // otherwise a failed query would be reported below as a file that is still read-only.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u) << "the file is still read-only";

    TagObject& tag = writers.For("ID3v1");
    EXPECT_TRUE(BindFileForTagging(tag, std::move(file), guard));
    tag.Read();
    EXPECT_EQ(tag.Artist(), "Held") << "the writer does not work on the file handed over";
    EXPECT_TRUE(entries.list.empty()) << entries.Text();
}

}  // namespace
}  // namespace korvalin
