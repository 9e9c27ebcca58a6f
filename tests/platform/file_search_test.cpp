/*
 * Runs SearchFiles over small folder trees built in a fresh TempDir and checks which entries come
 * back, in what order, and how failures surface. The first three tests go through the helper Find,
 * whose results are paths relative to the searched folder with "/" between levels. The last three
 * call SearchFiles directly, because the caller's list and running count are what they check.
 * Results from Find are sorted where only the set of entries matters, as the order within a folder
 * is left to its listing.
 */
#include "platform/file_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "file_search_helpers.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using namespace search_test;
using test::TempDir;
using test::WriteBytes;

TEST(SearchFiles, NotRecursiveListsOnlyTheFoldersOwnFiles) {
    TempDir dir;
    WriteBytes(dir / "a.mp3", "a");
    WriteBytes(dir / "b.txt", "b");
    WriteBytes(dir / "Sub/c.mp3", "c");
    MakeFolder(dir / "Empty");

    // An empty mask list lets every file through. With folders included, Sub itself is listed, but
    // c.mp3 inside it is not, since neither search goes down a level.
    EXPECT_EQ(Sorted(Find(dir.Path(), {false, false, "", ""})), (Paths{"a.mp3", "b.txt"}));
    EXPECT_EQ(Sorted(Find(dir.Path(), {false, true, "*", ""})),
              (Paths{"Empty", "Sub", "a.mp3", "b.txt"}));
}

TEST(SearchFiles, ListsOwnEntriesFirstThenEachSubfolderDepthFirst) {
    TempDir dir;
    for (const char* path :
         {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "Sub1/e.mp3", "Sub1/f.mp3", "Sub1/Deep/g.mp3",
          "Sub1/Deep/h.mp3", "Sub1/Deep/Deeper/i.mp3", "Sub1/Other/j.mp3", "Sub2/k.mp3",
          "Sub2/Inner/l.mp3", "Sub3/m.mp3", "Sub3/n.mp3"}) {
        WriteBytes(dir / path, path);
    }

    // The sorted copy settles which entries are found; `found` itself stays unsorted for the order
    // checks below.
    const Paths found = Find(dir.Path(), FoldersAnd("*"));
    EXPECT_EQ(Sorted(found), (Paths{"Sub1",
                                    "Sub1/Deep",
                                    "Sub1/Deep/Deeper",
                                    "Sub1/Deep/Deeper/i.mp3",
                                    "Sub1/Deep/g.mp3",
                                    "Sub1/Deep/h.mp3",
                                    "Sub1/Other",
                                    "Sub1/Other/j.mp3",
                                    "Sub1/e.mp3",
                                    "Sub1/f.mp3",
                                    "Sub2",
                                    "Sub2/Inner",
                                    "Sub2/Inner/l.mp3",
                                    "Sub2/k.mp3",
                                    "Sub3",
                                    "Sub3/m.mp3",
                                    "Sub3/n.mp3",
                                    "a.mp3",
                                    "b.mp3",
                                    "c.mp3",
                                    "d.mp3"}));

    // Each folder's entries form one block: its own entries, in listing order,
    // then everything below its subfolders, one subfolder after the other.
    std::set<std::string> folders = {""};
    // Each prefix that ends in a slash is a folder to check: "Sub1/Deep/g.mp3" adds "Sub1/" and
    // "Sub1/Deep/". The empty string put in beforehand stands for the searched folder itself.
    for (const std::string& path : found) {
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            folders.insert(path.substr(0, slash + 1));
        }
    }
    for (const std::string& folder : folders) {
        SCOPED_TRACE("folder \"" + folder + "\"");
        Paths own;
        std::vector<std::size_t> below;
        for (std::size_t i = 0; i < found.size(); ++i) {
            // The slash at the end of `folder` keeps the entry "Sub1" out of the block of "Sub1/":
            // it belongs to the parent's entries. The empty prefix fits every path.
            if (found[i].rfind(folder, 0) != 0) continue;
            below.push_back(i);
            // An own entry has no slash after the prefix: for "Sub1/", "Sub1/e.mp3" is own and
            // "Sub1/Deep/g.mp3" is not.
            const bool isOwn = found[i].find('/', folder.size()) == std::string::npos;
            if (isOwn) {
                own.push_back(found[i].substr(folder.size()));
                // Both counts grow together only while no deeper entry has been seen, so they
                // differ from the first own entry that follows one.
                EXPECT_EQ(below.size(), own.size()) << found[i] << " comes after deeper entries";
            }
        }
        // back() and front() below need at least one element, hence the fatal assertion.
        ASSERT_FALSE(below.empty());
        // The indices ascend, so a block without gaps spans exactly as many places as it has
        // entries: 4, 5, 6 spans 3, whereas 4, 5, 7 spans 4 with only 3 entries.
        EXPECT_EQ(below.back() - below.front() + 1, below.size()) << "the block is interrupted";
        EXPECT_EQ(own, ListingOrder(Native(dir.Path() + "/" + folder)));
    }
}

TEST(SearchFiles, IncludeFoldersPatternAndMasksChooseTheEntries) {
    TempDir dir;
    for (const char* path : {"a.mp3", "b.txt", "c.MP3", "Sub/d.mp3", "Sub/e.ogg"}) {
        WriteBytes(dir / path, path);
    }
    struct Case {
        SearchOptions options;
        Paths expected;
    };
    // Expected paths are in byte order, capitals before small letters. Matching respects case, so
    // "*.mp3" leaves out c.MP3. It looks at the bare name: "?.*" takes Sub/d.mp3 because d.mp3
    // fits. An empty mask list admits every file, but an empty pattern admits none, and with
    // folders included the masks have no effect.
    const std::vector<Case> cases = {
        {allFiles, {"Sub/d.mp3", "Sub/e.ogg", "a.mp3", "b.txt", "c.MP3"}},
        // Without folders the pattern plays no part.
        {{true, false, "*.txt", ""}, {"Sub/d.mp3", "Sub/e.ogg", "a.mp3", "b.txt", "c.MP3"}},
        {FilesMatching("*.mp3"), {"Sub/d.mp3", "a.mp3"}},
        {FilesMatching("*.mp3,*.MP3"), {"Sub/d.mp3", "a.mp3", "c.MP3"}},
        // Masks are not trimmed: " *.ogg" wants a leading blank.
        {FilesMatching("*.mp3, *.ogg"), {"Sub/d.mp3", "a.mp3"}},
        {FilesMatching("*.ogg,"), {"Sub/e.ogg"}},
        {FilesMatching("[!a]*.???"), {"Sub/d.mp3", "Sub/e.ogg", "b.txt", "c.MP3"}},
        // With folders: every folder, and the files that match the pattern.
        {FoldersAnd(""), {"Sub"}},
        {{true, true, "", "*.mp3"}, {"Sub"}},
        {FoldersAnd("*.mp3"), {"Sub", "Sub/d.mp3", "a.mp3"}},
        {{true, true, "?.*", "*.txt"},
         {"Sub", "Sub/d.mp3", "Sub/e.ogg", "a.mp3", "b.txt", "c.MP3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("IncludeFolders " + std::to_string(c.options.includeFolders) + ", Pattern \"" +
                     c.options.pattern + "\", Masks \"" + c.options.masks + "\"");
        EXPECT_EQ(Sorted(Find(dir.Path(), c.options)), c.expected);
    }
}

TEST(SearchFiles, AppendsAtPositionCount) {
    TempDir dir;
    WriteBytes(dir / "a.mp3", "a");

    // `count` is the number of entries in use and also the next position to write. Starting at 1
    // keeps the first entry and overwrites the second, although the list already holds two.
    Paths files = {"kept", "replaced"};
    std::int64_t count = 1;
    SearchFiles(files, count, dir.Path(), false, false, "", "");
    EXPECT_EQ(files, (Paths{"kept", Native(dir / "a.mp3")}));
    EXPECT_EQ(count, 2);

    // Now `count` equals the size of the list, so the list grows. The same path is added again:
    // duplicates are not filtered out.
    SearchFiles(files, count, dir.Path(), false, false, "", "");
    EXPECT_EQ(files, (Paths{"kept", Native(dir / "a.mp3"), Native(dir / "a.mp3")}));
    EXPECT_EQ(count, 3);
}

TEST(SearchFiles, MissingFolderFailsAndAFileHoldsNothing) {
    TempDir dir;
    WriteBytes(dir / "list.m3u", "a.mp3\r\n");

    Paths files;
    std::int64_t count = 0;
    // A path that names a file gives an empty result and no error, unlike the missing folder
    // below.
    SearchFiles(files, count, dir / "list.m3u", true, false, "", "");
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(files.empty());

    try {
        // Without a callback the failure is thrown to the caller.
        SearchFiles(files, count, Native(dir / "missing"), true, false, "", "");
        ADD_FAILURE() << "a missing folder was not reported";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Record().Number, errors::FileNotFound);
    }
    std::vector<std::string> reported;
    // With a callback the same failure goes there, along with the folder's path, and the call
    // returns normally with the count unchanged.
    SearchFiles(files, count, Native(dir / "missing"), true, false, "", "",
                [&](const std::string& folder, const ErrorRecord&) { reported.push_back(folder); });
    EXPECT_EQ(reported, Paths{Native(dir / "missing")});
    EXPECT_EQ(count, 0);
}

TEST(SearchFiles, InvalidMaskOrNegativeCountFailsBeforeListing) {
    TempDir dir;
    WriteBytes(dir / "a.mp3", "a");
    Paths files;
    std::int64_t count = 0;
    // The first mask would match a.mp3, yet nothing is added: the reversed range in the second
    // mask fails the call before any entry is stored.
    EXPECT_THROW(SearchFiles(files, count, dir.Path(), true, false, "", "*.mp3,[z-a]"), Failure);
    EXPECT_THROW(SearchFiles(files, count, dir.Path(), true, true, "[abc", ""), Failure);
    EXPECT_TRUE(files.empty());
    // A pattern that plays no part is not looked at.
    EXPECT_NO_THROW(SearchFiles(files, count, dir.Path(), true, false, "[abc", ""));
    EXPECT_EQ(count, 1);

    // The one file left in the list comes from the successful call above; the refused call adds
    // nothing to it.
    std::int64_t negative = -1;
    EXPECT_THROW(SearchFiles(files, negative, dir.Path(), true, false, "", ""), Failure);
    EXPECT_EQ(files.size(), 1u);
}

}  // namespace
}  // namespace korvalin
