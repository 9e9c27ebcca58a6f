#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_access.h"

// What the program's own record files (journals, undo records) are made of:
// little-endian numbers, length-prefixed bytes, records framed with a
// checksum so that one cut short by a crash is told from a whole one, and the
// rule for which of these files may be trusted at all.
namespace korvalin {

void Put32(std::string& out, std::uint32_t value);
void Put64(std::string& out, std::uint64_t value);
void PutBytes(std::string& out, std::string_view bytes);           // 32-bit length, then the bytes
void PutIdentity(std::string& out, const FileIdentity& identity);  // device, then inode

// Reads what the Put functions wrote; once anything is missing, every later
// read fails too.
class FieldReader {
  public:
    explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t Number(int width);
    std::string_view Bytes(std::size_t size);
    std::string_view SizedBytes() { return Bytes(static_cast<std::size_t>(Number(4))); }
    FileIdentity Identity();

    bool Good() const { return good_; }
    std::size_t Left() const { return bytes_.size() - at_; }

  private:
    bool Has(std::size_t size);

    std::string_view bytes_;
    std::size_t at_ = 0;
    bool good_ = true;
};

// FNV-1a over `bytes`, a byte at a time.
std::uint64_t Checksum(std::string_view bytes);
// The same over eight bytes at a time: as good at telling a cut or changed
// record, several times faster over a tag of many kilobytes.
std::uint64_t WideChecksum(std::string_view bytes);

using ChecksumFunction = std::uint64_t (*)(std::string_view);

// Appends one record: `mark`, the payload's length and checksum, the payload.
void PutRecord(std::string& out, std::uint32_t mark, std::string_view payload,
               ChecksumFunction checksum = Checksum);

// The next record's payload when `reader` is at a whole record marked `mark`;
// nothing at the end, or where a record was cut short or is not one.
std::optional<std::string_view> NextRecord(FieldReader& reader, std::uint32_t mark,
                                           ChecksumFunction checksum = Checksum);

// Writes `bytes` as the whole content of the file and makes it durable.
bool WriteWhole(OsHandle::Native handle, std::string_view bytes);
std::string ReadWhole(OsHandle::Native handle);

// What the calls below do to the record files on each system. They fail the
// way handle_io.h says (LastSystemError tells why).

enum class RecordAccess { Read, ReadWrite };

// The record file `path` opened with `access`, never through a link; an empty
// handle unless it is a regular file of the user's own. On Windows, where
// the folder beside the executable decides who may use it, that is a file
// that is no reparse point (no symbolic link, no junction) and has one name
// alone (no hard link to a file elsewhere).
OsHandle OpenOwnRecord(const std::string& path, RecordAccess access);

// A new record file `path`, for reading and writing, the user's alone: an
// empty handle when anything (a link included) is there already.
OsHandle CreateNewRecord(const std::string& path);

// Locks the record file exclusively for as long as the handle stays open
// (ended with the process however it ends), waiting for another holder when
// `wait`; false when it is held, or cannot be locked. It binds runs of this
// program only; the file's bytes stay readable and writable.
bool LockRecord(OsHandle::Native handle, bool wait);

// Renames `from` over `to`, durably where the system can say so.
bool RenameRecord(const std::string& from, const std::string& to);

// Removes the record file `path` (on Windows once the last handle on it is
// closed); true also when it was not there.
bool RemoveRecord(const std::string& path);

// Whether the open record file has been removed meanwhile.
bool IsRemovedRecord(OsHandle::Native handle);

// Whether the records in `folder` can only be the user's own: a record that
// someone else could have put there would make the program write what that
// someone chose into the user's files. On Windows the folder beside the
// executable is the user's by its place; it must be a folder of its own
// there, no reparse point that leads elsewhere.
bool IsOwnPrivateFolder(const FolderHandle& folder);

}  // namespace korvalin
