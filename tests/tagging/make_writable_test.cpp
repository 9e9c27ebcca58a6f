/*
 * Makes a read-only MP3 file writable through an open handle and binds that handle to the ID3v1
 * writer, which must then read the tag written at the start.
 */
#include <gtest/gtest.h>

#include "support/file_access_rights.h"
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

// Making the file writable adds the owner's write bit on POSIX and clears the
// read-only attribute on Windows.
TEST(UpdateFileTag, BindingAfterMakingWritableHandsTheFileToTheWriter) {
    TempDir music;
    const std::string path = music / "A - B.mp3";
    test::WriteMp3(path, {.Id3v1 = TagValues{"Held", "In", "File"}});
    test::MakeReadOnly(path);
    Writers writers;
    Entries entries;
    RunGuard guard = entries.Guard();
    FileHandle file = FileHandle::Open(path, FileAccess::ReadWriteIfAllowed);
    // This comes before the binding because the handle is moved away there and can't be used for
    // the file's permissions afterwards.
    MakeWritableForTagging(file, guard, nullptr);
    EXPECT_EQ(test::AccessOf(path), test::NormalAccess)
        << "only the owner's write bit is added, or the read-only attribute is not cleared";

    TagObject& tag = writers.For("ID3v1");
    EXPECT_TRUE(BindFileForTagging(tag, std::move(file), guard));
    tag.Read();
    // "Held" is the Artist of the fixture, so reading it back shows that the writer has this file
    // open.
    EXPECT_EQ(tag.Artist(), "Held") << "the writer does not work on the file handed over";
    EXPECT_TRUE(entries.list.empty()) << entries.Text();
}

}  // namespace
}  // namespace korvalin
