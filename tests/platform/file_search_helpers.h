#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/path_style.h"
#include "platform/file_search.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32.h"
#else
#include <dirent.h>
#endif

// What the file search tests of both systems share.
namespace korvalin::search_test {

using Paths = std::vector<std::string>;

// `path` with "/" written as the system writes it, as the search's results are.
inline std::string Native(std::string path) {
    std::replace(path.begin(), path.end(), '/', NativeStyle.Separator);
    return path;
}

// Paths under `root`, written relative to it, with "/" between names.
inline Paths Relative(const Paths& files, const std::string& root) {
    Paths relative;
    const std::string prefix =
        root.ends_with(NativeStyle.Separator) ? root : root + NativeStyle.Separator;
    for (const std::string& file : files) {
        EXPECT_EQ(file.rfind(prefix, 0), 0u) << file << " is not below " << root;
        std::string below = file.substr(prefix.size());
        std::replace(below.begin(), below.end(), NativeStyle.Separator, '/');
        relative.push_back(std::move(below));
    }
    return relative;
}

inline Paths Sorted(Paths paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

struct SearchOptions {
    bool recursive;
    bool includeFolders;
    std::string pattern;
    std::string masks;
};

// Every file below a folder; its folders and the files that match `pattern`;
// the files that match `masks`.
inline const SearchOptions allFiles{true, false, "", ""};
inline SearchOptions FoldersAnd(std::string pattern) {
    return {true, true, std::move(pattern), ""};
}
inline SearchOptions FilesMatching(std::string masks) {
    return {true, false, "", std::move(masks)};
}

// What SearchFiles finds under the folder, relative to it, in result order.
inline Paths Find(const std::string& folder, const SearchOptions& options,
                  const UnlistedFolderHandler& onUnlisted = {}) {
    Paths files;
    std::int64_t count = 0;
    SearchFiles(files, count, folder, options.recursive, options.includeFolders, options.pattern,
                options.masks, onUnlisted);
    EXPECT_EQ(count, static_cast<std::int64_t>(files.size())) << "count and list disagree";
    return Relative(files, folder);
}

inline void MakeFolder(const std::string& path) { std::filesystem::create_directories(path); }

// The names of a folder that are not hidden, in the order the system lists
// them.
inline Paths ListingOrder(const std::string& folder) {
    Paths names;
#ifdef _WIN32
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(ApiPath(folder + "\\*").c_str(), FindExInfoBasic,
                                             &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L".." &&
            (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) == 0) {
            names.push_back(Utf8(name));
        }
    } while (::FindNextFileW(search, &found) != 0);
    ::FindClose(search);
#else
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
#endif
    return names;
}

}  // namespace korvalin::search_test
