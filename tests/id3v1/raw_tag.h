#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "id3v1/id3v1_block.h"

namespace korvalin::test {

// The bytes of a tag block laid out by hand, independent of the code under
// test. Each field is placed at its offset and cut to its width; whatever a
// field leaves free is NUL.
struct RawTag {
    std::string Marker = "TAG";
    std::string Song{};
    std::string Artist{};
    std::string Album{};
    std::string Year{};
    std::string CommentArea{};  // 30 bytes: the comment, or 28 + NUL + track
    unsigned char Genre = 255;
};

inline std::string Bytes(const RawTag& tag) {
    std::string bytes(128, '\0');
    const auto place = [&](std::size_t offset, std::size_t width, std::string_view field) {
        bytes.replace(offset, std::min(width, field.size()), field.substr(0, width));
    };
    place(0, 3, tag.Marker);
    place(3, 30, tag.Song);
    place(33, 30, tag.Artist);
    place(63, 30, tag.Album);
    place(93, 4, tag.Year);
    place(97, 30, tag.CommentArea);
    bytes[127] = static_cast<char>(tag.Genre);
    return bytes;
}

inline Id3v1Block ToBlock(std::string_view bytes) {
    Id3v1Block block{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), block.size()), block.begin());
    return block;
}

inline std::string ToString(const Id3v1Block& block) {
    return std::string(block.begin(), block.end());
}

// `count` bytes that stand for audio: varied, and never "TAG" at a block start.
inline std::string AudioLike(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(0x80 + (i * 7) % 0x70);
    return bytes;
}

// Equal bytes; otherwise says where they part, rather than printing whole files.
inline ::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    const auto [a, e] =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure()
           << actual.size() << " bytes where " << expected.size()
           << " were expected; they differ from offset " << (a - actual.begin());
}

}  // namespace korvalin::test
