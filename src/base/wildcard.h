#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvalin {

// Which characters of a pattern are wildcards.
enum class WildcardSyntax {
    // "?", "*", "#" (one digit 0-9), "[list]", "[a-z]", "[!list]".
    Full,
    // Only "?" and "*", as in the last component of a path to look up.
    StarAndQuestion,
};

// A name pattern, parsed once and matched against many names. Matching goes
// by characters (UTF-8 sequences; a stray byte is one character) and is
// case-sensitive.
class WildcardPattern {
  public:
    // Raises a Failure (invalid argument) for a "[" without its "]" and for a
    // range whose end comes before its start, such as "[z-a]".
    explicit WildcardPattern(std::string_view pattern,
                             WildcardSyntax syntax = WildcardSyntax::Full);

    bool Matches(std::string_view name) const;

  private:
    enum class Kind { Literal, AnyChar, AnyRun, Digit, InSet, NotInSet };
    struct Token {
        Kind kind;
        char32_t literal = 0;  // Literal
        std::size_t set = 0;   // InSet, NotInSet: index into sets_
    };
    using CharRanges = std::vector<std::pair<char32_t, char32_t>>;

    bool MatchesOne(const Token& token, char32_t c) const;

    std::vector<Token> tokens_;
    std::vector<CharRanges> sets_;
};

// Whether `name` matches `pattern`: "?" one character, "*" any run, "#" one
// digit, "[list]", "[a-z]" and "[!list]" one character of (or not of) the
// list. Case-sensitive. An invalid pattern ("[" without "]", a range such as
// "[z-a]") raises a Failure. No front calls it yet: they keep a WildcardPattern.
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace korvalin
