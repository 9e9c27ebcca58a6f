#include "id3v1/id3v1_genres.h"

#include <gtest/gtest.h>
#include <taglib/id3v1genres.h>

#include <map>
#include <string>

namespace korvalin {
namespace {

// TagLib's list is an independent copy of the same codes; it differs from ours
// only where ours keeps the spellings this program has always shown.
TEST(Id3v1GenreNames, MatchTagLibsCodesWithOurOwnSpellings) {
    const std::map<int, std::string> ownSpellings = {
        {29, "Jazz+Funk"}, {40, "AlternRock"}, {67, "Psychadelic"}, {81, "Folk-Rock"},
        {85, "Bebob"},     {90, "Avantgarde"}, {123, "A capella"},  {125, "Dance Hall"},
    };
    ASSERT_EQ(Id3v1GenreNames.size(), 126u);
    for (int code = 0; code < 126; ++code) {
        const auto own = ownSpellings.find(code);
        const std::string expected =
            own != ownSpellings.end() ? own->second : TagLib::ID3v1::genre(code).to8Bit(true);
        EXPECT_EQ(std::string(Id3v1GenreName(code)), expected) << "genre " << code;
    }
}

TEST(Id3v1GenreName, EmptyForCodesWithoutAName) {
    for (const int code : {-32768, -1, 126, 147, 255, 256, 32767}) {
        EXPECT_EQ(Id3v1GenreName(code), "") << "genre " << code;
    }
}

TEST(Id3v1GenreCode, FindsExactNamesOnly) {
    EXPECT_EQ(Id3v1GenreCode("Blues"), 0);
    EXPECT_EQ(Id3v1GenreCode("Rock & Roll"), 78);
    EXPECT_EQ(Id3v1GenreCode("Dance Hall"), 125);
    EXPECT_EQ(Id3v1GenreCode("rock"), std::nullopt);
    EXPECT_EQ(Id3v1GenreCode(""), std::nullopt);
    static_assert(Id3v1GenreCode("Rock") == 17, "the lookups work at compile time");
}

}  // namespace
}  // namespace korvalin
