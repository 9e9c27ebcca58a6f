#include "platform/file_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "platform/path_functions.h"
#include "platform/wildcard.h"

namespace korvalin {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// An open folder listing, closed when it goes out of scope.
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A folder as the file system knows it, whatever path led to it.
struct FolderId {
    dev_t Device;
    ino_t Inode;
    bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
    std::size_t operator()(const FolderId& id) const noexcept {
        return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(id.Inode) * 0x9E3779B97F4A7C15ull ^
                                          static_cast<std::uint64_t>(id.Device));
    }
};

class Search {
public:
    Search(std::vector<std::string>& files, std::int64_t& count, bool recursive, bool includeFolders,
           const std::string& pattern, const std::string& masks, const UnlistedFolderHandler& onUnlisted)
        : files_(files),
          count_(count),
          recursive_(recursive),
          includeFolders_(includeFolders),
          onUnlisted_(onUnlisted) {
        if (count_ < 0) {
            throw Failure(errors::OutOfRange, "SearchFiles",
                          "File count " + std::to_string(count_) + " is out of range.");
        }
        // Only what decides about files is parsed, so an unused one cannot fail.
        if (includeFolders_) {
            if (!pattern.empty()) pattern_.emplace(pattern);
        } else if (!masks.empty()) {
            std::vector<std::string> fields;
            const std::size_t n = SplitText(fields, masks, ",", true);
            masks_.reserve(n);
            for (std::size_t i = 1; i <= n; ++i) masks_.emplace_back(fields[i]);
        }
    }

    void Run(const std::string& folder) {
        // A folder's subfolders wait here until its own listing has ended;
        // the innermost level is worked off first (depth first).
        struct Level {
            std::vector<std::string> subfolders;
            std::size_t next = 0;
        };
        std::vector<Level> levels(1);
        const std::string prefix = AddBackslash(folder);
        ListFolder(StripBackslash(prefix), prefix, levels.back().subfolders);
        if (!recursive_) return;

        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.next == level.subfolders.size()) {
                levels.pop_back();
                continue;
            }
            std::string subfolder = std::move(level.subfolders[level.next++]);
            // Not AddBackslash: a name may end in blanks that must not be trimmed.
            std::string subPrefix = subfolder + '/';
            Level child;
            ListFolder(subfolder, subPrefix, child.subfolders);
            levels.push_back(std::move(child));
        }
    }

    void RaiseFirstFailure() const {
        if (firstFailure_) throw Failure(*firstFailure_);
    }

private:
    // Lists `folder` (spelled `prefix` with its trailing "/"): appends the
    // entries taken to the result and the full paths of its subfolders to
    // `subfolders`.
    void ListFolder(const std::string& folder, const std::string& prefix,
                    std::vector<std::string>& subfolders) {
        DirHandle dir(::opendir(prefix.c_str()));
        if (!dir) {
            // A file listed as a folder simply holds nothing.
            if (errno != ENOTDIR) Unlisted(folder, errno);
            return;
        }
        const int dirFd = ::dirfd(dir.get());
        struct stat info {};
        if (::fstat(dirFd, &info) != 0) {
            Unlisted(folder, errno);
            return;
        }
        if (!listed_.insert(FolderId{info.st_dev, info.st_ino}).second) return;

        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (entry == nullptr) {
                if (errno != 0) Unlisted(folder, errno);
                return;
            }
            const char* name = entry->d_name;
            // Hidden entries, "." and ".." included.
            if (name[0] == '.') continue;

            bool isFolder = false;
            switch (entry->d_type) {
                case DT_REG: break;
                case DT_DIR: isFolder = true; break;
                case DT_LNK:
                case DT_UNKNOWN: {
                    // What the entry leads to; dangling links and the like fail
                    // here and are passed over.
                    if (::fstatat(dirFd, name, &info, 0) != 0) continue;
                    if (S_ISDIR(info.st_mode)) {
                        if (listed_.contains(FolderId{info.st_dev, info.st_ino})) continue;
                        isFolder = true;
                    } else if (!S_ISREG(info.st_mode)) {
                        continue;
                    }
                    break;
                }
                default:
                    // FIFOs, sockets, devices: never listed, never opened.
                    continue;
            }

            if (isFolder) {
                if (includeFolders_) Append(prefix + name);
                if (recursive_) subfolders.push_back(prefix + name);
            } else if (TakesFile(name)) {
                Append(prefix + name);
            }
        }
    }

    bool TakesFile(std::string_view name) const {
        if (includeFolders_) return pattern_ && pattern_->Matches(name);
        if (masks_.empty()) return true;
        for (const WildcardPattern& mask : masks_) {
            if (mask.Matches(name)) return true;
        }
        return false;
    }

    void Append(std::string path) {
        const auto index = static_cast<std::size_t>(count_);
        if (index < files_.size()) {
            files_[index] = std::move(path);
        } else {
            files_.resize(index);
            files_.push_back(std::move(path));
        }
        ++count_;
    }

    void Unlisted(const std::string& folder, int errorNumber) {
        const ErrorRecord record =
            FileSystemFailure("SearchFiles", "Cannot list folder", folder, errorNumber).Record();
        if (onUnlisted_) {
            onUnlisted_(folder, record);
        } else if (!firstFailure_) {
            firstFailure_ = record;
        }
    }

    std::vector<std::string>& files_;
    std::int64_t& count_;
    const bool recursive_;
    const bool includeFolders_;
    const UnlistedFolderHandler& onUnlisted_;
    std::optional<WildcardPattern> pattern_;
    std::vector<WildcardPattern> masks_;
    std::unordered_set<FolderId, FolderIdHash> listed_;
    std::optional<ErrorRecord> firstFailure_;
};

bool AnyEntryMatches(const std::string& folder, std::string_view namePattern) {
    const WildcardPattern pattern(namePattern, WildcardSyntax::StarAndQuestion);
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!IsDotOrDotDot(entry->d_name) && pattern.Matches(entry->d_name)) return true;
    }
    return false;
}

}  // namespace

bool PathExists(const std::string& path) {
    std::string_view p(path);
    if (p.size() > 1 && p.back() == '/') p.remove_suffix(1);

    const std::size_t slash = p.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
    if (last.find_first_of("*?") == std::string_view::npos) {
        struct stat info {};
        return ::stat(std::string(p).c_str(), &info) == 0;
    }
    std::string folder = slash == std::string_view::npos ? std::string(".")
                         : slash == 0                    ? std::string("/")
                                                         : std::string(p.substr(0, slash));
    return AnyEntryMatches(folder, last);
}

void SearchFiles(std::vector<std::string>& Files, std::int64_t& Count, const std::string& Folder,
                 bool Recursive, bool IncludeFolders, const std::string& Pattern,
                 const std::string& Masks, const UnlistedFolderHandler& onUnlisted) {
    Search search(Files, Count, Recursive, IncludeFolders, Pattern, Masks, onUnlisted);
    search.Run(Folder);
    search.RaiseFirstFailure();
}

}  // namespace korvalin
