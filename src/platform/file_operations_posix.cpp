#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/path_functions.h"
#include "platform/file_operations.h"
#include "platform/unique_fd.h"

namespace korvalin {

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

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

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
