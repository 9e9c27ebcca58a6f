#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// How the playlist builder names its files.
namespace korvalin {

// The number of playlist k of a series of `count`, padded with leading zeros
// to a width that depends on the count: none up to 9 playlists, 2 digits up
// to 99, 3 up to 999, 5 from 1,000 on.
std::string FormatPlaylistNumber(std::int64_t k, std::int64_t count);

// The folder followed by one separator. Unlike WithTrailingSeparator this keeps
// surrounding blanks, which are part of a folder's name here; an empty or
// all-blank folder stands for the root.
std::string WithSeparator(std::string_view folder);

// The playlist's own name: prefix + number + ".m3u".
std::string PlaylistName(std::string_view prefix, std::string_view number);

// WithSeparator(folder) + PlaylistName(prefix, number).
std::string PlaylistFileName(std::string_view folder, std::string_view prefix,
                             std::string_view number);

// Whether `text` reads as a number: decimal digits, optionally with a sign,
// one decimal point and surrounding blanks ("1", "07", " 00012 ", "-3", "2.5").
bool ReadsAsNumber(std::string_view text);

// Whether `name` is a numbered playlist of `prefix`: the prefix, then a part
// that reads as a number, then ".m3u" ("Mix07.m3u" for "Mix", but neither
// "Mix.m3u" nor "MixOld.m3u").
bool IsNumberedPlaylist(std::string_view name, std::string_view prefix);

// Why `name` cannot name playlists in a folder (it is blank, holds a "/" or
// is "." or ".."); empty when it can.
std::string PlaylistNameProblem(std::string_view name);

// The name of the playlists of `folder` when none is chosen: the folder's own
// name as spelled, "playlist" for the root, which has none.
std::string DefaultPlaylistName(std::string_view folder);

// The date part of a dated prefix: "yy-mm-dd".
std::string DatedPrefixDate(std::chrono::year_month_day date);

}  // namespace korvalin
