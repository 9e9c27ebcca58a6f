#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Reading the numbers and names that ID3v2 tags and MPEG frame headers are
// made of.
namespace korvalin::id3v2 {

inline unsigned Byte(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

inline std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
    return (std::uint32_t{Byte(bytes, at)} << 24) | (std::uint32_t{Byte(bytes, at + 1)} << 16) |
           (std::uint32_t{Byte(bytes, at + 2)} << 8) | std::uint32_t{Byte(bytes, at + 3)};
}

// Whether the four bytes at `at` hold a synchsafe number (7 bits per byte).
inline bool IsSynchsafe(std::string_view bytes, std::size_t at) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (Byte(bytes, at + i) & 0x80) return false;
    }
    return true;
}

inline std::uint32_t Synchsafe32(std::string_view bytes, std::size_t at) {
    return (std::uint32_t{Byte(bytes, at)} << 21) | (std::uint32_t{Byte(bytes, at + 1)} << 14) |
           (std::uint32_t{Byte(bytes, at + 2)} << 7) | std::uint32_t{Byte(bytes, at + 3)};
}

// A frame id: four upper-case letters or digits.
inline bool IsFrameId(std::string_view id) {
    if (id.size() != 4) return false;
    for (const char c : id) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

}  // namespace korvalin::id3v2
