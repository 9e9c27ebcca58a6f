#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the commands beside `korvalin tag` share.
namespace korvalin {

// The work the chosen command was asked for: stored while the command line
// is parsed, done after it. Returns the exit status.
using CommandAction = std::function<int()>;

// `path` made absolute against the current folder and normalised by its text
// (links are not resolved, blanks are part of names), so that what a command
// prints and writes names it from anywhere. Unchanged when the current folder
// cannot be found.
std::string AbsoluteFromHere(const std::string& path);

// "korvalin: " and the message on `err`, its controls escaped.
void PrintError(std::FILE* err, std::string_view message);

// "1 file", "2 files", "0 files".
std::string Count(std::int64_t number, std::string_view one, std::string_view many);

// Why `name` cannot name playlists in a folder (it is blank, holds a "/" or
// is "." or ".."); empty when it can.
std::string PlaylistNameProblem(std::string_view name);

}  // namespace korvalin
