/*
 * Checks how FolderHandle and FileHandle treat files on a POSIX system, where links, pipes and
 * permission bits can mislead a program that goes by names. Each test prepares a temporary folder
 * with plain system calls, opens it as a FolderHandle and reaches the entries through that handle.
 * Refusals are expected as a Failure, in places with its number, and the folder is looked at
 * afterwards to see that nothing else changed. The test of read-only files also gives up root's
 * rights, which would otherwise hide the effect of the mode bits.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/file_access.h"
#include "platform/unique_fd.h"
#include "support/temp_dir.h"
#include "support/without_root_rights.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::NamesIn;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(FolderHandle, OpensOnlyRegularFilesAndNeverFollowsOrWaits) {
    TempDir dir, outside;
    WriteBytes(outside / "target.mp3", "outside");
    // The name ends in a blank, and the same name without it is a link to a file outside. Code
    // that trimmed names would run into the link.
    WriteBytes(dir / "song.mp3 ", "with a blank");
    fs::create_symlink(outside / "target.mp3", dir / "song.mp3");
    fs::create_directory_symlink(outside.Path(), dir / "folder link");
    fs::create_directory(dir / "folder.mp3");
    ASSERT_EQ(::mkfifo((dir / "pipe.mp3").c_str(), 0644), 0);
    const FolderHandle folder = FolderHandle::Open(dir.Path());

    EXPECT_EQ(ReadBytes(dir / "song.mp3 "), "with a blank");
    const FileHandle file = folder.OpenFile("song.mp3 ", FileAccess::ReadWrite);
    char bytes[12] = {};
    EXPECT_EQ(file.ReadAt(0, bytes, sizeof bytes), 12u);
    EXPECT_EQ(std::string(bytes, 12), "with a blank") << "the name was not taken as spelled";

    // Links are refused with another number than things that are no regular file, so a caller can
    // tell the two apart.
    const std::pair<const char*, std::int32_t> refused[] = {
        {"song.mp3", errors::PermissionDenied},       // a link
        {"folder link", errors::PermissionDenied},    // a link to a folder
        {"folder.mp3", errors::BadFileNameOrNumber},  // a folder
        {"pipe.mp3", errors::BadFileNameOrNumber},    // would wait for a writer
        {"missing.mp3", errors::FileNotFound},
    };
    for (const auto& [name, number] : refused) {
        try {
            // This access falls back to reading when writing is not allowed; the fallback must not
            // let any of these names through either.
            folder.OpenFile(name, FileAccess::ReadWriteIfAllowed);
            ADD_FAILURE() << name << " was opened";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Record().Number, number) << name << ": " << failure.what();
        }
    }
    EXPECT_THROW(folder.OpenSubfolder("folder link"), Failure) << "a link entered as a folder";
}

TEST(FolderHandle, RefusesAPipeOrAFolderWithoutOpeningIt) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.m3u").c_str(), 0644), 0);
    fs::create_directory(dir / "folder.m3u");
    const FolderHandle folder = FolderHandle::Open(dir.Path());
    for (const char* name : {"pipe.m3u", "folder.m3u"}) {
        // A fresh watch for each name, set on the entry itself, so that an event can only come
        // from the call below.
        SCOPED_TRACE(name);
        // Opening a pipe, even without waiting, would let a writer that waits
        // for a reader go on, into a pipe that is closed at once.
        const UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        ASSERT_TRUE(watch);
        ASSERT_GE(::inotify_add_watch(watch.Get(), (dir / name).c_str(), IN_OPEN), 0);
        EXPECT_THROW(folder.OpenFile(name, FileAccess::Read), Failure);
        alignas(inotify_event) char events[4096];
        // The watch does not block, so with no event waiting the read fails at once. A result
        // above 0 would be an event, which means the entry was opened.
        EXPECT_LT(::read(watch.Get(), events, sizeof events), 0) << "it was opened";
    }
}

TEST(FileHandle, MakingAReadOnlyFileWritableReopensTheSameFileOnly) {
    TempDir dir;
    const std::string song = dir / "song.mp3";
    WriteBytes(song, "old");
    WriteBytes(dir / "other.mp3", "other");
    // Ownership has to change while the process still has root's rights. Mode 0444 then denies
    // writing even to the owner, who may still change the mode.
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        ASSERT_EQ(::chown(entry.path().c_str(), test::Nobody, test::Nobody), 0);
        ASSERT_EQ(::chmod(entry.path().c_str(), 0444), 0);
    }
    // The rename further down needs write permission in the folder, so the folder goes to the same
    // user.
    ASSERT_EQ(::chown(dir.Path().c_str(), test::Nobody, test::Nobody), 0);

    // Root may write whatever the mode says, so the file would open as writable and the reset
    // would not be tested.
    test::WithoutRootRights nobody;
    if (!nobody.Active()) GTEST_SKIP() << "cannot give up root's rights here";
    const FolderHandle folder = FolderHandle::Open(dir.Path());
    FileHandle file = folder.OpenFile("song.mp3", FileAccess::ReadWriteIfAllowed);
    ASSERT_FALSE(file.Writable());
    file.MakeWritable();
    ASSERT_TRUE(file.Writable());
    file.WriteAt(0, "new");
    EXPECT_EQ(ReadBytes(song), "new");
    struct stat info {};
    ASSERT_EQ(::stat(song.c_str(), &info), 0);
    // 0444 with the owner's 0200 added gives 0644; group and others stay without write permission.
    EXPECT_EQ(info.st_mode & 07777, 0644u) << "only the owner's write bit is added";

    // Another file put in its place between the open and the reset is not
    // what was opened, so it is not opened for writing.
    FileHandle swapped = folder.OpenFile("other.mp3", FileAccess::ReadWriteIfAllowed);
    // song.mp3 has mode 0644 by now, so permissions would allow this reopening. What must stop it
    // is that the name no longer leads to the file `swapped` holds.
    ASSERT_EQ(::rename(song.c_str(), (dir / "other.mp3").c_str()), 0);
    EXPECT_THROW(swapped.MakeWritable(), Failure);
    EXPECT_FALSE(swapped.Writable());
}

TEST(FolderHandle, ReplacingAFileRefusesLinksAndFoldersThatAreGone) {
    TempDir dir, outside;
    WriteBytes(outside / "target.txt", "outside");
    fs::create_symlink(outside / "target.txt", dir / "list.m3u");
    fs::create_directory(dir / "Gone");
    const FolderHandle folder = FolderHandle::Open(dir.Path());
    // Opened before the folder is removed: the handle outlives the name, and a replacement through
    // it must fail rather than create the path anew.
    const FolderHandle gone = folder.OpenSubfolder("Gone");
    fs::remove(dir / "Gone");

    EXPECT_THROW(folder.ReplaceFile("list.m3u", "new"), Failure);
    EXPECT_EQ(ReadBytes(outside / "target.txt"), "outside");
    EXPECT_TRUE(fs::is_symlink(dir / "list.m3u"));
    EXPECT_THROW(gone.ReplaceFile("list.m3u", "new"), Failure);
    EXPECT_FALSE(fs::exists(dir / "Gone")) << "the folder was made again";

    folder.ReplaceFile("new.m3u", "fresh");
    EXPECT_EQ(ReadBytes(dir / "new.m3u"), "fresh");
    // The refused replacements leave no temporary files behind.
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"list.m3u", "new.m3u"}));
}

TEST(FolderHandle, ReplacingAFileWithWhatItHoldsLeavesItUntouched) {
    TempDir dir;
    WriteBytes(dir / "list.m3u", "a.mp3\r\n");
    // Access time, then modification time, far enough in the past that any write would show.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "list.m3u").c_str(), old, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat((dir / "list.m3u").c_str(), &before), 0);
    const FolderHandle folder = FolderHandle::Open(dir.Path());

    folder.ReplaceFile("list.m3u", "a.mp3\r\n");
    struct stat after {};
    ASSERT_EQ(::stat((dir / "list.m3u").c_str(), &after), 0);
    // The same inode rules out a new file under the name, and the old time below rules out a write
    // in place. It takes both to show that nothing was done.
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
    EXPECT_EQ(after.st_mtim.tv_sec, old[1].tv_sec) << "written";

    // First the old content is the beginning of the new, then the new is the beginning of the old,
    // then nothing is left. A comparison over just the shorter length would take each for
    // unchanged.
    for (const std::string content : {"a.mp3\r\nb.mp3\r\n", "a.mp3\r", ""}) {
        folder.ReplaceFile("list.m3u", content);
        EXPECT_EQ(ReadBytes(dir / "list.m3u"), content);
    }
}

}  // namespace
}  // namespace korvalin
