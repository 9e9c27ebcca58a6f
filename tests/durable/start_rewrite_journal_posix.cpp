#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "durable/start_rewrite_journal.h"
#include "journal_fixture.h"
#include "platform/file_access.h"
#include "support/temp_dir.h"
#include "support/without_root_rights.h"

// Which journals a POSIX system lets recovery trust: by their owner and the
// rights on their folder.
namespace korvalin {
namespace {

using test::LeaveJournal;
using test::RandomBytes;
using test::ReadBytes;
using test::RecordFor;
using test::TempDir;
using test::WriteBytes;

// Recovery writes what a journal says into the user's files, so it takes
// journals only from a folder that nobody else may write in, and only the
// user's own.
TEST(RecoverInterruptedRewrites, PassesOverJournalsSomeoneElseCouldHavePutThere) {
    struct Case {
        std::string Name;
        std::function<void(const std::string& folder, const std::string& journal)> Expose;
    };
    const std::vector<Case> cases = {
        {"a folder others may write in",
         [](const std::string& folder, const std::string&) {
             ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
         }},
        {"a journal of another user",
         [](const std::string&, const std::string& journal) {
             ASSERT_EQ(::chown(journal.c_str(), test::Nobody, test::Nobody), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir music, journals;
        const std::string path = music / "a.mp3";
        const std::string oldStart = "ID3" + RandomBytes(97, 5);
        WriteBytes(path, oldStart + RandomBytes(20000, 6));
        const StartRewrite record = RecordFor(path, oldStart, 0);
        WriteBytes(path, "someone's tag" + ReadBytes(path).substr(13));
        const std::string changed = ReadBytes(path);
        LeaveJournal(journals / "folder", music.Path(), {record});
        const std::vector<std::string> names = test::NamesIn(journals / "folder");
        ASSERT_EQ(names.size(), 1u);
        c.Expose(journals / "folder", journals / ("folder/" + names[0]));

        EXPECT_TRUE(RecoverInterruptedRewrites(journals / "folder", music.Path()).empty());
        EXPECT_EQ(ReadBytes(path), changed) << "a journal that may not be the user's was followed";
        if (c.Name == "a folder others may write in") {
            StartRewriteJournal journal(journals / "folder", music.Path());
            EXPECT_THROW(journal.Record({record}), Failure) << "a new journal went there";
        }
    }
}

}  // namespace
}  // namespace korvalin
