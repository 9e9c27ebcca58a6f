/*
 * Deletes files or sends them to the trash, and tests folders by trying them. Path lists arrive as
 * NUL-separated text and are split before each path is handled separately, so a path reported as
 * failed does not stop the rest. For the root, the existence test becomes the write test, which
 * creates a real temporary file, writes a line to it and removes it.
 */
#include "platform/file_operations.h"

#include "base/hooks.h"
#include "base/path_functions.h"
#include "platform/c_file.h"
#include "platform/file_search.h"
#include "platform/trash.h"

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
        // For "a\0\0b" start goes 0, 2, 3, 5: the empty entry at 2 is dropped, and a last entry
        // without a NUL ends the loop one past the size.
        start = end + 1;
    }
    return paths;
}

}  // namespace

void DeleteFiles(std::string& list, bool toTrash) {
    if (toTrash) {
        list += '\0';
        MoveFilesToTrash({list});
        return;
    }
    for (const std::string& path : SplitAtNul(list)) RemoveFile(path);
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
    if (folder.size() == NativeStyle.RootLength && folder.back() == NativeStyle.Separator) {
        return FolderIsWritable(folder);
    }
    return PathExists(WithoutTrailingSeparator(path));
}

bool FolderIsWritable(const std::string& folder) {
    const std::string name = CreateTempFile("tst", folder);
    if (name.empty()) return false;
    bool written = false;
    if (CFile file = OpenCFile(name, "wb")) {
        const std::string line = std::string(AppTitle) + " dir open successful\r\n";
        written = std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
        // fclose stands first in the condition so that it runs even after a short write; buffered
        // bytes may fail only here. release() gives up ownership, so the file is not closed twice.
        written = std::fclose(file.release()) == 0 && written;
    }
    // The test file goes whether or not the test succeeded.
    RemoveFile(name);
    return written;
}

}  // namespace korvalin
