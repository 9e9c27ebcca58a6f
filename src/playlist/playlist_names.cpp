/*
 * Builds playlist file names from a folder, a prefix and a number, and recognizes such names among
 * others. Recognition is wider than building: IsNumberedPlaylist accepts whatever ReadsAsNumber
 * does, signs and decimal points included, not just the padded numbers FormatPlaylistNumber makes.
 * The extension is shared by both sides, so a change to it affects which existing files are found.
 */
#include "playlist/playlist_names.h"

#include <algorithm>
#include <cstdio>

#include "base/path_functions.h"
#include "base/path_style.h"
#include "base/text.h"

namespace korvalin {

namespace {
constexpr std::string_view PlaylistExtension = ".m3u";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// With equal widths the names of one series sort as text in number order: number 7 is "07" of 12,
// "007" of 120 and "00007" of 1,200. A number longer than the width is not cut.
std::string FormatPlaylistNumber(std::int64_t k, std::int64_t count) {
    std::size_t width = 0;
    if (count >= 1000) {
        width = 5;
    } else if (count >= 100) {
        width = 3;
    } else if (count >= 10) {
        width = 2;
    }
    std::string digits = std::to_string(k);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// Trimming serves only the blank test; "/music " becomes "/music /" with its blank kept. Past that
// test the text is not empty, so back() is valid.
std::string WithSeparator(std::string_view folder) {
    if (Trim(folder).empty()) return std::string(1, NativeStyle.Separator);
    std::string joined(folder);
    if (joined.back() != NativeStyle.Separator) joined += NativeStyle.Separator;
    return joined;
}

std::string PlaylistName(std::string_view prefix, std::string_view number) {
    std::string name(prefix);
    name += number;
    name += PlaylistExtension;
    return name;
}

std::string PlaylistFileName(std::string_view folder, std::string_view prefix,
                             std::string_view number) {
    return WithSeparator(folder) + PlaylistName(prefix, number);
}

// At least one digit is required, so "", "-" and "." fail while "5." and ".5" pass. The sign is
// taken after the outer blanks, and a blank behind it fails: "- 3" is no number.
bool ReadsAsNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    bool digits = false;
    bool point = false;
    for (const char c : text) {
        if (IsDigit(c)) {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

bool IsNumberedPlaylist(std::string_view name, std::string_view prefix) {
    // Leaves at least one character for the number and keeps prefix and extension from
    // overlapping. With the prefix "a.m3u", the name "a.m3u" would pass both tests below, and the
    // unsigned length of the rest would wrap around.
    if (name.size() <= prefix.size() + PlaylistExtension.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(PlaylistExtension)) return false;
    const std::string_view rest =
        name.substr(prefix.size(), name.size() - prefix.size() - PlaylistExtension.size());
    return ReadsAsNumber(rest);
}

std::string PlaylistNameProblem(std::string_view name) {
    if (Trim(name).empty()) return "a playlist name cannot be blank";
    if (std::any_of(name.begin(), name.end(), [](char c) { return IsSeparator(c); })) {
        return "a playlist name cannot hold a \"/\"";
    }
    if (name == "." || name == "..") return "a playlist name cannot be \".\" or \"..\"";
    return {};
}

std::string DefaultPlaylistName(std::string_view folder) {
    const std::string name = SplitFolderAndName(folder).Name;
    return name.empty() ? "playlist" : name;
}

// The remainder drops the century: 5 March 2007 gives "07-03-05".
std::string DatedPrefixDate(std::chrono::year_month_day date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02u-%02u", static_cast<int>(date.year()) % 100,
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

}  // namespace korvalin
