/*
 * Drives the tag writer for the tests and judges the outcome. A test builds a fixture, saves
 * through one writer object and reads back through a fresh one or through TagLib, so values kept
 * in memory cannot stand in for those in the file. A raised Failure is turned into a record to
 * compare.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "base/error.h"
#include "id3v2/id3v2_tag.h"
#include "support/mp3_fixture.h"

// What the tests of the ID3v2 writer on every system and on one system share.
namespace korvalin::id3v2_tag_test {

using test::Mp3Fixture;
using test::TagValues;

inline void ExpectValues(const TagValues& actual, const TagValues& expected,
                         const std::string& what) {
    EXPECT_EQ(actual.Artist, expected.Artist) << what;
    EXPECT_EQ(actual.Song, expected.Song) << what;
    EXPECT_EQ(actual.Album, expected.Album) << what;
}

inline TagValues ReadWithWriter(const std::string& path) {
    Id3v2Tag tag;
    tag.FileName(path);
    tag.Read();
    return {tag.Artist(), tag.Song(), tag.Album()};
}

// Sets all three values, so an empty one removes its frame instead of leaving the old value.
inline Id3v2Tag::Saved SaveWithWriter(const std::string& path, const TagValues& values) {
    Id3v2Tag tag;
    tag.FileName(path);
    tag.Read();
    tag.Artist(values.Artist);
    tag.Song(values.Song);
    tag.Album(values.Album);
    return tag.Save();
}

// Runs `call` and gives the Failure it raised; a failed expectation when it raised none.
inline ErrorRecord FailureOf(const std::function<void()>& call, const std::string& what) {
    try {
        call();
    } catch (const Failure& failure) {
        return failure.Record();
    }
    // This does not stop the test: the caller goes on with an empty record.
    ADD_FAILURE() << what << ": no Failure raised";
    return {};
}

inline const TagValues Plain = {"Nordlys", "Harbour", "Best.Of"};

// Tagged(std::nullopt, 3, old) gives a file with an ID3v1 tag alone.
inline Mp3Fixture Tagged(std::optional<TagValues> id3v2, int version = 3,
                         std::optional<TagValues> id3v1 = std::nullopt) {
    Mp3Fixture fixture;
    fixture.Id3v2 = std::move(id3v2);
    fixture.Id3v2Version = version;
    fixture.Id3v1 = std::move(id3v1);
    return fixture;
}

}  // namespace korvalin::id3v2_tag_test
