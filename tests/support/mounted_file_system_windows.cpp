#include "support/mounted_file_system.h"

namespace korvalin::test {

// Windows mounts no file system image for a test (no tmpfs, no loop devices,
// no mkfs for these kinds): the tests that need one skip with the reason.
MountedFileSystem::MountedFileSystem(FileSystemKind kind, std::uint64_t, std::string_view)
    : skipReason_("Windows cannot mount a " + std::string(FileSystemName(kind)) +
                  " file system for a test") {}

MountedFileSystem::~MountedFileSystem() = default;

}  // namespace korvalin::test
