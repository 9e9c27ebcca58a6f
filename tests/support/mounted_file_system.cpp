/*
 * Maps each kind of file system to the name its tools use.
 */
#include "support/mounted_file_system.h"

namespace korvalin::test {

std::string_view FileSystemName(FileSystemKind kind) {
    switch (kind) {
        case FileSystemKind::Tmpfs:
            return "tmpfs";
        case FileSystemKind::Ext4:
            return "ext4";
        case FileSystemKind::Ext3:
            return "ext3";
        case FileSystemKind::Xfs:
            return "xfs";
        case FileSystemKind::Btrfs:
            return "btrfs";
    }
    // Reached only by a value outside the enumeration; without a default label, compilers can warn
    // about a kind left out above.
    return "unknown";
}

}  // namespace korvalin::test
