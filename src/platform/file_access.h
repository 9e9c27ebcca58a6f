#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_handle.h"

// windows.h makes ReplaceFile a macro for ReplaceFileW, which would rename
// FolderHandle::ReplaceFile in the files that include it and not in others.
#ifdef ReplaceFile
#undef ReplaceFile
#endif

// The one way this program reaches files and folders: handles on open
// descriptors. A tree is opened once, by the path the user named; everything
// below it is opened relative to an open folder, one name at a time, never
// through a link, and looked at after it was opened. What was looked at is
// what gets written: no name is looked up a second time, so a name swapped for
// a link while a run goes on cannot send a write anywhere else.
//
// Every failure raises a Failure (source "FileAccess") naming the path.
namespace korvalin {

// A file or folder as the file system knows it, whatever name led to it.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

struct FileStatus {
    FileIdentity Identity;
    std::uint64_t Size = 0;
    std::uint32_t Mode = 0;  // permission bits, set-id and sticky bits included
    std::uint32_t Owner = 0;
    std::uint32_t Group = 0;
    std::uint64_t Links = 1;      // names the file has (hard links)
    std::int64_t ModifiedNs = 0;  // last change of its content
};

// What an entry of a folder is, as the entry itself says: a link is a Link,
// whatever it leads to (on Windows: a symbolic link or a junction). Other
// stands for pipes, sockets and devices, and on Windows for system entries.
enum class EntryKind { File, Folder, Link, Other };

struct FolderEntry {
    std::string Name;
    EntryKind Kind;
    // Kept out of sight by its owner: on POSIX systems a name that begins
    // with ".", on Windows the hidden attribute. (Windows' system entries
    // come as Other.)
    bool Hidden = false;
};

enum class FileAccess {
    Read,
    ReadWrite,
    // For writing when the file may be written, otherwise for reading only.
    ReadWriteIfAllowed,
};

// The hidden name of the copy that replaces `name` until it is renamed into
// place: "." + name + ".korvalin-" + six letters or digits.
bool IsReplacementCopyName(std::string_view name);
// A new such name for a copy of `name`, with fresh random letters.
std::string ReplacementCopyName(std::string_view name);

// What `path` names, links followed: File, Folder, or Other (also when
// nothing is there).
EntryKind KindAt(const std::string& path);

// Whether `path` names anything at all (a pipe or a device too), links
// followed.
bool ExistsAt(const std::string& path);

// `path` itself, or, when it names a link, the path of the file the link
// finally leads to.
std::string FollowedPath(const std::string& path);

class FileHandle;
class StartReplacement;

// An open folder. Copies share one descriptor, which is closed with the last.
class FolderHandle {
  public:
    FolderHandle() = default;  // none

    // The folder at `path`, taken as it is spelled (never trimmed); links on
    // the way are followed, as it is the folder the caller named.
    static FolderHandle Open(const std::string& path);
    // As Open; nothing when there is no such folder (no entry at `path`, or a
    // file where a folder of the path should be).
    static std::optional<FolderHandle> OpenIfPresent(const std::string& path);

    // The folder's own entry `name`, never followed when it is a link.
    FolderHandle OpenSubfolder(std::string_view name) const;

    // The regular file `name` of this folder; a link, folder, pipe, socket or
    // device there is refused without being followed or waited on, and the
    // failure says which of them it is.
    FileHandle OpenFile(std::string_view name, FileAccess access) const;
    // As OpenFile; nothing when the folder holds no entry `name`.
    std::optional<FileHandle> OpenFileIfPresent(std::string_view name, FileAccess access) const;
    // As OpenFile, for an entry that a listing has just shown as a regular
    // file: that look stands for the one OpenFile takes before opening (what
    // was opened is checked all the same).
    FileHandle OpenListedFile(std::string_view name, FileAccess access) const;

    // The entries, "." and ".." left out, in the order the folder lists them.
    std::vector<FolderEntry> List() const;

    // What the link `name` leads to (File, Folder or Other; Other also when it
    // leads nowhere), and where: the absolute path with every link resolved,
    // empty when it leads nowhere.
    struct LinkTarget {
        EntryKind Kind = EntryKind::Other;
        std::string Path;
    };
    LinkTarget FollowLink(std::string_view name) const;

    // The status of the regular file `name`, without opening it; nothing
    // when there is none by that name (a link is none).
    std::optional<FileStatus> EntryStatus(std::string_view name) const;

    // Removes `name` when it is a regular file; false when it is not, or when
    // it cannot be removed.
    bool RemoveFile(std::string_view name) const;

    // Gives the file `name` the content `content`, creating it when missing.
    // The content goes to a hidden copy in this folder that is flushed to disk
    // and renamed over the old file, so the file is always whole: old or new.
    // The old file's owner, group and mode carry over; a file that holds
    // `content` already is left untouched. A file that may not be
    // written, a link, or anything but a regular file at `name` is refused
    // and left as it is, and so is a folder that is gone.
    void ReplaceFile(std::string_view name, std::string_view content) const;

    // Where the folder really is: its absolute path with every link resolved.
    std::string RealPath() const;

    // Makes the folder's entries (renames into it) durable.
    void Sync() const;

    // The path the folder was reached by: the named path, then "/" and one
    // name per level.
    const std::string& Path() const { return path_; }
    std::string PathOf(std::string_view name) const;
    FileIdentity Identity() const { return identity_; }
    // As it is now.
    FileStatus Status() const;
    explicit operator bool() const { return fd_ != nullptr; }

  private:
    friend class FileHandle;
    friend class StartReplacement;
    FolderHandle(std::shared_ptr<const OsHandle> fd, std::string path, FileIdentity identity)
        : fd_(std::move(fd)), path_(std::move(path)), identity_(identity) {}
    OsHandle::Native Fd() const { return fd_->Get(); }

    std::shared_ptr<const OsHandle> fd_;
    std::string path_;
    FileIdentity identity_;
};

// An open regular file, bound to the folder entry it was opened by.
class FileHandle {
  public:
    // The file at `path` as it is spelled; a link at the end is followed to
    // the file it names, so that a replacement replaces that file. Anything
    // but a regular file is refused as OpenFile refuses it; a failure past a
    // link names the link as well as what it leads to.
    static FileHandle Open(const std::string& path, FileAccess access);

    const std::string& Path() const { return path_; }
    // The folder it was opened in, and its name there.
    const FolderHandle& Folder() const { return folder_; }
    const std::string& Name() const { return name_; }
    // As found when the file was opened.
    const FileStatus& Status() const { return status_; }
    bool Writable() const { return writable_; }
    // The length now, which may differ from Status() after writes.
    std::uint64_t CurrentSize() const;

    // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
    std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size) const;
    // Everything the file holds now.
    std::string ReadAll() const;
    // Everything the file holds now when that is no more than `limit` bytes;
    // nothing otherwise. A file longer than that is not read at all, and one
    // that grows meanwhile no further than one byte past the limit.
    std::optional<std::string> ReadAllUpTo(std::uint64_t limit) const;

    // Writes every byte at `offset`; a short write raises a Failure.
    void WriteAt(std::uint64_t offset, std::string_view bytes) const;

    void Truncate(std::uint64_t size) const;

    // Claims disk space for the range without changing the file's length, so
    // that a full disk refuses a write before any of it happens. False where
    // the file system cannot reserve space.
    bool Reserve(std::uint64_t offset, std::uint64_t size) const;

    // Adds the owner's write bit when it is missing, and nothing else. A
    // handle that could only read because of it is opened again for writing,
    // by the same entry, and checked to be the same file.
    void MakeWritable();
    // Gives the file the permission bits `mode` (an earlier mode put back).
    void SetMode(std::uint32_t mode);
    // Gives the file the time of last change `modifiedNs` (nanoseconds since 1970).
    void SetModifiedTime(std::int64_t modifiedNs) const;

    // The unit by which space is inserted at or removed from the start: the
    // file system's block size.
    std::uint64_t BlockSize() const;

    // Whether the file system can insert space in front of a file's data
    // (ext4, XFS). A file that the file system still refuses makes
    // InsertAtStart answer false.
    bool FileSystemInsertsAtStart() const;

    // Inserts `length` bytes (a multiple of BlockSize()) before the first
    // byte without moving any data: the file keeps its inode, so hard links,
    // owner, mode, extended attributes, holes and what another program appends
    // meanwhile all stay. The new bytes read as zeros. False, with the file
    // unchanged, where the file system cannot do it for this file.
    bool InsertAtStart(std::uint64_t length) const;

    // Takes the first `length` bytes out (a multiple of BlockSize()): the
    // reverse of InsertAtStart, and false where it cannot be done as that.
    bool RemoveFromStart(std::uint64_t length) const;

    // Makes the file's content and length durable.
    void Sync() const;

    // Makes everything written on the file system that holds this file
    // durable: one flush for a whole batch of files. On Windows, where only an
    // administrator may flush a volume, files opened for writing write
    // through to the disk and the copies of PrepareStartReplacement are
    // flushed as they are made, so this flushes what is left of this file.
    void SyncFileSystem() const;

    // Writes a copy beside the file that holds `head` followed by the file's
    // own bytes from `keepFrom` to its end, for Place to rename over the file
    // once the caller has made the copy durable. Holes stay holes, whole
    // blocks are shared with the file where the file system can, and owner,
    // group, mode and extended attributes (ACLs included) carry over. A file
    // with more than one name is refused: the others would keep the old bytes.
    StartReplacement PrepareStartReplacement(std::string_view head, std::uint64_t keepFrom) const;

    // Closes the descriptor, reporting what closing it reports.
    void Close();

  private:
    friend class FolderHandle;
    friend class StartReplacement;
    FileHandle(FolderHandle folder, std::string name, OsHandle fd, FileStatus status,
               bool writable);
    // Raises the failure of opening `path`, which names a folder, as a file.
    [[noreturn]] static void RefuseFolderPath(const std::string& path);
    // Open for the file `target` that the link `link` leads to.
    static FileHandle OpenLinked(const std::string& link, const std::string& target,
                                 FileAccess access);

    FolderHandle folder_;
    std::string name_;
    std::string path_;
    OsHandle fd_;
    FileStatus status_;
    bool writable_ = false;
};

// A copy made by FileHandle::PrepareStartReplacement, waiting to take the
// file's place. The copy is removed unless it was placed.
class StartReplacement {
  public:
    StartReplacement(StartReplacement&& other) noexcept;
    StartReplacement& operator=(StartReplacement&& other) = delete;
    StartReplacement(const StartReplacement&) = delete;
    ~StartReplacement();

    // Renames the copy over the file, provided that the entry still names the
    // file the copy was made from and that its length and modification time
    // are what they were when the copy began: what another program wrote
    // meanwhile is not thrown away. Otherwise raises a Failure and leaves the
    // file as it is. The folder's entries are for the caller to make durable.
    // `file` is not to be read or written afterwards: on POSIX systems it
    // still reads the old file; on Windows, where a file that is open cannot
    // be renamed over (but on the newest NTFS), its handle is closed first.
    void Place(FileHandle& file);

    const FolderHandle& Folder() const { return folder_; }

  private:
    friend class FileHandle;
    StartReplacement(FolderHandle folder, std::string name, std::string copyName, FileStatus source)
        : folder_(std::move(folder)),
          name_(std::move(name)),
          copyName_(std::move(copyName)),
          source_(source) {}

    FolderHandle folder_;
    std::string name_;
    std::string copyName_;  // empty once placed or moved from
    FileStatus source_;     // the file as the copy was begun
};

}  // namespace korvalin
