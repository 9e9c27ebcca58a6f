/*
 * Checks on Windows how FolderHandle, FileHandle and ListTree deal with names, attributes, file
 * identity, links and replacements. The helpers ask the system directly, so that what the handles
 * report is compared with a second source. Tests set up a temporary folder, change attributes or
 * names by system calls, act through the handles and then look at the folder again. Where Wine or
 * the file system lacks a feature, a test finds that out first and skips itself. Handles are often
 * closed by an inner block before the result is inspected.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <gtest/gtest.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/file_access.h"
#include "platform/tree_listing.h"
#include "platform/unique_handle.h"
#include "platform/win32.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The names of a folder in UTF-8, sorted, by the system's own listing.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(ApiPath(folder + "\\*").c_str(), FindExInfoBasic,
                                             &found, FindExSearchNameMatch, nullptr, 0);
    // A folder that cannot be listed looks the same as an empty one.
    if (search == INVALID_HANDLE_VALUE) return names;
    // The first entry came with the opening of the search, so it is handled before the next is
    // asked for.
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(Utf8(name));
    } while (::FindNextFileW(search, &found) != 0);
    ::FindClose(search);
    // Sorted by bytes, which puts names starting with a dot before those starting with a letter.
    std::sort(names.begin(), names.end());
    return names;
}

// On failure all bits are set, so a check that a bit is clear also fails for a missing file.
DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesW(ApiPath(path).c_str()); }

// Sets the whole group of settable attributes: one that is not passed is cleared.
void SetAttributes(const std::string& path, DWORD attributes) {
    ASSERT_NE(::SetFileAttributesW(ApiPath(path).c_str(), attributes), 0) << path;
}

BY_HANDLE_FILE_INFORMATION InfoOf(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    // Asks for attributes alone and shares everything, so it gets along with handles a test still
    // holds. The flags let it open folders too, and a link itself instead of its target.
    const UniqueHandle handle(::CreateFileW(
        ApiPath(path).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // When the open fails, the zeroed structure is returned.
    if (handle) ::GetFileInformationByHandle(handle.Get(), &info);
    return info;
}

// Joins the two halves of the file index: high 1 and low 5 give 4294967301. The cast has to come
// before the shift, since a 32-bit value cannot be shifted by 32.
std::uint64_t IndexOf(const std::string& path) {
    const BY_HANDLE_FILE_INFORMATION info = InfoOf(path);
    return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// Gives 0 when the action goes through, so a test can compare success and refusal alike.
// Exceptions other than Failure pass on to the test.
std::int32_t NumberOfFailure(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.Record().Number;
    }
    return 0;
}

// Whether the read-only attribute keeps this process from writing: Wine
// turns it into missing write bits, which root does not heed.
bool ReadOnlyIsHeeded(const std::string& path) {
    // Shares nothing, so it has to run before the test opens the file itself: another open handle
    // would make it fail and look like a heeded attribute.
    const UniqueHandle handle(
        ::CreateFileW(ApiPath(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return !handle;
}

TEST(FolderHandle, OpensOnlyRegularFilesByTheirExactNames) {
    TempDir dir;
    WriteBytes(dir / "song.mp3", "plain");
    fs::create_directory(fs::path(ApiPath(dir / "folder.mp3")));
    const FolderHandle folder = FolderHandle::Open(dir.Path());
    EXPECT_EQ(folder.Path(), dir.Path());
    EXPECT_EQ(folder.PathOf("song.mp3"), dir.Path() + "\\song.mp3") << "not the native separator";

    const FileHandle file = folder.OpenFile("song.mp3", FileAccess::ReadWrite);
    EXPECT_EQ(file.ReadAll(), "plain");
    EXPECT_TRUE(file.Writable());

    const std::pair<const char*, std::int32_t> refused[] = {
        {"folder.mp3", errors::BadFileNameOrNumber},
        {"missing.mp3", errors::FileNotFound},
    };
    for (const auto& [name, number] : refused) {
        EXPECT_EQ(NumberOfFailure([&] { folder.OpenFile(name, FileAccess::ReadWriteIfAllowed); }),
                  number)
            << name;
    }
    // A name is one entry of this folder: neither a path into another folder
    // nor a stream of a file.
    for (const char* name :
         {"folder.mp3\\..\\song.mp3", "folder.mp3/x", "song.mp3:stream", "..", "."}) {
        // Any failure will do, as the number may differ between these names. The first would reach
        // an existing file if it were resolved as a path.
        EXPECT_NE(NumberOfFailure([&] { folder.OpenFile(name, FileAccess::Read); }), 0) << name;
    }
    // None of the refused names left a new entry behind.
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"folder.mp3", "song.mp3"}));
}

TEST(FolderHandle, TakesNamesBeyondAsciiAndPathsBeyondTheOldLimit) {
    TempDir dir;
    // Each level 60 characters: five of them pass MAX_PATH (260).
    std::string deep = dir.Path();
    for (int level = 0; level < 5; ++level) {
        // One separator, 58 letters and one more character make 60 per level, or 300 for five. In
        // UTF-8 the last character takes two bytes, so `deep` grows by 61 bytes a level, 305 in
        // all.
        deep += "\\" + std::string(58, static_cast<char>('a' + level)) + "\xC3\xA4" /* ä */;
        ASSERT_NE(::CreateDirectoryW(ApiPath(deep).c_str(), nullptr), 0) << deep;
    }
    ASSERT_GT(deep.size(), 300u);
    // Mixes characters of two and three bytes in UTF-8, which must come back unchanged from the
    // system's UTF-16 names.
    const std::string name = "Bj\xC3\xB6rk \xE2\x80\x93 J\xC3\xB3ga \xE6\x97\xA5.mp3";
    const FolderHandle folder = FolderHandle::Open(deep);
    folder.ReplaceFile(name, "song");
    EXPECT_EQ(NamesIn(deep), std::vector<std::string>{name});
    ASSERT_EQ(folder.List().size(), 1u);
    EXPECT_EQ(folder.List()[0].Name, name);
    EXPECT_EQ(folder.List()[0].Kind, EntryKind::File);

    const FileHandle file = FileHandle::Open(deep + "\\" + name, FileAccess::ReadWrite);
    EXPECT_EQ(file.ReadAll(), "song");
    // Offset 4 is the end of "song", so this write makes the file longer instead of overwriting.
    file.WriteAt(4, "!");
    // A second handle on the same file while the first is open for writing, so the two must share
    // access.
    EXPECT_EQ(folder.OpenFile(name, FileAccess::Read).ReadAll(), "song!");
    EXPECT_EQ(KindAt(deep + "\\" + name), EntryKind::File);
    EXPECT_EQ(KindAt(deep), EntryKind::Folder);
    EXPECT_TRUE(ExistsAt(deep + "\\" + name));
    EXPECT_FALSE(ExistsAt(deep + "\\missing.mp3"));
    // The real path is where the folder is, in the usual form.
    EXPECT_EQ(fs::path(ApiPath(folder.RealPath())), fs::path(ApiPath(deep)));
}

TEST(FileHandle, MakingWritableSetsTheAttributesNormalAndSetModePutsReadOnlyBack) {
    TempDir dir;
    const std::string song = dir / "song.mp3";
    WriteBytes(song, "old");
    SetAttributes(song, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    const FolderHandle folder = FolderHandle::Open(dir.Path());

    FileHandle file = folder.OpenFile("song.mp3", FileAccess::ReadWriteIfAllowed);
    // The mode is worked out from the read-only attribute: with it set, the bit 0200 is missing.
    EXPECT_EQ(file.Status().Mode & 0200, 0u) << "read-only is no owner's write bit";
    file.MakeWritable();
    ASSERT_TRUE(file.Writable());
    EXPECT_EQ(file.Status().Mode & 0200, 0200u);
    // Normal: nothing but what the system adds of its own (Wine: archive).
    EXPECT_EQ(AttributesOf(song) &
                  (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              0u);
    file.WriteAt(0, "new");
    EXPECT_EQ(ReadBytes(song), "new");
    // A mode without 0200 sets the read-only attribute and one with it clears it, both through the
    // handle that is still open.
    file.SetMode(0444);
    EXPECT_NE(AttributesOf(song) & FILE_ATTRIBUTE_READONLY, 0u) << "read-only was not put back";
    file.SetMode(0644);
    EXPECT_EQ(AttributesOf(song) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(FileHandle, AReadOnlyFileIsOnlyReadAndReopenedForWritingWhenStillTheSame) {
    TempDir dir;
    const std::string song = dir / "song.mp3";
    WriteBytes(song, "old");
    WriteBytes(dir / "other.mp3", "other");
    SetAttributes(song, FILE_ATTRIBUTE_READONLY);
    SetAttributes(dir / "other.mp3", FILE_ATTRIBUTE_READONLY);
    if (!ReadOnlyIsHeeded(song)) GTEST_SKIP() << "the read-only attribute is not heeded here";
    const FolderHandle folder = FolderHandle::Open(dir.Path());

    // ReadWrite insists on writing and fails, while ReadWriteIfAllowed below opens the same file
    // for reading.
    EXPECT_EQ(NumberOfFailure([&] { folder.OpenFile("song.mp3", FileAccess::ReadWrite); }),
              errors::PermissionDenied);
    // Replacing a file heeds its read-only attribute too, even though the new content would go to
    // a copy.
    EXPECT_EQ(NumberOfFailure([&] { folder.ReplaceFile("song.mp3", "new"); }),
              errors::PermissionDenied);
    EXPECT_EQ(ReadBytes(song), "old");

    FileHandle file = folder.OpenFile("song.mp3", FileAccess::ReadWriteIfAllowed);
    ASSERT_FALSE(file.Writable());
    // The handle was opened for reading, so a write has to be reported as a failure until
    // MakeWritable has reopened the file.
    EXPECT_THROW(file.WriteAt(0, "new"), Failure);
    file.MakeWritable();
    ASSERT_TRUE(file.Writable());
    file.WriteAt(0, "new");
    EXPECT_EQ(ReadBytes(song), "new");

    // Another file put in its place between the open and the reset is not
    // what was opened, so it is not opened for writing.
    FileHandle swapped = folder.OpenFile("other.mp3", FileAccess::ReadWriteIfAllowed);
    ASSERT_FALSE(swapped.Writable());
    // song.mp3 lost its read-only attribute above, so the file now called other.mp3 could be
    // opened for writing. The refusal has to come from comparing it with the file that was opened.
    ASSERT_NE(::MoveFileExW(ApiPath(song).c_str(), ApiPath(dir / "other.mp3").c_str(),
                            MOVEFILE_REPLACE_EXISTING),
              0);
    EXPECT_THROW(swapped.MakeWritable(), Failure);
    EXPECT_FALSE(swapped.Writable());
}

TEST(FileHandle, AReplacementKeepsTheAttributes) {
    TempDir dir;
    const std::string song = dir / "song.mp3";
    WriteBytes(song, "TAG1audio");
    SetAttributes(song, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    const FolderHandle folder = FolderHandle::Open(dir.Path());
    {
        FileHandle file = folder.OpenFile("song.mp3", FileAccess::ReadWrite);
        // With no way to insert space at the start in place, InsertAtStart reports false and a
        // longer start has to go through a copy.
        EXPECT_FALSE(file.FileSystemInsertsAtStart());
        EXPECT_FALSE(file.InsertAtStart(file.BlockSize()));
        StartReplacement copy = file.PrepareStartReplacement("TAG22", 4);
        // The copy waits beside the file under a name the listing knows.
        std::vector<std::string> names = NamesIn(dir.Path());
        ASSERT_EQ(names.size(), 2u);
        // The copy's name begins with a dot, as in ".song.mp3.korvalin-a1B2c3", so it sorts before
        // song.mp3.
        EXPECT_TRUE(IsReplacementCopyName(names[0])) << names[0];
        copy.Place(file);
    }
    EXPECT_EQ(ReadBytes(song), "TAG22audio");
    const BY_HANDLE_FILE_INFORMATION after = InfoOf(song);
    // The file now under the name is the former copy, so these attributes must have been carried
    // over to it.
    EXPECT_EQ(after.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"song.mp3"});
}

// An undo gives a file its read-only attribute back before it puts back the
// start, which may take a copy: the copy takes the file's place and the
// attribute, whether the file had it when opened or got it through the handle.
TEST(FileHandle, AReadOnlyFileIsReplacedByAReadOnlyCopy) {
    // The first round gets the attribute through the open handle, the second has it before the
    // open.
    for (const bool readOnlyWhenOpened : {false, true}) {
        SCOPED_TRACE(readOnlyWhenOpened ? "read-only when opened" : "made read-only");
        TempDir dir;
        const std::string song = dir / "song.mp3";
        WriteBytes(song, "TAG1audio");
        SetAttributes(song,
                      FILE_ATTRIBUTE_HIDDEN | (readOnlyWhenOpened ? FILE_ATTRIBUTE_READONLY : 0));
        const FolderHandle folder = FolderHandle::Open(dir.Path());
        {
            // ReadWrite would be refused in the second round, where the file is read-only already.
            FileHandle file = folder.OpenFile("song.mp3", FileAccess::ReadWriteIfAllowed);
            if (!readOnlyWhenOpened) file.SetMode(0444);
            EXPECT_EQ(file.Status().Mode, 0444u);
            // Neither way leaves the file open to a plain overwrite under its name, so Place has
            // to cope with the attribute and still end with it set.
            file.PrepareStartReplacement("TAG22", 4).Place(file);
        }
        EXPECT_EQ(ReadBytes(song), "TAG22audio");
        EXPECT_EQ(InfoOf(song).dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
                  static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
        EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"song.mp3"});
    }
}

TEST(FileHandle, AReplacementKeepsTheCreationTime) {
    TempDir dir;
    const std::string song = dir / "song.mp3";
    WriteBytes(song, "TAG1audio");
    {
        const UniqueHandle handle(::CreateFileW(ApiPath(song).c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
        // The low half comes first, then the high half, which is the one compared below to see
        // whether the time was kept.
        const FILETIME created{0x12345600, 0x01D00000};  // in 2014
        ASSERT_NE(::SetFileTime(handle.Get(), &created, nullptr, nullptr), 0);
    }
    const BY_HANDLE_FILE_INFORMATION before = InfoOf(song);
    if (before.ftCreationTime.dwHighDateTime != 0x01D00000) {
        GTEST_SKIP() << "this file system keeps no creation time (Wine)";
    }
    const FolderHandle folder = FolderHandle::Open(dir.Path());
    {
        FileHandle file = folder.OpenFile("song.mp3", FileAccess::ReadWrite);
        file.PrepareStartReplacement("TAG22", 4).Place(file);
    }
    EXPECT_EQ(ReadBytes(song), "TAG22audio");
    const BY_HANDLE_FILE_INFORMATION after = InfoOf(song);
    // Compares with the time read back from the file system, not the one asked for, so rounding on
    // storage does no harm.
    EXPECT_EQ(std::memcmp(&after.ftCreationTime, &before.ftCreationTime, sizeof(FILETIME)), 0);
}

TEST(FolderHandle, ReplacingAFileWithWhatItHoldsLeavesItUntouched) {
    TempDir dir;
    const std::string list = dir / "list.m3u";
    WriteBytes(list, "a.mp3\r\n");
    const FolderHandle folder = FolderHandle::Open(dir.Path());
    {
        FileHandle file = folder.OpenFile("list.m3u", FileAccess::ReadWrite);
        // Seconds times nanoseconds per second: 10^18, which still fits a signed 64-bit number.
        // Closing the handle before the status is read leaves no later write to disturb the time.
        file.SetModifiedTime(std::int64_t{1'000'000'000} * 1'000'000'000);
    }
    const std::optional<FileStatus> before = folder.EntryStatus("list.m3u");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->ModifiedNs, std::int64_t{1'000'000'000} * 1'000'000'000);
    // On Windows the identity's inode is the file index with both halves joined, as IndexOf does
    // it.
    EXPECT_EQ(before->Identity.Inode, IndexOf(list));

    folder.ReplaceFile("list.m3u", "a.mp3\r\n");
    // An unchanged index means no new file took the name, and an unchanged time below means no
    // write in place.
    EXPECT_EQ(IndexOf(list), before->Identity.Inode) << "replaced";
    EXPECT_EQ(folder.EntryStatus("list.m3u")->ModifiedNs, before->ModifiedNs) << "written";

    // Growing, shrinking to a beginning of the old content, and becoming empty each count as a
    // change.
    for (const std::string content : {"a.mp3\r\nb.mp3\r\n", "a.mp3\r", ""}) {
        folder.ReplaceFile("list.m3u", content);
        EXPECT_EQ(ReadBytes(list), content);
    }
    EXPECT_NE(IndexOf(list), before->Identity.Inode) << "written in place, not through a copy";
    folder.ReplaceFile("new.m3u", "fresh");
    EXPECT_EQ(ReadBytes(dir / "new.m3u"), "fresh");
    EXPECT_EQ(AttributesOf(dir / "new.m3u") & FILE_ATTRIBUTE_HIDDEN, 0u)
        << "the copy's hidden attribute stayed";
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"list.m3u", "new.m3u"}));
    // Removing tells by its result whether there was a file; a missing one is no failure.
    EXPECT_TRUE(folder.RemoveFile("new.m3u"));
    EXPECT_FALSE(folder.RemoveFile("new.m3u"));
}

TEST(FolderHandle, AHeldFolderCannotBeRenamedOrRemoved) {
    TempDir dir;
    fs::create_directory(fs::path(ApiPath(dir / "Album")));
    const FolderHandle folder = FolderHandle::Open(dir.Path());
    const FolderHandle album = folder.OpenSubfolder("Album");
    // These system calls return 0 when they fail, which is what is wanted while `album` is held.
    EXPECT_EQ(::MoveFileExW(ApiPath(dir / "Album").c_str(), ApiPath(dir / "Moved").c_str(), 0), 0);
    // The folder is still empty here, so its content cannot be the reason for the refusal.
    EXPECT_EQ(::RemoveDirectoryW(ApiPath(dir / "Album").c_str()), 0);
    album.ReplaceFile("list.m3u", "new");
    EXPECT_EQ(ReadBytes(dir / "Album\\list.m3u"), "new");
}

TEST(FolderHandle, ListsHiddenAndSystemEntriesByTheirAttributes) {
    TempDir dir;
    for (const char* name : {"plain.mp3", "hidden.mp3", "system.mp3", "both.mp3"}) {
        WriteBytes(dir / name, "x");
    }
    fs::create_directory(fs::path(ApiPath(dir / "Hidden folder")));
    fs::create_directory(fs::path(ApiPath(dir / "Album")));
    SetAttributes(dir / "hidden.mp3", FILE_ATTRIBUTE_HIDDEN);
    SetAttributes(dir / "system.mp3", FILE_ATTRIBUTE_SYSTEM);
    SetAttributes(dir / "both.mp3", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    SetAttributes(dir / "Hidden folder", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
    WriteBytes(dir / "Hidden folder\\inside.mp3", "x");
    WriteBytes(dir / ".song.mp3.korvalin-a1B2c3", "left over");
    const FolderHandle folder = FolderHandle::Open(dir.Path());

    std::map<std::string, std::pair<EntryKind, bool>> found;
    // Kept by name, since the order of the listing is not part of what is checked.
    for (const FolderEntry& entry : folder.List()) found[entry.Name] = {entry.Kind, entry.Hidden};
    EXPECT_EQ(found["plain.mp3"], std::make_pair(EntryKind::File, false));
    EXPECT_EQ(found["hidden.mp3"], std::make_pair(EntryKind::File, true));
    // The system attribute alone takes a file out of the ordinary files. Its hidden flag is left
    // open here, so just the kind is compared.
    EXPECT_EQ(found["system.mp3"].first, EntryKind::Other);
    EXPECT_EQ(found["both.mp3"], std::make_pair(EntryKind::Other, true));
    EXPECT_EQ(found["Hidden folder"], std::make_pair(EntryKind::Folder, true));
    EXPECT_EQ(found["Album"], std::make_pair(EntryKind::Folder, false));
    // Five files and two folders. inside.mp3 is not among them, because List stays on one level,
    // but the leftover copy is, though it is not looked up by name above.
    EXPECT_EQ(found.size(), 7u);

    const TreeListing listing = ListTree(folder, true, true, {});
    std::vector<std::string> listed;
    for (const ListedEntry& entry : listing.Entries) listed.push_back(entry.Name);
    std::sort(listed.begin(), listed.end());
    // Hidden and system entries are missing here, and so is the file inside the hidden folder,
    // which would have been reached had that folder been walked.
    EXPECT_EQ(listed, (std::vector<std::string>{"Album", "plain.mp3"}));
    // A leftover copy is reported apart from the entries, so that it is not taken for a song.
    ASSERT_EQ(listing.LeftoverCopies.size(), 1u);
    EXPECT_EQ(listing.LeftoverCopies[0].Name, ".song.mp3.korvalin-a1B2c3");
}

TEST(FolderHandle, NeverFollowsSymbolicLinks) {
    TempDir dir, outside;
    WriteBytes(outside / "target.mp3", "outside");
    if (!test::MakeLink(outside / "target.mp3", dir / "song.mp3")) {
        GTEST_SKIP() << "no symbolic link can be made here: Wine 8 makes none, Windows "
                        "needs developer mode or the privilege";
    }
    ASSERT_TRUE(test::MakeLink(outside.Path(), dir / "folder link", true));
    const FolderHandle folder = FolderHandle::Open(dir.Path());

    std::map<std::string, EntryKind> kinds;
    for (const FolderEntry& entry : folder.List()) kinds[entry.Name] = entry.Kind;
    // List reports the link itself, whatever it points to; FollowLink below gives the kind of the
    // target.
    EXPECT_EQ(kinds["song.mp3"], EntryKind::Link);
    EXPECT_EQ(kinds["folder link"], EntryKind::Link);
    for (const char* name : {"song.mp3", "folder link"}) {
        // Opening and replacing throw for a link, while asking for its status and removing it
        // answer with an empty result and false.
        EXPECT_EQ(NumberOfFailure([&] { folder.OpenFile(name, FileAccess::ReadWriteIfAllowed); }),
                  errors::PermissionDenied)
            << name;
        EXPECT_EQ(NumberOfFailure([&] { folder.ReplaceFile(name, "new"); }),
                  errors::PermissionDenied)
            << name;
        EXPECT_FALSE(folder.EntryStatus(name)) << name;
        EXPECT_FALSE(folder.RemoveFile(name)) << name;
    }
    EXPECT_THROW(folder.OpenSubfolder("folder link"), Failure);
    EXPECT_EQ(ReadBytes(outside / "target.mp3"), "outside");
    // Following is a separate, explicit request. It also shows that both links survived the
    // refused calls above.
    EXPECT_EQ(folder.FollowLink("song.mp3").Kind, EntryKind::File);
    EXPECT_EQ(folder.FollowLink("folder link").Kind, EntryKind::Folder);
    // The expected path is resolved through a handle as well, so the comparison holds even if the
    // temporary folder is itself reached by a link.
    EXPECT_EQ(FollowedPath(dir / "song.mp3"),
              FileHandle::Open(outside / "target.mp3", FileAccess::Read).Folder().RealPath() +
                  "\\target.mp3");
}

TEST(FolderHandle, NeverWalksALinkThatWasMadeOutsideWindows) {
    // Wine's profile folders are links made on the Linux side, which Wine
    // shows as reparse points without a tag.
    const char* profile = std::getenv("USERPROFILE");
    if (profile == nullptr) GTEST_SKIP() << "no profile folder";
    const FolderHandle folder = FolderHandle::Open(profile);
    std::string link;
    for (const FolderEntry& entry : folder.List()) {
        // With several links the last one listed is used; any of them serves the test.
        if (entry.Kind == EntryKind::Link) link = entry.Name;
    }
    if (link.empty()) GTEST_SKIP() << "the profile holds no link here (Windows itself)";
    const TreeListing listing = ListTree(folder, true, true, {});
    for (const ListedFolder& listed : listing.Folders) {
        EXPECT_NE(listed.Name, link) << "a link was walked";
    }
    // The same link can be followed on request and leads to a folder, so the listing and
    // OpenSubfolder refuse it for being a link and not for being broken.
    EXPECT_EQ(folder.FollowLink(link).Kind, EntryKind::Folder);
    EXPECT_THROW(folder.OpenSubfolder(link), Failure) << "a link was entered";
}

}  // namespace
}  // namespace korvalin
