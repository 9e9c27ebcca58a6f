/*
 * Gives the Id3v1Tag tests a temporary folder, a ready-made old tag and helpers for building files
 * and comparing results. A test typically writes audio plus the bytes of oldTag_ with MakeFile,
 * binds a tag to the returned path, and checks the fields or the last block of the file.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "id3v1/id3v1_tag.h"
#include "id3v1/raw_tag.h"
#include "support/temp_dir.h"

// What the tests of the ID3v1 tag on every system and on one system share.
namespace korvalin::id3v1_tag_test {

using test::RawTag;
using test::WriteBytes;

inline std::string Repeat(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The size check comes first because the subtraction is unsigned: for 100 bytes it would wrap to a
// huge offset and substr would throw.
inline std::string LastBlock(const std::string& bytes) {
    return bytes.size() < 128 ? std::string() : bytes.substr(bytes.size() - 128);
}

class Id3v1TagTest : public ::testing::Test {
  protected:
    // A file of `bytes` in the test's folder.
    std::string MakeFile(std::string_view name, std::string_view bytes) {
        const std::string path = dir_ / name;
        WriteBytes(path, bytes);
        return path;
    }

    const RawTag oldTag_{.Song = "Old Song",
                         .Artist = "Old Artist",
                         .Album = "Old Album",
                         .Year = "1987",
                         .CommentArea = "Old Comment",
                         .Genre = 17};
    // GoogleTest builds a new fixture object for each test, so no files carry over from one test
    // to the next.
    test::TempDir dir_;
};

inline void ExpectFields(const Id3v1Tag& tag, const std::string& song, const std::string& artist,
                         const std::string& album, int year, const std::string& comment,
                         int songNumber, int genre) {
    EXPECT_EQ(tag.Song(), song);
    EXPECT_EQ(tag.Artist(), artist);
    EXPECT_EQ(tag.Album(), album);
    EXPECT_EQ(tag.Year(), year);
    EXPECT_EQ(tag.Comment(), comment);
    EXPECT_EQ(tag.SongNumber(), songNumber);
    EXPECT_EQ(tag.Genre(), genre);
}

// A cleared genre is 255 because 0 is a real genre, "Blues".
inline void ExpectCleared(const Id3v1Tag& tag) { ExpectFields(tag, "", "", "", 0, "", 0, 255); }

}  // namespace korvalin::id3v1_tag_test
