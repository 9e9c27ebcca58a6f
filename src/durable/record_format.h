#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_access.h"

// The layout of the program's own record files (journals, undo records):
// little-endian numbers, length-prefixed bytes, and records framed with a
// checksum so that one cut short by a crash is told from a whole one.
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

}  // namespace korvalin
