#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "durable/start_rewrite_journal.h"
#include "journal_fixture.h"
#include "platform/file_access.h"
#include "platform/win32.h"
#include "support/temp_dir.h"

// Which journals Windows lets recovery trust: no owner or mode bits count in
// the folder beside the program, but a journal that is a second name of a
// file elsewhere (a hard link) could be made to hold what someone chose.
namespace korvalin {
namespace {

using test::RandomBytes;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(RecoverInterruptedRewrites, PassesOverAJournalWithASecondName) {
    TempDir music, journals, elsewhere;
    const std::string path = music / "a.mp3";
    const std::string oldStart = "ID3" + RandomBytes(97, 5);
    WriteBytes(path, oldStart + RandomBytes(20000, 6));
    const StartRewrite record = test::RecordFor(path, oldStart, 0);
    WriteBytes(path, "someone's tag" + ReadBytes(path).substr(13));
    const std::string changed = ReadBytes(path);
    test::LeaveJournal(journals.Path(), music.Path(), {record});
    const std::vector<std::string> names = test::NamesIn(journals.Path());
    ASSERT_EQ(names.size(), 1u);
    const std::string second = elsewhere / "second name";
    ASSERT_TRUE(
        ::CreateHardLinkW(ApiPath(second).c_str(), ApiPath(journals / names[0]).c_str(), nullptr));

    EXPECT_TRUE(RecoverInterruptedRewrites(journals.Path(), music.Path()).empty());
    EXPECT_EQ(ReadBytes(path), changed) << "a journal with a second name was followed";

    // Its one name again, it is the user's journal.
    ASSERT_TRUE(::DeleteFileW(ApiPath(second).c_str()));
    const std::vector<UndoneRewrite> undone =
        RecoverInterruptedRewrites(journals.Path(), music.Path());
    ASSERT_EQ(undone.size(), 1u);
    EXPECT_EQ(undone[0].What, UndoneRewrite::Outcome::Restored) << undone[0].Reason;
    EXPECT_TRUE(ReadBytes(path).starts_with(oldStart));
}

}  // namespace
}  // namespace korvalin
