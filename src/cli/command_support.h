#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// What the commands share.
namespace korvalin {

// `path` made absolute against the current folder and normalised by its text
// (links are not resolved, blanks are part of names), so that what a command
// prints and writes names it from anywhere. Unchanged when the current folder
// cannot be found.
std::string AbsoluteFromHere(const std::string& path);

// "korvalin: " and the message on `err`, its controls escaped.
void PrintError(std::FILE* err, std::string_view message);

// "1 file", "2 files", "0 files".
std::string Count(std::int64_t number, std::string_view one, std::string_view many);

}  // namespace korvalin
