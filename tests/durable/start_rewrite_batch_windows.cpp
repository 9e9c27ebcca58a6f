/*
 * Commits one batch that mixes starts which grow with one that keeps its length, then tells from
 * each file's identity which way it was written. The files are prepared with a hidden attribute
 * and a second hard link before the batch opens them. Identities are noted while the files are
 * open, and compared after the batch is gone, when neither its journal nor a temporary copy may be
 * left.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "durable/start_rewrite_batch.h"
#include "platform/file_access.h"
#include "platform/win32.h"
#include "support/temp_dir.h"

// A batch on NTFS, which cannot insert space at a file's start: a start that
// grows is written into a copy that replaces the file once the whole batch is
// durable; a start of the old one's length is written in place, journalled.
namespace korvalin {
namespace {

using test::RandomBytes;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

struct Planned {
    std::string Name;
    std::string OldStart;
    std::string NewStart;  // empty: grown by one unit
};

TEST(StartRewriteBatch, GrowsStartsByCopiesAndWritesOthersInPlace) {
    TempDir music, journals;
    const std::string rest = RandomBytes(70000, 1);
    const std::string tag = "ID3" + RandomBytes(300, 2);
    // An empty new start is filled in from the growth unit in the loop below. The last file
    // already has one: "ID3" and 300 times 's' make 303 bytes, the length of the tag it replaces.
    std::vector<Planned> files = {
        {"untagged.mp3", "", ""},
        {"tagged.mp3", tag, ""},
        {"hidden.mp3", "", ""},
        {"linked.mp3", "", ""},
        {"same length.mp3", tag, "ID3" + std::string(tag.size() - 3, 's')},
    };
    for (const Planned& file : files) WriteBytes(music / file.Name, file.OldStart + rest);
    ASSERT_TRUE(::SetFileAttributesW(ApiPath(music / "hidden.mp3").c_str(),
                                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    // The second name must exist before the batch runs, as it is what makes the batch refuse this
    // file.
    ASSERT_TRUE(::CreateHardLinkW(ApiPath(music / "linked twin.mp3").c_str(),
                                  ApiPath(music / "linked.mp3").c_str(), nullptr));

    const FolderHandle folder = FolderHandle::Open(music.Path());
    std::map<std::string, FileIdentity> before;
    std::vector<StartRewriteBatch::Failed> failed;
    {
        StartRewriteBatch batch(journals.Path(), music.Path());
        for (Planned& file : files) {
            FileHandle opened = folder.OpenFile(file.Name, FileAccess::ReadWrite);
            // Read before the handle is moved into the batch; afterwards it is no longer this
            // function's to ask.
            before[file.Name] = opened.Status().Identity;
            if (file.NewStart.empty()) {
                const std::uint64_t unit = batch.GrowthUnit(opened);
                EXPECT_EQ(unit, 4096u) << "the page size, where no space can be inserted";
                // One unit longer than the old start: 4096 bytes for a file without a tag, 303 +
                // 4096 = 4399 for the tagged one.
                file.NewStart = "ID3" + std::string(file.OldStart.size() + unit - 3, 'n');
            }
            batch.Add(std::move(opened), file.NewStart, file.OldStart);
        }
        failed = batch.Commit();
    }

    for (const Planned& file : files) {
        SCOPED_TRACE(file.Name);
        const bool refused = file.Name == "linked.mp3";
        const bool inPlace = file.Name == "same length.mp3";
        EXPECT_TRUE(ReadBytes(music / file.Name) ==
                    (refused ? file.OldStart + rest : file.NewStart + rest))
            << "the file does not hold what it should";
        // The identity is looked up by name again, so a copy that took the file's place shows up
        // as a different file. It stays the same for the refused file and for the one written in
        // place.
        EXPECT_EQ(folder.EntryStatus(file.Name)->Identity == before[file.Name], refused || inPlace)
            << "replaced by a copy or not";
    }
    // A copy would leave the other name with the old tag: refused.
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].Path, folder.PathOf("linked.mp3"));
    EXPECT_NE(failed[0].Error.Description.find("hard links"), std::string::npos)
        << failed[0].Error.Description;
    EXPECT_NE(::GetFileAttributesW(ApiPath(music / "hidden.mp3").c_str()) & FILE_ATTRIBUTE_HIDDEN,
              0u)
        << "the copy did not keep the file's attributes";
    EXPECT_EQ(test::NamesIn(journals.Path()), std::vector<std::string>{})
        << "a journal outlived its run";
    // The five files and the second name of the linked one: six entries, and no temporary copy
    // among them.
    EXPECT_EQ(test::NamesIn(music.Path()).size(), files.size() + 1) << "a copy was left behind";
}

}  // namespace
}  // namespace korvalin
