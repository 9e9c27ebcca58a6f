/*
 * Runs whole batches of start rewrites on real file systems and looks at what the files keep:
 * bytes, inode, hard links, extended attributes and holes. A test asks its fixture for a folder,
 * which may have to be mounted first, opens the files, asks the batch for the unit by which a
 * start can grow, adds the rewrites and commits them. The expected outcome then depends on one
 * flag of the place: files are changed in place where space can be inserted, and replaced by
 * copies elsewhere. A second test lets a thread append to a file while its start grows again and
 * again.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "durable/start_rewrite_batch.h"
#include "platform/file_access.h"
#include "support/mounted_file_system.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::FileSystemKind;
using test::RandomBytes;
using test::ReadBytes;
using test::WriteBytes;

// A failed stat is reported but does not end the test; the caller then gets a structure of zeros.
struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// An attribute that is missing or cannot be read gives an empty string. Values longer than 256
// bytes do not fit and count as unreadable.
std::string Attribute(const std::string& path, const char* name) {
    std::string value(256, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    return value;
}

// Where a batch works: the test machine's disk (ext4), or a file system the
// test mounts. Where space can be inserted, files keep their inode; elsewhere
// they are replaced by copies, also on ext3, where the file system says it
// can insert space and then refuses each file (it has no extents).
struct Place {
    std::string Name;
    std::optional<FileSystemKind> Kind;  // none: the test disk
    // Decides what the tests expect: the same inode if true, a new one if false.
    bool Inserts;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Place.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const Place& place, std::ostream* out) { *out << place.Name; }

// The mounted file system is a member, so it lives until the test that asked for it is over.
// Folder() has to be called before SkipReason(), which has nothing to tell until a mount was
// tried.
class Places : public testing::TestWithParam<Place> {
  protected:
    // The folder the files go in; empty (and the test skipped) where the file
    // system cannot be had.
    std::string Folder() {
        if (!GetParam().Kind) return disk_.Path();
        mounted_.emplace(*GetParam().Kind);
        if (!mounted_->Mounted()) return {};
        return mounted_->Path();
    }
    std::string SkipReason() const { return mounted_ ? mounted_->SkipReason() : ""; }

  private:
    test::TempDir disk_;
    std::optional<test::MountedFileSystem> mounted_;
};

struct Planned {
    std::string Name;
    std::string OldStart;
    std::string Rest;
    std::string NewStart;
};

TEST_P(Places, AGrownStartKeepsTheFilesLinksAttributesAndHoles) {
    const std::string folder = Folder();
    if (folder.empty()) GTEST_SKIP() << SkipReason();
    test::TempDir journals;
    const std::string rest = RandomBytes(70000, 1);
    // Each file stands for one thing that a rewrite could lose. The empty NewStart is filled in
    // later, once the batch has told the unit for the opened file.
    std::vector<Planned> files = {
        {"untagged.mp3", "", rest, {}}, {"tagged.mp3", "ID3" + RandomBytes(300, 2), rest, {}},
        {"linked.mp3", "", rest, {}},   {"attributes.mp3", "", rest, {}},
        {"sparse.mp3", "", {}, {}},
    };
    std::map<std::string, ino_t> inodes;
    for (Planned& file : files) {
        const std::string path = folder + "/" + file.Name;
        WriteBytes(path, file.OldStart + file.Rest);
        if (file.Name == "sparse.mp3") {
            // 4 KiB of audio, a 16 MiB hole, 4 KiB of audio.
            const int fd = ::open(path.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, rest.data(), 4096, 0), 4096);
            // The first piece ends at 4096 and this one begins 16 MiB after that, so nothing is
            // ever written between them and no blocks are needed there.
            ASSERT_EQ(::pwrite(fd, rest.data(), 4096, (16 << 20) + 4096), 4096);
            ::close(fd);
            // The hole reads as zeros, so the expected content has to be read back from the file
            // rather than put together from the two pieces.
            file.Rest = ReadBytes(path);
        }
        inodes[file.Name] = StatOf(path).st_ino;
    }
    fs::create_hard_link(folder + "/linked.mp3", folder + "/linked twin.mp3");
    ASSERT_EQ(::setxattr((folder + "/attributes.mp3").c_str(), "user.rating", "5", 1, 0), 0)
        << "the file system takes no user attributes";

    // Declared outside the block because the batch must be gone before the checks: they also look
    // for journals that it left behind.
    std::vector<StartRewriteBatch::Failed> failed;
    {
        StartRewriteBatch batch(journals.Path(), folder);
        const FolderHandle handle = FolderHandle::Open(folder);
        for (Planned& file : files) {
            FileHandle opened = handle.OpenFile(file.Name, FileAccess::ReadWrite);
            const std::uint64_t unit = batch.GrowthUnit(opened);
            // The new start is longer than the old one by exactly one unit. For the tagged file,
            // with an old start of 303 bytes, that is "ID3" and 300 + unit times 'n', together 303
            // + unit.
            file.NewStart = "ID3" + std::string(file.OldStart.size() + unit - 3, 'n');
            batch.Add(std::move(opened), file.NewStart, file.OldStart);
        }
        failed = batch.Commit();
    }

    const bool inserts = GetParam().Inserts;
    for (const Planned& file : files) {
        SCOPED_TRACE(file.Name);
        const std::string path = folder + "/" + file.Name;
        // The hard-linked file is refused only where a copy would be needed; in place, both names
        // see the change.
        const bool refused = !inserts && file.Name == "linked.mp3";
        EXPECT_TRUE(ReadBytes(path) ==
                    (refused ? file.OldStart + file.Rest : file.NewStart + file.Rest))
            << "the file does not hold what it should";
        // The inode stays the same in two cases: the file was changed in place, or it was refused
        // and not touched at all. A copy brings a new one.
        EXPECT_EQ(StatOf(path).st_ino == inodes[file.Name], inserts || refused)
            << "kept its inode or not";
    }
    if (inserts) {
        EXPECT_TRUE(failed.empty())
            << failed.front().Path << ": " << failed.front().Error.Description;
        EXPECT_EQ(ReadBytes(folder + "/linked twin.mp3"), ReadBytes(folder + "/linked.mp3"))
            << "the other name of the file sees the new tag too";
    } else {
        // A copy would leave the other name with the old tag: refused.
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].Path, folder + "/linked.mp3");
        EXPECT_NE(failed[0].Error.Description.find("hard links"), std::string::npos)
            << failed[0].Error.Description;
    }
    EXPECT_EQ(Attribute(folder + "/attributes.mp3", "user.rating"), "5");
    // st_blocks counts units of 512 bytes. The file is more than 16 MiB long, so using less than 1
    // MiB on disk shows that the hole survived, in place or in a copy.
    EXPECT_LT(StatOf(folder + "/sparse.mp3").st_blocks * 512, 1 << 20) << "the hole was filled";
    EXPECT_EQ(test::NamesIn(journals.Path()), std::vector<std::string>{})
        << "a journal outlived its run";
}

// Another program appending to a file while its tag grows in place loses
// nothing: the insertion and the appends take turns on the file.
// (A copy refuses a file written meanwhile instead: see FileHandle's tests.)
class InsertingPlaces : public Places {};

TEST_P(InsertingPlaces, WhatAnotherProgramAppendsMeanwhileIsKept) {
    const std::string folder = Folder();
    if (folder.empty()) GTEST_SKIP() << SkipReason();
    test::TempDir journals;
    const std::string path = folder + "/growing.mp3";
    const std::string audio = RandomBytes(100000, 3);
    WriteBytes(path, audio);

    std::atomic<bool> stop = false;
    // Written by the thread alone and read after join(), so it needs no lock.
    std::string appended;
    std::thread appender([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        // At least 50 chunks are tried even if the rounds finish first, so the test does not pass
        // for want of appends. If the file could not be opened, the loop ends at once.
        for (int i = 0; fd >= 0 && (!stop || i < 50); ++i) {
            const std::string chunk = "<" + std::to_string(i) + ">";
            // Only a chunk written whole is expected in the file later. Its number shows in a
            // failure which appends are missing or out of order.
            if (::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size())) {
                appended += chunk;
            }
        }
        ::close(fd);
    });
    std::string newStart;
    for (int round = 0; round < 20; ++round) {
        StartRewriteBatch batch(journals.Path(), folder);
        FileHandle file = FileHandle::Open(path, FileAccess::ReadWrite);
        const std::uint64_t unit = batch.GrowthUnit(file);
        // The start written in one round is the old start of the next. The first round begins with
        // none and writes one unit of 'a', the second replaces that by two units of 'b', and so on
        // up to 't'.
        const std::string oldStart = newStart;
        newStart = std::string(oldStart.size() + unit, static_cast<char>('a' + round));
        batch.Add(std::move(file), newStart, oldStart);
        const auto failed = batch.Commit();
        ASSERT_TRUE(failed.empty()) << failed.front().Error.Description;
    }
    stop = true;
    appender.join();
    // After the join nothing writes to the file any more. The appended chunks must follow the
    // audio in the order they were written, with the start of the last round before it.
    EXPECT_TRUE(ReadBytes(path) == newStart + audio + appended) << "appended bytes were lost";
}

INSTANTIATE_TEST_SUITE_P(FileSystems, Places,
                         testing::Values(Place{"disk", std::nullopt, true},
                                         Place{"xfs", FileSystemKind::Xfs, true},
                                         Place{"tmpfs", FileSystemKind::Tmpfs, false},
                                         Place{"btrfs", FileSystemKind::Btrfs, false},
                                         Place{"ext3", FileSystemKind::Ext3, false}),
                         [](const testing::TestParamInfo<Place>& info) { return info.param.Name; });
// Takes just the places whose flag is true, since the test expects the batch to succeed despite
// the appends.
INSTANTIATE_TEST_SUITE_P(FileSystems, InsertingPlaces,
                         testing::Values(Place{"disk", std::nullopt, true},
                                         Place{"xfs", FileSystemKind::Xfs, true}),
                         [](const testing::TestParamInfo<Place>& info) { return info.param.Name; });

}  // namespace
}  // namespace korvalin
