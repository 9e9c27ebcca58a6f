#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/retrying.h"
#include "platform/unique_fd.h"
#include "support/mounted_file_system.h"
#include "support/run_program.h"

namespace korvalin::test {

namespace {

// The full path of an installed program, looked up in PATH and in the sbin
// folders (which a root shell has in PATH, a test runner perhaps not).
std::optional<std::string> FindProgram(std::string_view name) {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::istringstream list(path);
        for (std::string folder; std::getline(list, folder, ':');) {
            if (!folder.empty()) folders.push_back(folder);
        }
    }
    for (const char* folder : {"/usr/local/sbin", "/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
        folders.emplace_back(folder);
    }
    for (const std::string& folder : folders) {
        std::string candidate = folder + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// The first line of a program's complaint, for a skip message.
std::string FirstLine(const std::string& text) {
    const std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "(no message)" : line;
}

// The mkfs arguments that make a file system quietly on an image, replacing
// whatever the file held.
std::vector<std::string> MakeArguments(FileSystemKind kind, const std::string& program,
                                       const std::string& image) {
    const char* force = kind == FileSystemKind::Ext4 || kind == FileSystemKind::Ext3 ? "-F" : "-f";
    return {program, "-q", force, image};
}

}  // namespace

MountedFileSystem::MountedFileSystem(FileSystemKind kind, std::uint64_t size,
                                     std::string_view options)
    : mountPoint_(work_ / "mount") {
    skipReason_ = Mount(kind, size, options);
    mounted_ = skipReason_.empty();
}

MountedFileSystem::~MountedFileSystem() {
    if (!mounted_) return;
    // A test that failed may still hold a file open there: then detach the
    // mount now, and the kernel finishes (and frees the loop device) once the
    // file is closed.
    if (Retrying([&] { return ::umount2(mountPoint_.c_str(), 0); }) != 0) {
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
}

std::string MountedFileSystem::Mount(FileSystemKind kind, std::uint64_t size,
                                     std::string_view options) {
    const std::string name(FileSystemName(kind));
    if (::geteuid() != 0) return "mounting " + name + " needs root";
    const std::optional<std::string> mount = FindProgram("mount");
    if (!mount) return "mount is not installed";
    std::error_code error;
    std::filesystem::create_directory(mountPoint_, error);
    if (error) return "cannot make the mount point: " + error.message();

    std::string source = name;
    std::string mountOptions = "size=" + std::to_string(size);
    if (kind != FileSystemKind::Tmpfs) {
        const std::string makerName = "mkfs." + name;
        const std::optional<std::string> maker = FindProgram(makerName);
        if (!maker) return makerName + " is not installed";
        source = work_ / "image";
        {
            UniqueFd image = OpenFd(source, O_WRONLY | O_CREAT | O_EXCL);
            if (!image || ::ftruncate(image.Get(), static_cast<off_t>(size)) != 0) {
                return "cannot make an image file: " + std::string(std::strerror(errno));
            }
        }
        const ProgramResult made = RunProgram(MakeArguments(kind, *maker, source));
        if (made.ExitCode != 0) return makerName + " failed: " + FirstLine(made.Err);
        // mount(8) sets the loop device to clear itself when it is unmounted.
        mountOptions = "loop";
    }
    if (!options.empty()) mountOptions += "," + std::string(options);
    const ProgramResult mounted =
        RunProgram({*mount, "-t", name, "-o", mountOptions, source, mountPoint_});
    if (mounted.ExitCode != 0) {
        return "mount -t " + name + " -o " + mountOptions + " failed: " + FirstLine(mounted.Err);
    }
    return {};
}

}  // namespace korvalin::test
