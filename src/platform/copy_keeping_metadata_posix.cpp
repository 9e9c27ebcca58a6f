#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/copy_keeping_metadata.h"
#include "platform/posix_io.h"
#include "platform/retrying.h"

namespace korvalin {

namespace {

enum class Outcome { Done, NotOffered, Failed };

// The errors by which FICLONERANGE and copy_file_range say "not here" rather
// than "went wrong": no support in the file system or the kernel (EOPNOTSUPP,
// ENOTTY, ENOSYS), two file systems (EXDEV), ranges it will not take
// (EINVAL: not block-aligned, or a file grown since we looked), a swap file
// (ETXTBSY). The plain copy then either works or meets the real error itself.
bool NotOfferedHere(int error) {
    return error == EOPNOTSUPP || error == ENOTSUP || error == ENOTTY || error == ENOSYS ||
           error == EXDEV || error == EINVAL || error == ETXTBSY;
}

// Makes `to`'s range share the blocks of `from`'s. The length is exact rather
// than 0 ("to the end"): the source's last partial block is only taken where
// the range reaches the end of the file we measured, so a file that grew in
// the meantime is refused and copied instead of cloned past what we meant.
Outcome CloneRange(int from, std::uint64_t fromOffset, std::uint64_t length, int to,
                   std::uint64_t toOffset) {
    file_clone_range range{};
    range.src_fd = from;
    range.src_offset = fromOffset;
    range.src_length = length;
    range.dest_offset = toOffset;
    if (Retrying([&] { return ::ioctl(to, FICLONERANGE, &range); }) == 0) return Outcome::Done;
    return NotOfferedHere(errno) ? Outcome::NotOffered : Outcome::Failed;
}

// Copies byte ranges from one file to another: in the kernel with
// copy_file_range (no round trip through our memory, and a server-side copy
// on NFS) while it is offered, through a buffer once it is not.
class RangeCopier {
  public:
    RangeCopier(int from, int to) : from_(from), to_(to) {}

    // Copies `from`'s bytes [begin, end) to `to` at `toOffset`. A source that
    // ends before `end` is a failure (ENODATA): it got shorter while we copied.
    bool Copy(std::uint64_t begin, std::uint64_t end, std::uint64_t toOffset) {
        if (inKernel_) {
            switch (CopyInKernel(begin, end, toOffset)) {
                case Outcome::Done:
                    return true;
                case Outcome::Failed:
                    return false;
                case Outcome::NotOffered:
                    inKernel_ = false;
                    break;
            }
        }
        return CopyThroughBuffer(begin, end, toOffset);
    }

  private:
    static constexpr std::size_t BufferSize = 256 * 1024;

    // Advances `begin` and `toOffset` past what it copied, so that the
    // buffer goes on from there when the kernel gives up halfway.
    Outcome CopyInKernel(std::uint64_t& begin, std::uint64_t end, std::uint64_t& toOffset) {
        while (begin < end) {
            auto in = static_cast<off_t>(begin);
            auto out = static_cast<off_t>(toOffset);
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - begin, 1 << 30));
            const ssize_t copied =
                Retrying([&] { return ::copy_file_range(from_, &in, to_, &out, want, 0); });
            if (copied < 0) return NotOfferedHere(errno) ? Outcome::NotOffered : Outcome::Failed;
            if (copied == 0) {
                errno = ENODATA;
                return Outcome::Failed;
            }
            begin += static_cast<std::uint64_t>(copied);
            toOffset += static_cast<std::uint64_t>(copied);
        }
        return Outcome::Done;
    }

    bool CopyThroughBuffer(std::uint64_t begin, std::uint64_t end, std::uint64_t toOffset) {
        buffer_.resize(BufferSize);
        while (begin < end) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - begin, BufferSize));
            const ssize_t got = Retrying(
                [&] { return ::pread(from_, buffer_.data(), want, static_cast<off_t>(begin)); });
            if (got < 0) return false;
            if (got == 0) {
                errno = ENODATA;
                return false;
            }
            if (!WriteAllAt(to_, toOffset,
                            std::string_view(buffer_.data(), static_cast<std::size_t>(got)))) {
                return false;
            }
            begin += static_cast<std::uint64_t>(got);
            toOffset += static_cast<std::uint64_t>(got);
        }
        return true;
    }

    int from_;
    int to_;
    bool inKernel_ = true;
    std::vector<char> buffer_;
};

// Copies the data segments of `from`'s bytes [begin, end) to `to` at
// `toOffset` and skips its holes, which `to` (already `end` long) keeps as
// holes. A file system that cannot tell where its holes are (EINVAL) is
// copied whole.
bool CopyDataSegments(RangeCopier& copier, int from, std::uint64_t begin, std::uint64_t end,
                      std::uint64_t toOffset) {
    for (std::uint64_t position = begin; position < end;) {
        std::uint64_t dataBegin = position;
        std::uint64_t dataEnd = end;
        const off_t data = ::lseek(from, static_cast<off_t>(position), SEEK_DATA);
        if (data >= 0) {
            dataBegin = static_cast<std::uint64_t>(data);
            if (dataBegin >= end) return true;
            const off_t hole = ::lseek(from, data, SEEK_HOLE);
            if (hole >= 0) {
                dataEnd = std::min(static_cast<std::uint64_t>(hole), end);
            } else if (errno != EINVAL && errno != ENXIO) {
                return false;
            }
        } else if (errno == ENXIO) {
            return true;  // only a hole from here to the end
        } else if (errno != EINVAL && errno != EOPNOTSUPP) {
            return false;
        }
        if (!copier.Copy(dataBegin, dataEnd, toOffset + (dataBegin - begin))) return false;
        position = dataEnd;
    }
    return true;
}

// The names of `fd`'s extended attributes, one after another, each ending in
// '\0'; nothing with errno set when they cannot be listed.
std::optional<std::vector<char>> AttributeNames(int fd) {
    for (;;) {
        const ssize_t size = Retrying([&] { return ::flistxattr(fd, nullptr, 0); });
        if (size < 0) return std::nullopt;
        std::vector<char> names(static_cast<std::size_t>(size));
        if (size == 0) return names;
        const ssize_t got = Retrying([&] { return ::flistxattr(fd, names.data(), names.size()); });
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) return std::nullopt;
        // An attribute came between the two calls: measure again.
    }
}

// The value of `fd`'s attribute `name`; nothing with errno set when it
// cannot be read (ENODATA: it is not there).
std::optional<std::string> AttributeValue(int fd, const char* name) {
    for (;;) {
        const ssize_t size = Retrying([&] { return ::fgetxattr(fd, name, nullptr, 0); });
        if (size < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        if (size == 0) return value;
        const ssize_t got =
            Retrying([&] { return ::fgetxattr(fd, name, value.data(), value.size()); });
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) return std::nullopt;
        // The value grew between the two calls: measure again.
    }
}

// Names that are listed but are no metadata of the file to carry over (the
// same the system's /etc/xattr.conf skips): xfs shows root its stored form of
// the ACLs, capabilities and labels as trusted.SGI_* beside the names that
// stand for them (system.posix_acl_access...), meaningless on any other file
// system; and security.evm is the kernel's own, computed for every file.
bool CarriedOver(std::string_view name) {
    return !name.starts_with("trusted.SGI_") && !name.starts_with("xfsroot.") &&
           name != "security.evm";
}

}  // namespace

std::uint64_t FileSystemBlockSize(int fd) {
    struct statfs fileSystem {};
    if (Retrying([&] { return ::fstatfs(fd, &fileSystem); }) == 0 && fileSystem.f_bsize > 0) {
        return static_cast<std::uint64_t>(fileSystem.f_bsize);
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_blksize > 0) {
        return static_cast<std::uint64_t>(status.st_blksize);
    }
    return 4096;
}

bool CopyFileTail(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset) {
    struct stat source {};
    if (::fstat(from, &source) != 0) return false;
    const auto size = static_cast<std::uint64_t>(source.st_size);
    if (fromOffset > size) {
        errno = EINVAL;
        return false;
    }
    // Whatever lay behind the head goes, so that only the tail's data is
    // there; and a clone may only place the source's partial last block at
    // the destination's end.
    if (Retrying([&] { return ::ftruncate(to, static_cast<off_t>(toOffset)); }) != 0) return false;

    RangeCopier copier(from, to);
    const std::uint64_t block = std::max(FileSystemBlockSize(from), FileSystemBlockSize(to));
    if (fromOffset % block == toOffset % block) {
        // Copy up to the source's next block boundary, which is then also the
        // destination's, and share the rest.
        const std::uint64_t shareFrom = (fromOffset + block - 1) / block * block;
        if (shareFrom < size) {
            if (!copier.Copy(fromOffset, shareFrom, toOffset)) return false;
            toOffset += shareFrom - fromOffset;
            fromOffset = shareFrom;
            switch (CloneRange(from, fromOffset, size - fromOffset, to, toOffset)) {
                case Outcome::Done:
                    return true;
                case Outcome::Failed:
                    return false;
                case Outcome::NotOffered:
                    break;
            }
        }
    }
    // The full length first: the holes between the data we write then stay
    // holes, and xfs does not reserve blocks past an end that keeps moving.
    const std::uint64_t length = toOffset + (size - fromOffset);
    if (Retrying([&] { return ::ftruncate(to, static_cast<off_t>(length)); }) != 0) return false;
    return CopyDataSegments(copier, from, fromOffset, size, toOffset);
}

bool CopyExtendedAttributes(int from, int to) {
    const std::optional<std::vector<char>> names = AttributeNames(from);
    if (!names) return errno == ENOTSUP || errno == EOPNOTSUPP;  // none there, none to keep
    for (const char* name = names->data(); name < names->data() + names->size();
         name += std::strlen(name) + 1) {
        if (!CarriedOver(name)) continue;
        const std::optional<std::string> value = AttributeValue(from, name);
        if (!value) {
            if (errno == ENODATA) continue;  // removed since it was listed
            return false;
        }
        if (Retrying([&] { return ::fsetxattr(to, name, value->data(), value->size(), 0); }) == 0) {
            continue;
        }
        const int refusal = errno;
        const std::optional<std::string> present = AttributeValue(to, name);
        if (present && *present == *value) continue;
        errno = refusal;
        return false;
    }
    return true;
}

}  // namespace korvalin
