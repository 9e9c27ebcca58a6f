// The least file work a tagging run over a collection can do, to hold the
// program's own times against: walk the tree, open every MP3 file once, read
// its last 128 bytes and, when writing, write 128 bytes at its end (over an
// ID3v1 block that is there, else after the audio). Nothing else: no path
// splitting, no text rules, no log.
//
//   io_floor read FOLDER
//   io_floor write FOLDER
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

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "read" && mode != "write") {
        std::fprintf(stderr, "usage: io_floor read|write FOLDER\n");
        return 2;
    }
    const bool write = mode == "write";
    long files = 0;
    long failures = 0;
    std::vector<std::string> folders{argv[2]};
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
                ++files;
                if (!Touch(path, write)) ++failures;
            }
        }
        ::closedir(dir);
    }
    std::printf("%ld\n", files);
    if (failures != 0) {
        std::fprintf(stderr, "io_floor: %ld files or folders could not be gone through\n", failures);
        return 1;
    }
    return 0;
}
