/*
 * Checks the Windows side of the file search and of PathExists against real folders: attributes,
 * exact spelling, UTF-8 names and wildcards. The small helpers prepare what the portable fixtures
 * do not, passing paths through ApiPath to the wide-character API. Both functions meet in the
 * attribute test, where entries that a search leaves out are still found when asked for by name.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "file_search_helpers.h"
#include "platform/file_access.h"
#include "platform/file_search.h"
#include "platform/win32.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using namespace search_test;
using test::TempDir;
using test::WriteBytes;

void SetAttributes(const std::string& path, DWORD attributes) {
    // A fatal assertion needs a function that returns void, and it leaves only this helper: the
    // calling test carries on after a failure.
    ASSERT_NE(::SetFileAttributesW(ApiPath(path).c_str(), attributes), 0) << path;
}

// Folders and files by the long form, which takes every name as it is spelled
// (trailing blanks included) and any length.
void MakeFolderAsSpelled(const std::string& path) {
    // CreateDirectoryW makes a single level, so the parent folder has to exist already.
    ASSERT_NE(::CreateDirectoryW(ApiPath(path).c_str(), nullptr), 0) << path;
}
void MakeFileAsSpelled(const std::string& folder, const std::string& name) {
    FolderHandle::Open(folder).ReplaceFile(name, name);
}

TEST(SearchFiles, HiddenAndSystemEntriesAreNeverListed) {
    TempDir dir;
    for (const char* path : {"a.mp3", "hidden.mp3", "system.mp3", "Hidden/f.mp3",
                             "Hidden/Visible/g.mp3", "System/h.mp3", "Sub/x.mp3", "Sub/y.mp3"}) {
        WriteBytes(dir / path, "x");
    }
    SetAttributes(dir / "hidden.mp3", FILE_ATTRIBUTE_HIDDEN);
    SetAttributes(dir / "system.mp3", FILE_ATTRIBUTE_SYSTEM);
    SetAttributes(dir / "Hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
    SetAttributes(dir / "System", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY);
    SetAttributes(dir / "Sub/x.mp3", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);

    // Hidden/Visible and g.mp3 carry no attribute of their own, but the search does not enter a
    // hidden folder, so everything below it is left out as well.
    EXPECT_EQ(Sorted(Find(dir.Path(), allFiles)), (Paths{"Sub/y.mp3", "a.mp3"}));
    EXPECT_EQ(Sorted(Find(dir.Path(), FoldersAnd("*"))), (Paths{"Sub", "Sub/y.mp3", "a.mp3"}));
    // Looked for by name, they are there all the same.
    EXPECT_TRUE(PathExists(dir / "hidden.mp3"));
    // Only the hidden system file Sub/x.mp3 fits "x*", so wildcards find such entries too.
    EXPECT_TRUE(PathExists(dir / "Sub/x*"));
}

TEST(SearchFiles, NamesAreTakenAsSpelledAndComeBackInUtf8) {
    TempDir dir;
    // "Music " (a trailing blank) is another folder than "Music".
    MakeFolderAsSpelled(dir / "Music");
    MakeFolderAsSpelled(dir / "Music ");
    MakeFileAsSpelled(dir / "Music", "a.mp3");
    MakeFileAsSpelled(dir / "Music ", "b.mp3 ");
    const std::string name = "Bj\xC3\xB6rk \xE2\x80\x93 J\xC3\xB3ga \xE6\x97\xA5.mp3";
    MakeFolderAsSpelled(dir / "\xC3\x84rger");
    MakeFileAsSpelled(dir / "\xC3\x84rger", name);

    // A blank sorts before "/", which puts "Music /" ahead of "Music/"; the bytes of a non-ASCII
    // name sort after ASCII.
    EXPECT_EQ(Sorted(Find(dir.Path(), allFiles)),
              (Paths{"Music /b.mp3 ", "Music/a.mp3", "\xC3\x84rger/" + name}));
    // The blank at the end of the searched path must survive, or the search would land in "Music"
    // and return a.mp3. A closing backslash, as in the next call, leaves the relative names
    // unchanged.
    EXPECT_EQ(Find(dir.Path() + "\\Music ", allFiles), Paths{"b.mp3 "});
    EXPECT_EQ(Find(dir.Path() + "\\Music\\", {true, false, "", ""}), Paths{"a.mp3"});
    // "?" stands for one character, not one byte: the letter it matches here takes two bytes in
    // UTF-8.
    EXPECT_EQ(Find(dir.Path(), FilesMatching("Bj?rk*")), Paths{"\xC3\x84rger/" + name});
}

TEST(PathExists, FindsEntriesAndMatchesWildcardsInTheLastComponent) {
    TempDir dir;
    WriteBytes(dir / "Music/Harbour.mp3", "h");
    WriteBytes(dir / "Music/.hidden", "x");
    WriteBytes(dir / "Music/[a].mp3", "a");
    MakeFolder(dir / "Empty");

    // Takes the first three characters, so the temporary folder has to lie on a drive with a
    // letter.
    const std::string root = dir.Path().substr(0, 3);  // "C:\"
    struct Case {
        std::string path;
        bool exists;
    };
    const std::vector<Case> cases = {
        {dir / "Music/Harbour.mp3", true},
        {Native(dir / "Music/Harbour.mp3"), true},
        {dir / "Music", true},
        {dir / "Music/", true},
        {Native(dir / "Music/"), true},
        {dir / "Music/Harbour.mp3/", true},
        // Names compare without case on Windows.
        {dir / "Music/harbour.mp3", true},
        {dir / "Missing", false},
        {dir / "Music/.hidden", true},
        {"", false},
        {root, true},
        {dir / "Music/*.mp3", true},
        {Native(dir / "Music/*.mp3"), true},
        {dir / "Music/*.ogg", false},
        {dir / "Music/Harb?ur.mp3", true},
        {dir / "Music/H?.mp3", false},
        {dir / "Mus*", true},
        {dir / "Mus*/", true},
        {dir / "Empty/*", false},
        // Only "*" and "?" are wildcards, and only in the last component.
        {dir / "Music/[a].mp3", true},
        {dir / "Music/[H]arbour.mp3", false},
        {dir / "Mus*/Harbour.mp3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathExists(c.path), c.exists) << "path \"" << c.path << "\"";
    }
}

}  // namespace
}  // namespace korvalin
