#include "platform/file_access.h"

#include <utility>

#include "base/error.h"
#include "base/path_functions.h"
#include "platform/random_letters.h"

// What both systems' file access shares: how paths and replacement copies are
// named, the members that only hold what the system gave, and those built on
// the system's own reads.
namespace korvalin {

namespace {

constexpr std::string_view CopyMarker = ".korvalin-";
constexpr std::size_t CopyUniqueChars = 6;
// Room for the marker and the unique part within the 255-character name limit.
constexpr std::size_t MaxNameInCopy = 200;

}  // namespace

std::string ReplacementCopyName(std::string_view name) {
    std::string copy = ".";
    copy += name.substr(0, MaxNameInCopy);
    copy += CopyMarker;
    copy += RandomLetters(CopyUniqueChars);
    return copy;
}

bool IsReplacementCopyName(std::string_view name) {
    const std::size_t suffix = CopyMarker.size() + CopyUniqueChars;
    if (name.size() < 2 + suffix || name.front() != '.') return false;
    if (name.substr(name.size() - suffix, CopyMarker.size()) != CopyMarker) return false;
    for (const char c : name.substr(name.size() - CopyUniqueChars)) {
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    return true;
}

std::string FolderHandle::PathOf(std::string_view name) const { return JoinPath(path_, name); }

std::optional<FolderHandle> FolderHandle::OpenIfPresent(const std::string& path) {
    try {
        return Open(path);
    } catch (const Failure& failure) {
        if (!failure.NotThere()) throw;
        return std::nullopt;
    }
}

std::optional<FileHandle> FolderHandle::OpenFileIfPresent(std::string_view name,
                                                          FileAccess access) const {
    try {
        return OpenFile(name, access);
    } catch (const Failure& failure) {
        if (!failure.NotThere()) throw;
        return std::nullopt;
    }
}

FileHandle::FileHandle(FolderHandle folder, std::string name, OsHandle fd, FileStatus status,
                       bool writable)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      path_(folder_.PathOf(name_)),
      fd_(std::move(fd)),
      status_(status),
      writable_(writable) {}

FileHandle FileHandle::Open(const std::string& path, FileAccess access) {
    const auto [folder, name] = SplitFolderAndName(path);
    if (name.empty()) RefuseFolderPath(path);
    if (const std::string target = FollowedPath(path); target != path) {
        // The file the caller named is the one the link leads to.
        return OpenLinked(path, target, access);
    }
    FileHandle file = FolderHandle::Open(folder).OpenFile(name, access);
    file.path_ = path;
    return file;
}

FileHandle FileHandle::OpenLinked(const std::string& link, const std::string& target,
                                  FileAccess access) {
    try {
        return Open(target, access);
    } catch (const Failure& failure) {
        // The user knows the file by the link's name, not by the target's.
        ErrorRecord record = failure.Record();
        record.Description += " (reached through the link " + link + ")";
        throw Failure(std::move(record));
    }
}

std::string FileHandle::ReadAll() const {
    std::string bytes;
    constexpr std::size_t Chunk = 64 * 1024;
    for (;;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + Chunk);
        const std::size_t got = ReadAt(had, bytes.data() + had, Chunk);
        bytes.resize(had + got);
        if (got < Chunk) return bytes;
    }
}

std::optional<std::string> FileHandle::ReadAllUpTo(std::uint64_t limit) const {
    if (CurrentSize() > limit) return std::nullopt;
    std::string bytes;
    constexpr std::uint64_t Chunk = 64 * 1024;
    for (;;) {
        const std::size_t had = bytes.size();
        // One byte past the limit tells a file that has grown past it.
        const std::uint64_t left = limit - had;
        const auto wanted = static_cast<std::size_t>(left < Chunk ? left + 1 : Chunk);
        bytes.resize(had + wanted);
        const std::size_t got = ReadAt(had, bytes.data() + had, wanted);
        bytes.resize(had + got);
        if (bytes.size() > limit) return std::nullopt;
        if (got < wanted) return bytes;
    }
}

StartReplacement::StartReplacement(StartReplacement&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      copyName_(std::exchange(other.copyName_, {})),
      source_(other.source_) {}

}  // namespace korvalin
