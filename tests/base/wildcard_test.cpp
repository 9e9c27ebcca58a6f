/*
 * Checks names against wildcard patterns in two syntaxes. MatchesPattern knows "*", "?", "#" and
 * lists in brackets, and throws a Failure for a malformed pattern; with StarAndQuestion, a
 * WildcardPattern gives meaning to the first two alone. The pattern must cover the whole name,
 * case counts, and the comparison goes by characters and not by bytes.
 */
#include "base/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"

namespace korvalin {
namespace {

struct MatchCase {
    std::string name;
    std::string pattern;
    bool expected;
};

TEST(MatchesPattern, FollowsTheWildcardRules) {
    // "*" may have to try several lengths. For "abxbcd" and "a*b?d" the first b fails, as x is
    // followed by b and not d; with "bx" taken by the star, the rest fits. "[0-35-7]" holds two
    // ranges, 0-3 and 5-7, so 4 is outside. A "-" at either end of a list stands for itself, also
    // right after "!". A negated list still needs one character, so it does not match an empty
    // name.
    const std::vector<MatchCase> cases = {
        // Literal characters, case-sensitive.
        {"Harbour.mp3", "Harbour.mp3", true},
        {"Harbour.mp3", "harbour.mp3", false},
        {"", "", true},
        {"a", "", false},
        // "*": any run, also none.
        {"Harbour.mp3", "*.mp3", true},
        {"Harbour.MP3", "*.mp3", false},
        {"", "*", true},
        {"ac", "a*c", true},
        {"abxbcd", "a*b?d", true},
        {"abcbd", "a*b?d", false},
        {"a.b.mp3.ogg", "*.mp3", false},
        {"ab", "a**b", true},
        {"photo.jpeg", "*.jp*g", true},
        // "?": exactly one character.
        {"a", "?", true},
        {"", "?", false},
        {"ab", "?", false},
        {"\xC3\xA9", "?", true},  // one character of two bytes
        {"\xC3\xA9", "??", false},
        {"\xE9", "?", true},  // a stray byte is one character
        // "#": one digit 0-9.
        {"Track07.mp3", "Track##.mp3", true},
        {"TrackA7.mp3", "Track##.mp3", false},
        {"Track7.mp3", "Track##.mp3", false},
        {"Track\xD9\xA3", "Track#", false},  // an Arabic-Indic digit is not 0-9
        // Lists and ranges.
        {"b", "[abc]", true},
        {"d", "[abc]", false},
        {"m", "[a-z]", true},
        {"M", "[a-z]", false},
        {"5", "[0-35-7]", true},
        {"4", "[0-35-7]", false},
        {"d", "[!abc]", true},
        {"a", "[!abc]", false},
        {"", "[!abc]", false},
        {"-", "[a-]", true},
        {"-", "[-a]", true},
        {"b", "[-a]", false},
        {"-", "[!-a]", false},
        {"\xC3\xA9", "[\xC3\xA0-\xC3\xBF]", true},
        {"e", "[\xC3\xA0-\xC3\xBF]", false},
        // Wildcard characters stand for themselves inside a list.
        {"*", "[*]", true},
        {"x", "[*]", false},
        {"?", "[?]", true},
        {"#", "[#]", true},
        {"[", "[[]", true},
        // "[]" stands for nothing; "!" and "]" outside a list are literal.
        {"ab", "a[]b", true},
        {"!", "!", true},
        {"a]", "a]", true},
        // Stray bytes match only themselves.
        {"caf\xE9.mp3", "caf\xE9.mp3", true},
        {"caf\xE9.mp3", "caf\xC9.mp3", false},
        {"caf\xE9.mp3", "*.mp3", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.expected)
            << "name \"" << c.name << "\", pattern \"" << c.pattern << "\"";
    }
}

TEST(MatchesPattern, RefusesInvalidPatterns) {
    // Two lists without an end and one range that runs backwards. "abc" has no dot, so matching it
    // against "*.mp[3" could give up before the "["; the error must come from the pattern,
    // whatever the name is.
    for (const std::string pattern : {"[abc", "a[z-a]b", "*.mp[3"}) {
        try {
            MatchesPattern("abc", pattern);
            // Notes the failure and goes on, so the remaining patterns are still tried; FAIL would
            // end the test here.
            ADD_FAILURE() << "pattern \"" << pattern << "\" was accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Record().Number, errors::InvalidArgument) << pattern;
        }
    }
}

TEST(WildcardPattern, StarAndQuestionSyntaxTakesEverythingElseLiterally) {
    const WildcardPattern pattern("#[a-c]*?", WildcardSyntax::StarAndQuestion);
    EXPECT_TRUE(pattern.Matches("#[a-c]x.mp3"));
    // In the other syntax this name would fit: "#" takes the 1 and the list takes the b.
    EXPECT_FALSE(pattern.Matches("1b.mp3"));
    // The literal part uses up the whole name, and "?" still needs one character.
    EXPECT_FALSE(pattern.Matches("#[a-c]"));
    // An unclosed "[" is no error there.
    EXPECT_TRUE(WildcardPattern("a[*", WildcardSyntax::StarAndQuestion).Matches("a[bc"));
}

}  // namespace
}  // namespace korvalin
