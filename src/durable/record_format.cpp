/*
 * Writes and reads the fields and checksummed records that make up the record files. The Put
 * functions append to a string, and FieldReader takes the same fields back in the same order. Its
 * failure is sticky, so a caller can read several fields and check Good once.
 */
#include "durable/record_format.h"

#include <cstring>
#include <optional>

namespace korvalin {

namespace {
constexpr std::size_t RecordHead = 4 + 4 + 8;  // mark, payload length, checksum
}  // namespace

void Put32(std::string& out, std::uint32_t value) {
    // Lowest byte first on any machine: 0x0102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void Put64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// The length has 32 bits, so `bytes` must stay below 4 GiB.
void PutBytes(std::string& out, std::string_view bytes) {
    Put32(out, static_cast<std::uint32_t>(bytes.size()));
    out += bytes;
}

void PutIdentity(std::string& out, const FileIdentity& identity) {
    Put64(out, identity.Device);
    Put64(out, identity.Inode);
}

// A failed read gives 0 and does not advance; only Good tells it from a stored zero. `width` is at
// most 8.
std::uint64_t FieldReader::Number(int width) {
    if (!Has(static_cast<std::size_t>(width))) return 0;
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        value |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
    }
    at_ += static_cast<std::size_t>(width);
    return value;
}

FileIdentity FieldReader::Identity() {
    FileIdentity identity;
    identity.Device = Number(8);
    identity.Inode = Number(8);
    return identity;
}

// The result points into the reader's own input, which must outlive it.
std::string_view FieldReader::Bytes(std::size_t size) {
    if (!Has(size)) return {};
    const std::string_view bytes = bytes_.substr(at_, size);
    at_ += size;
    return bytes;
}

bool FieldReader::Has(std::size_t size) {
    good_ = good_ && Left() >= size;
    return good_;
}

std::uint64_t Checksum(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3;
    }
    return hash;
}

std::uint64_t WideChecksum(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325;
    std::size_t at = 0;
    // Whole words first, then the remaining bytes singly: 20 bytes make two words and a tail of 4.
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        hash ^= word;
        hash *= 0x100000001b3;
        hash ^= hash >> 29;  // lets the high bytes of each word reach the low ones
    }
    return hash ^ Checksum(bytes.substr(at));
}

void PutRecord(std::string& out, std::uint32_t mark, std::string_view payload,
               ChecksumFunction checksum) {
    Put32(out, mark);
    Put32(out, static_cast<std::uint32_t>(payload.size()));
    Put64(out, checksum(payload));
    out += payload;
}

// `checksum` must be the function the record was written with. A 10-byte payload advances the
// reader by 16 + 10 = 26 bytes, to the next record.
std::optional<std::string_view> NextRecord(FieldReader& reader, std::uint32_t mark,
                                           ChecksumFunction checksum) {
    if (reader.Left() < RecordHead) return std::nullopt;
    const std::uint64_t found = reader.Number(4);
    const auto size = static_cast<std::size_t>(reader.Number(4));
    const std::uint64_t expected = reader.Number(8);
    const std::string_view payload = reader.Bytes(size);
    // Good is tested before the checksum because a payload cut short comes back empty.
    if (found != mark || !reader.Good() || checksum(payload) != expected) return std::nullopt;
    return payload;
}

}  // namespace korvalin
