#include "platform/file_operations.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/path_functions.h"
#include "platform/c_file.h"
#include "platform/file_search.h"
#include "platform/hooks.h"
#include "platform/trash.h"
#include "platform/unique_fd.h"

namespace korvalin {

namespace {

// The NUL-separated entries of `list`, without empty ones.
std::vector<std::string> SplitAtNul(const std::string& list) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\0', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) paths.emplace_back(list, start, end - start);
        start = end + 1;
    }
    return paths;
}

}  // namespace

void CreateFolderPath(const std::string& path) {
    const std::vector<std::string> components =
        SplitText(WithoutTrailingSeparator(path), "/", false);
    std::string current = components.front();
    for (std::size_t i = 1; i < components.size(); ++i) {
        current += '/';
        current += components[i];
        // An existing level, or one that cannot be made, is passed over: the
        // caller learns of a missing folder when it opens a file there.
        ::mkdir(current.c_str(), 0777);
    }
}

void DeleteFiles(std::string& list, bool toTrash) {
    if (toTrash) {
        list += '\0';
        MoveFilesToTrash({list});
        return;
    }
    for (const std::string& path : SplitAtNul(list)) ::unlink(path.c_str());
}

std::int32_t MoveFilesToTrash(const std::vector<std::string>& paths) {
    std::int32_t failed = 0;
    for (const std::string& element : paths) {
        for (const std::string& path : SplitAtNul(element)) {
            if (!MoveToTrash(path).empty()) ++failed;
        }
    }
    return failed;
}

bool FolderExists(const std::string& path) {
    const std::string folder =
        SplitPath(WithTrailingSeparator(path) + "foo.$$$", PathFolder, false);
    // The root cannot be found by listing it; whether it is usable is tested
    // by writing there.
    if (folder == "/") return FolderIsWritable(folder);
    return PathExists(WithoutTrailingSeparator(path));
}

bool FolderIsWritable(const std::string& folder) {
    const std::string name = CreateTempFile("tst", folder);
    if (name.empty()) return false;
    bool written = false;
    if (CFile file = OpenCFile(name, "wb")) {
        const std::string line = std::string(AppTitle) + " dir open successful\r\n";
        written = std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
        written = std::fclose(file.release()) == 0 && written;
    }
    // The test file goes whether or not the test succeeded.
    ::unlink(name.c_str());
    return written;
}

std::string CreateTempFile(const std::string& prefix, const std::string& folder) {
    std::string directory = folder;
    if (directory.empty()) {
        std::error_code error;
        directory = std::filesystem::temp_directory_path(error).string();
        if (error) return {};
    }
    static constexpr std::string_view suffix = ".tmp";
    std::string name = WithTrailingSeparator(directory) + prefix + "XXXXXX" + std::string(suffix);
    // mkstemps picks the name and creates the file in one step, so no other
    // process can take the name between the choice and the creation.
    const UniqueFd fd(::mkstemps(name.data(), static_cast<int>(suffix.size())));
    if (!fd) return {};
    return name;
}

}  // namespace korvalin
