#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/copy_keeping_metadata.h"
#include "platform/unique_fd.h"
#include "support/mounted_file_system.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::FileSystemKind;
using test::MountedFileSystem;
using test::RandomBytes;
using test::ReadBytes;
using test::TempDir;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

// A file system to run on; no kind is the machine's own temporary folder.
struct Place {
    const char* Name;
    std::optional<FileSystemKind> Kind;
    // Whether an aligned tail is to share its blocks with the source; not
    // checked on the machine's disk, which may be any file system.
    std::optional<bool> SharesBlocks;
};

const Place Disk{"disk", std::nullopt, std::nullopt};
const Place Places[] = {
    Disk,
    {"tmpfs", FileSystemKind::Tmpfs, false},
    {"ext4", FileSystemKind::Ext4, false},
    {"xfs", FileSystemKind::Xfs, true},
    {"btrfs", FileSystemKind::Btrfs, true},
};

// A folder on a place: a mounted file system of the kind, or a temporary
// folder on the disk.
class Folder {
  public:
    explicit Folder(const Place& place, std::uint64_t size = MountedFileSystem::DefaultSize,
                    std::string_view options = {}) {
        if (place.Kind) mount_.emplace(*place.Kind, size, options);
    }
    std::string SkipReason() const { return mount_ ? mount_->SkipReason() : std::string(); }
    std::string operator/(std::string_view name) const {
        return mount_ ? *mount_ / name : temp_ / name;
    }

  private:
    TempDir temp_;
    std::optional<MountedFileSystem> mount_;
};

UniqueFd Create(const std::string& path, mode_t mode = 0644) {
    return UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
}

void WriteAt(int fd, std::string_view bytes, std::uint64_t offset) {
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
}

std::uint64_t SizeOf(int fd) {
    struct stat status {};
    EXPECT_EQ(::fstat(fd, &status), 0);
    return static_cast<std::uint64_t>(status.st_size);
}

// How many bytes of the file lie in extents it shares with another file, as
// FIEMAP reports them; 0 where the file system has no FIEMAP (tmpfs).
std::uint64_t SharedBytes(int fd) {
    constexpr unsigned Count = 64;
    std::vector<std::uint64_t> storage(
        (sizeof(fiemap) + Count * sizeof(fiemap_extent)) / sizeof(std::uint64_t) + 1);
    auto* map = reinterpret_cast<fiemap*>(storage.data());
    std::uint64_t shared = 0;
    for (std::uint64_t start = 0;;) {
        *map = fiemap{};
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = Count;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) return shared;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED) shared += extent.fe_length;
            if (extent.fe_flags & FIEMAP_EXTENT_LAST) return shared;
            start = extent.fe_logical + extent.fe_length;
        }
    }
}

// Every extended attribute of the file with its value.
std::map<std::string, std::string> Attributes(int fd) {
    std::map<std::string, std::string> attributes;
    std::string names(64 * KiB, '\0');
    const ssize_t length = ::flistxattr(fd, names.data(), names.size());
    EXPECT_GE(length, 0) << std::strerror(errno);
    names.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        std::string value(64 * KiB, '\0');
        const ssize_t size = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        EXPECT_GE(size, 0) << name;
        value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
        attributes[name] = value;
    }
    return attributes;
}

bool SetAttribute(int fd, const std::string& name, std::string_view value) {
    return ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0;
}

// The value of system.posix_acl_access for user::rw- user:<user>:r--
// group::r-- mask::r-- other::---, mode 0640: a version word (2), then each
// entry as tag, permissions and id, little-endian, sorted by tag.
std::string AccessAclWithNamedUser(std::uint32_t user) {
    constexpr std::uint32_t NoId = 0xFFFFFFFF;
    const struct {
        std::uint16_t Tag, Permissions;
        std::uint32_t Id;
    } entries[] = {
        {0x01, 6, NoId}, {0x02, 4, user}, {0x04, 4, NoId}, {0x10, 4, NoId}, {0x20, 0, NoId}};
    std::string value;
    const auto put = [&](std::uint32_t number, int bytes) {
        for (int i = 0; i < bytes; ++i) value.push_back(static_cast<char>(number >> (8 * i)));
    };
    put(2, 4);
    for (const auto& entry : entries) {
        put(entry.Tag, 2);
        put(entry.Permissions, 2);
        put(entry.Id, 4);
    }
    return value;
}

// Where the source lies: on the same file system as the copy (where clones
// and copy_file_range work), and on another one (where neither does and the
// bytes go through a buffer).
std::vector<const Folder*> Sources(const Place& place, const Folder& here, const Folder& disk) {
    if (!place.Kind) return {&here};
    return {&here, &disk};
}

class OnEachFileSystem : public testing::TestWithParam<Place> {};

std::uint64_t RoundUp(std::uint64_t offset, std::uint64_t block) {
    return (offset + block - 1) / block * block;
}

// A head of 'H's, and behind it stale bytes the copy must drop.
void WriteHeadAndLeftovers(int fd, std::uint64_t headSize) {
    WriteAt(fd, std::string(headSize, 'H'), 0);
    WriteAt(fd, std::string(200 * KiB, 'L'), headSize);
}

TEST_P(OnEachFileSystem, TailLandsBehindTheHeadAndSharesBlocksWhereAligned) {
    const Place& place = GetParam();
    Folder here(place);
    if (!here.SkipReason().empty()) GTEST_SKIP() << here.SkipReason();
    Folder disk(Disk);
    // Not a whole number of blocks, so that the last block is a partial one.
    const std::uint64_t size = 5 * 64 * KiB + 1234;
    const std::string content = RandomBytes(size, 7);
    // xfs and btrfs here have 4 KiB blocks, the ext4 image 1 KiB ones.
    const struct {
        std::uint64_t From, To;
    } cases[] = {
        {0, 0},                // the whole file
        {4096, 8192},          // both offsets on block boundaries
        {1000, 1000 + 4096},   // shifted by a whole block: all but the first piece shared
        {1000, 333},           // no common alignment: copied
        {4096, 4096 + 512},    // shifted by less than a block
        {5 * 64 * KiB, 4096},  // just the partial last block
        {size, 700},           // nothing behind the head
    };
    for (const Folder* source : Sources(place, here, disk)) {
        const bool sameFileSystem = source == &here;
        test::WriteBytes(*source / "source.mp3", content);
        const UniqueFd from = OpenFd(*source / "source.mp3", O_RDONLY);
        ASSERT_TRUE(from);
        for (const auto& copy : cases) {
            SCOPED_TRACE(testing::Message()
                         << (sameFileSystem ? "same" : "other") << " file system, from "
                         << copy.From << " to " << copy.To);
            const UniqueFd to = Create(here / "copy.mp3");
            ASSERT_TRUE(to);
            WriteHeadAndLeftovers(to.Get(), copy.To);

            ASSERT_TRUE(CopyFileTail(from.Get(), copy.From, to.Get(), copy.To))
                << std::strerror(errno);

            EXPECT_EQ(SizeOf(to.Get()), copy.To + size - copy.From);
            EXPECT_TRUE(ReadBytes(here / "copy.mp3") ==
                        std::string(copy.To, 'H') + content.substr(copy.From));
            if (!place.SharesBlocks) continue;
            const bool shares = *place.SharesBlocks && sameFileSystem &&
                                copy.From % 4096 == copy.To % 4096 &&
                                RoundUp(copy.From, 4096) < size;
            if (shares) {
                EXPECT_EQ(FileSystemBlockSize(to.Get()), 4096U);
                EXPECT_GE(SharedBytes(to.Get()), size - RoundUp(copy.From, 4096));
            } else {
                EXPECT_EQ(SharedBytes(to.Get()), 0U);
            }
        }
        EXPECT_TRUE(ReadBytes(*source / "source.mp3") == content) << "the source changed";
    }
}

TEST_P(OnEachFileSystem, HoleStaysAHoleWhereTheBlocksAllow) {
    const Place& place = GetParam();
    Folder here(place);
    if (!here.SkipReason().empty()) GTEST_SKIP() << here.SkipReason();
    Folder disk(Disk);
    // 64 KiB of data, a hole of almost 8 MiB, 64 KiB and a bit of data, and
    // a hole of 1 MiB at the end, which no data segment reaches.
    const std::string first = RandomBytes(64 * KiB, 1);
    const std::string second = RandomBytes(64 * KiB + 100, 2);
    const std::uint64_t secondAt = 8 * MiB;
    const std::uint64_t size = secondAt + second.size() + MiB;
    const std::string content =
        first + std::string(secondAt - first.size(), '\0') + second + std::string(MiB, '\0');
    const struct { std::uint64_t From, To; } cases[] = {{0, 0}, {4096, 8192}, {1000, 333}};

    for (const Folder* source : Sources(place, here, disk)) {
        const UniqueFd from = Create(*source / "sparse.mp3");
        ASSERT_TRUE(from);
        WriteAt(from.Get(), first, 0);
        WriteAt(from.Get(), second, secondAt);
        ASSERT_EQ(::ftruncate(from.Get(), static_cast<off_t>(size)), 0);
        ASSERT_EQ(::fsync(from.Get()), 0);
        for (const auto& copy : cases) {
            SCOPED_TRACE(testing::Message()
                         << (source == &here ? "same" : "other") << " file system, from "
                         << copy.From << " to " << copy.To);
            const UniqueFd to = Create(here / "copy.mp3");
            ASSERT_TRUE(to);
            WriteHeadAndLeftovers(to.Get(), copy.To);

            ASSERT_TRUE(CopyFileTail(from.Get(), copy.From, to.Get(), copy.To))
                << std::strerror(errno);
            ASSERT_EQ(::fsync(to.Get()), 0);

            EXPECT_EQ(SizeOf(to.Get()), copy.To + size - copy.From);
            EXPECT_TRUE(ReadBytes(here / "copy.mp3") ==
                        std::string(copy.To, 'H') + content.substr(copy.From));
            // The hole moved by the shift, less a block (up to 4 KiB) at
            // either end that shares bytes with data.
            const std::uint64_t holeBegin = copy.To + first.size() - copy.From + 4 * KiB;
            const std::uint64_t holeEnd = copy.To + secondAt - copy.From - 4 * KiB;
            const off_t data = ::lseek(to.Get(), static_cast<off_t>(holeBegin), SEEK_DATA);
            ASSERT_GE(data, 0) << std::strerror(errno);
            EXPECT_GE(static_cast<std::uint64_t>(data), holeEnd) << "the hole was filled";
        }
    }
}

TEST_P(OnEachFileSystem, AttributesAndAccessAclArrive) {
    const Place& place = GetParam();
    Folder here(place);
    if (!here.SkipReason().empty()) GTEST_SKIP() << here.SkipReason();
    const Place other{"tmpfs", FileSystemKind::Tmpfs, false};
    Folder elsewhere(other);
    if (!elsewhere.SkipReason().empty()) GTEST_SKIP() << elsewhere.SkipReason();
    const UniqueFd from = Create(here / "source.mp3", 0600);
    ASSERT_TRUE(from);
    ASSERT_TRUE(SetAttribute(from.Get(), "user.korvalin.text", "Artist - Song"));
    ASSERT_TRUE(SetAttribute(from.Get(), "user.korvalin.empty", ""));
    ASSERT_TRUE(SetAttribute(from.Get(), "user.korvalin.binary", std::string("\0\xff\0end", 6)));
    ASSERT_TRUE(SetAttribute(from.Get(), "system.posix_acl_access", AccessAclWithNamedUser(1234)))
        << std::strerror(errno);
    struct stat source {};
    ASSERT_EQ(::fstat(from.Get(), &source), 0);
    ASSERT_EQ(source.st_mode & 07777, 0640U) << "the ACL sets the mode";
    const std::map<std::string, std::string> attributes = Attributes(from.Get());
    for (const char* name : {"user.korvalin.text", "user.korvalin.empty", "user.korvalin.binary",
                             "system.posix_acl_access"}) {
        ASSERT_TRUE(attributes.contains(name)) << name;
    }

    for (const Folder* folder : {&here, &elsewhere}) {
        SCOPED_TRACE(folder == &here ? "same file system" : "onto a tmpfs");
        // As the caller does it: the mode first, then the attributes.
        const UniqueFd to = Create(*folder / "copy.mp3", 0600);
        ASSERT_TRUE(to);
        ASSERT_EQ(::fchmod(to.Get(), source.st_mode & 07777), 0);
        ASSERT_TRUE(CopyExtendedAttributes(from.Get(), to.Get())) << std::strerror(errno);

        // xfs lists its stored form of the ACL too (to root), which makes no
        // sense anywhere else.
        std::map<std::string, std::string> expected = attributes;
        if (folder == &elsewhere)
            std::erase_if(expected, [](const auto& attribute) {
                return attribute.first.starts_with("trusted.SGI_");
            });
        EXPECT_EQ(Attributes(to.Get()), expected);
        struct stat copy {};
        ASSERT_EQ(::fstat(to.Get(), &copy), 0);
        EXPECT_EQ(copy.st_mode & 07777, 0640U);
    }
}

void PrintTo(const Place& place, std::ostream* out) { *out << place.Name; }

INSTANTIATE_TEST_SUITE_P(Places, OnEachFileSystem, testing::ValuesIn(Places),
                         [](const testing::TestParamInfo<Place>& info) {
                             return std::string(info.param.Name);
                         });

TEST(CopyExtendedAttributes, RefusedAttributeFailsUnlessItsValueIsAlreadyThere) {
    // A tmpfs of three inodes (its root, the copy, one spare) has room for
    // about 1 KiB of user attributes, charged before the old value is given
    // back: a 600-byte value then fits once and cannot be set a second time.
    const std::string tight = "nr_inodes=3";
    const std::string large(20 * KiB, 'v');
    const struct {
        const char* Name;
        Place Destination;
        std::string Options;
        std::string Attribute;
        std::string Value;
        std::optional<std::string> AlreadyThere;
        int Error;  // 0: success
    } cases[] = {
        {"ACL onto btrfs without ACLs",
         {"btrfs", FileSystemKind::Btrfs, true},
         "noacl",
         "system.posix_acl_access",
         AccessAclWithNamedUser(1234),
         std::nullopt,
         EOPNOTSUPP},
        {"20 KiB value onto btrfs",
         {"btrfs", FileSystemKind::Btrfs, true},
         "",
         "user.large",
         large,
         std::nullopt,
         ENOSPC},
        {"20 KiB value onto 1 KiB blocks of ext4",
         {"ext4", FileSystemKind::Ext4, false},
         "",
         "user.large",
         large,
         std::nullopt,
         ENOSPC},
        {"new value onto a full tmpfs",
         {"tmpfs", FileSystemKind::Tmpfs, false},
         tight,
         "user.korvalin",
         std::string(600, 'y'),
         std::string(600, 'x'),
         ENOSPC},
        {"same value onto a full tmpfs",
         {"tmpfs", FileSystemKind::Tmpfs, false},
         tight,
         "user.korvalin",
         std::string(600, 'x'),
         std::string(600, 'x'),
         0},
    };
    std::string skipped;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        // The source on a tmpfs, which takes values of up to 64 KiB.
        Folder sourceFolder({"tmpfs", FileSystemKind::Tmpfs, false});
        Folder destinationFolder(row.Destination, MountedFileSystem::DefaultSize, row.Options);
        for (const Folder* folder : {&sourceFolder, &destinationFolder}) {
            if (!folder->SkipReason().empty()) {
                skipped += std::string(row.Name) + ": " + folder->SkipReason() + "\n";
            }
        }
        if (!sourceFolder.SkipReason().empty() || !destinationFolder.SkipReason().empty()) continue;
        const UniqueFd from = Create(sourceFolder / "source.mp3", 0640);
        const UniqueFd to = Create(destinationFolder / "copy.mp3", 0640);
        ASSERT_TRUE(from && to);
        ASSERT_TRUE(SetAttribute(from.Get(), "user.first", "kept"));
        ASSERT_TRUE(SetAttribute(from.Get(), row.Attribute, row.Value)) << std::strerror(errno);
        if (row.AlreadyThere) {
            ASSERT_TRUE(SetAttribute(to.Get(), row.Attribute, *row.AlreadyThere));
        }
        ASSERT_FALSE(SetAttribute(to.Get(), row.Attribute, row.Value))
            << "this destination was to refuse the value";

        errno = 0;
        const bool copied = CopyExtendedAttributes(from.Get(), to.Get());
        if (row.Error == 0) {
            EXPECT_TRUE(copied) << std::strerror(errno);
            EXPECT_EQ(Attributes(to.Get()), Attributes(from.Get()));
        } else {
            EXPECT_FALSE(copied);
            EXPECT_EQ(errno, row.Error) << std::strerror(errno);
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST(CopyFileTail, FailureIsReportedWithErrno) {
    Folder full({"tmpfs", FileSystemKind::Tmpfs, false}, 1 * MiB);
    if (!full.SkipReason().empty()) GTEST_SKIP() << full.SkipReason();
    TempDir disk;
    test::WriteBytes(disk / "source.mp3", RandomBytes(2 * MiB, 3));
    const UniqueFd from = OpenFd(disk / "source.mp3", O_RDONLY);
    const UniqueFd to = Create(full / "copy.mp3");
    ASSERT_TRUE(from && to);

    errno = 0;
    EXPECT_FALSE(CopyFileTail(from.Get(), 4096, to.Get(), 4096));
    EXPECT_EQ(errno, ENOSPC) << std::strerror(errno);

    errno = 0;
    EXPECT_FALSE(CopyFileTail(from.Get(), 2 * MiB + 1, to.Get(), 0)) << "beyond the end";
    EXPECT_EQ(errno, EINVAL) << std::strerror(errno);
}

}  // namespace
}  // namespace korvalin
