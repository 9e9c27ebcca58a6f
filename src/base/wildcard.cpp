/*
 * Parses a wildcard pattern into a list of tokens and matches names against that list without
 * recursion. The constructor does the parsing and raises the errors for bad patterns, so matching
 * only reads tokens_ and sets_. A set token holds an index into sets_, where its character ranges
 * are kept. Pattern and name are both read with DecodeChar, so a stray byte in a name matches the
 * same byte in a pattern.
 */
#include "base/wildcard.h"

#include <algorithm>

#include "base/error.h"
#include "base/text.h"

namespace korvalin {

namespace {

[[noreturn]] void ThrowInvalidPattern(std::string_view pattern) {
    throw Failure(errors::InvalidArgument, "MatchesPattern",
                  "Invalid pattern string: " + std::string(pattern));
}

}  // namespace

WildcardPattern::WildcardPattern(std::string_view pattern, WildcardSyntax syntax) {
    const bool full = syntax == WildcardSyntax::Full;
    std::size_t i = 0;
    while (i < pattern.size()) {
        char32_t c = 0;
        i += DecodeChar(pattern, i, c);
        if (c == U'*') {
            // A run of stars matches what one star matches.
            if (tokens_.empty() || tokens_.back().kind != Kind::AnyRun) {
                tokens_.push_back({Kind::AnyRun});
            }
        } else if (c == U'?') {
            tokens_.push_back({Kind::AnyChar});
        } else if (full && c == U'#') {
            tokens_.push_back({Kind::Digit});
        } else if (full && c == U'[') {
            // The first "]" ends the list, even straight after "[" or "!", so a list cannot
            // contain "]" itself.
            const std::size_t close = pattern.find(']', i);
            if (close == std::string_view::npos) ThrowInvalidPattern(pattern);
            std::string_view list = pattern.substr(i, close - i);
            i = close + 1;
            // "[]" stands for nothing at all.
            if (list.empty()) continue;
            // Only a leading "!" negates. "[!]" leaves a NotInSet token without ranges, which
            // matches any one character.
            const bool negated = list.front() == '!';
            if (negated) list.remove_prefix(1);

            std::vector<char32_t> chars;
            for (std::size_t k = 0; k < list.size();) {
                char32_t member = 0;
                k += DecodeChar(list, k, member);
                chars.push_back(member);
            }
            CharRanges ranges;
            for (std::size_t k = 0; k < chars.size(); ++k) {
                // A "-" between two characters makes a range; at either end
                // of the list it stands for itself.
                if (k + 2 < chars.size() && chars[k + 1] == U'-') {
                    if (chars[k + 2] < chars[k]) ThrowInvalidPattern(pattern);
                    ranges.emplace_back(chars[k], chars[k + 2]);
                    // With the loop's own step this passes all three characters: "a-c-e" gives the
                    // range a to c, then "-" and "e" as single characters.
                    k += 2;
                } else {
                    ranges.emplace_back(chars[k], chars[k]);
                }
            }
            // The index is taken before the push below, so it is that of the set about to be
            // added.
            tokens_.push_back({negated ? Kind::NotInSet : Kind::InSet, 0, sets_.size()});
            sets_.push_back(std::move(ranges));
        } else {
            tokens_.push_back({Kind::Literal, c});
        }
    }
}

bool WildcardPattern::MatchesOne(const Token& token, char32_t c) const {
    switch (token.kind) {
        case Kind::Literal:
            return c == token.literal;
        case Kind::AnyChar:
            return true;
        case Kind::Digit:
            return c >= U'0' && c <= U'9';
        case Kind::InSet:
        case Kind::NotInSet: {
            const CharRanges& ranges = sets_[token.set];
            const bool inSet = std::any_of(ranges.begin(), ranges.end(), [c](const auto& range) {
                return c >= range.first && c <= range.second;
            });
            // An InSet token needs the character found in a range, a NotInSet token needs it not
            // found.
            return inSet == (token.kind == Kind::InSet);
        }
        case Kind::AnyRun:
            // Matches deals with stars before it calls this.
            break;
    }
    return false;
}

bool WildcardPattern::Matches(std::string_view name) const {
    // Every token but "*" takes exactly one character, so on a mismatch it is
    // enough to let the last "*" take one more character and go on from there.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t t = 0;
    std::size_t n = 0;
    std::size_t starToken = none;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (t < tokens_.size()) {
            if (tokens_[t].kind == Kind::AnyRun) {
                // The star takes nothing at first. These two mark where to resume: the token after
                // the star, and the character the star would take next.
                starToken = ++t;
                starName = n;
                continue;
            }
            char32_t c = 0;
            const std::size_t length = DecodeChar(name, n, c);
            if (MatchesOne(tokens_[t], c)) {
                ++t;
                n += length;
                continue;
            }
        }
        // Reached on a mismatch or when the tokens run out before the name; without an earlier
        // star nothing can be retried.
        if (starToken == none) return false;
        char32_t skipped = 0;
        // "*ab" against "aab": "b" fails on the second "a", so the star takes the first "a" and
        // the match restarts at the second, which succeeds.
        starName += DecodeChar(name, starName, skipped);
        n = starName;
        t = starToken;
    }
    while (t < tokens_.size() && tokens_[t].kind == Kind::AnyRun) ++t;
    // The name is used up here, so only stars may be left over. An empty pattern therefore matches
    // only an empty name.
    return t == tokens_.size();
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    return WildcardPattern(pattern).Matches(name);
}

}  // namespace korvalin
