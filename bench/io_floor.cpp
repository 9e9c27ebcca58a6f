// The least file work a tagging run over a collection can do, to hold the
// program's own times against: walk the tree, open every MP3 file once, read
// its last 128 bytes and, when writing, write 128 bytes at its end (over an
// ID3v1 block that is there, else after the audio). Nothing else: no path
// splitting, no text rules, no log.
//
// The replace variant is the least work of putting a new tag in front of the
// audio without ever leaving a file half written: a copy beside the file
// holding 4 KiB of tag space and the whole file, synced, renamed over it.
//
//   io_floor read FOLDER
//   io_floor write FOLDER
//   io_floor replace FOLDER
//
// Prints the number of MP3 files it went through.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t BlockSize = 128;

bool IsMp3(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr && ::strcasecmp(dot + 1, "mp3") == 0;
}

// Returns false when the file could not be gone through.
bool Touch(const std::string& path, bool write) {
    const int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return false;
    bool done = false;
    struct stat info {};
    char block[BlockSize];
    if (::fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(BlockSize)) {
        const off_t last = info.st_size - static_cast<off_t>(BlockSize);
        done = ::pread(fd, block, BlockSize, last) == static_cast<ssize_t>(BlockSize);
        if (done && write) {
            const off_t at = std::memcmp(block, "TAG", 3) == 0 ? last : info.st_size;
            std::memcpy(block, "TAG", 3);
            done = ::pwrite(fd, block, BlockSize, at) == static_cast<ssize_t>(BlockSize);
        }
    }
    return ::close(fd) == 0 && done;
}

bool Replace(const std::string& path) {
    const int from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    const std::string copyPath = path + ".floor-copy";
    const int to = ::open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool done = false;
    if (to >= 0) {
        static const char tagSpace[4096] = {};
        done = ::write(to, tagSpace, sizeof tagSpace) == static_cast<ssize_t>(sizeof tagSpace);
        off_t offset = 0;
        ssize_t copied = 1;
        while (done && copied > 0) {
            copied = ::copy_file_range(from, &offset, to, nullptr, std::size_t{1} << 30, 0);
            done = copied >= 0;
        }
        done = ::fsync(to) == 0 && done;
        done = ::close(to) == 0 && done;
        done = done && ::rename(copyPath.c_str(), path.c_str()) == 0;
    }
    return ::close(from) == 0 && done;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "read" && mode != "write" && mode != "replace") {
        std::fprintf(stderr, "usage: io_floor read|write|replace FOLDER\n");
        return 2;
    }
    const bool write = mode == "write";
    long files = 0;
    long failures = 0;
    std::vector<std::string> folders{argv[2]};
    std::vector<std::string> mp3Files;
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            ++failures;
            continue;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::string path = folder + '/' + entry->d_name;
            if (entry->d_type == DT_DIR) {
                folders.push_back(std::move(path));
            } else if (entry->d_type == DT_REG && IsMp3(entry->d_name)) {
                mp3Files.push_back(std::move(path));
            }
        }
        ::closedir(dir);
        // A folder's files are gone through once it has been read, so that the
        // replacing variant never meets its own renamed files in the listing.
        for (const std::string& path : mp3Files) {
            const bool done = mode == "replace" ? Replace(path) : Touch(path, write);
            if (!done) ++failures;
        }
        files += static_cast<long>(mp3Files.size());
        mp3Files.clear();
    }
    std::printf("%ld\n", files);
    if (failures != 0) {
        std::fprintf(stderr, "io_floor: %ld files or folders could not be gone through\n",
                     failures);
        return 1;
    }
    return 0;
}
