#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace korvalin::test {

// Ext3: files without extents, which the ext4 driver mounts as such and
// which cannot have space inserted, unlike ext4's own.
enum class FileSystemKind { Tmpfs, Ext4, Ext3, Xfs, Btrfs };

// The name mount(8) and mkfs know the kind by: "tmpfs", "ext4", "ext3", "xfs",
// "btrfs".
std::string_view FileSystemName(FileSystemKind kind);

// A real file system of its own for a test, mounted on a fresh folder for as
// long as the object lives: a tmpfs limited to `size` bytes, or a new image
// file of `size` bytes (sparse, in a temporary folder) made by mkfs and
// mounted through a loop device. `options` are added to the mount options
// ("nr_inodes=3", "noacl").
//
// Mounting needs root, the mkfs program, loop devices and the kernel's
// support; where one of them is missing, Mounted() is false and SkipReason()
// says which, for GTEST_SKIP(). The destructor unmounts, lazily when a file
// is still open there, and the loop device goes with the mount.
class MountedFileSystem {
  public:
    // 300 MiB is the smallest xfs that mkfs.xfs makes; the image stays
    // sparse, so it costs the disk only what is written.
    static constexpr std::uint64_t DefaultSize = 300ULL << 20;

    explicit MountedFileSystem(FileSystemKind kind, std::uint64_t size = DefaultSize,
                               std::string_view options = {});
    ~MountedFileSystem();
    MountedFileSystem(const MountedFileSystem&) = delete;
    MountedFileSystem& operator=(const MountedFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    // Why it is not mounted; empty when it is.
    const std::string& SkipReason() const { return skipReason_; }
    // The folder it is mounted on.
    const std::string& Path() const { return mountPoint_; }
    // Path of `name` inside it.
    std::string operator/(std::string_view name) const {
        return mountPoint_ + "/" + std::string(name);
    }

  private:
    // Makes and mounts the file system; the reason when that cannot be done.
    std::string Mount(FileSystemKind kind, std::uint64_t size, std::string_view options);

    TempDir work_;  // holds the image and the mount point; removed after the unmount
    std::string mountPoint_;
    std::string skipReason_;
    bool mounted_ = false;
};

}  // namespace korvalin::test
