/*
 * Small helpers for commands: making a path absolute, printing an error and wording a count.
 */
#include "cli/command_support.h"

#include "base/current_folder.h"
#include "base/path_functions.h"
#include "cli/printable.h"

namespace korvalin {

std::string AbsoluteFromHere(const std::string& path) {
    // An empty path is returned as it is, before the current folder is looked up.
    if (path.empty()) return path;
    std::error_code error;
    const std::string current = CurrentFolder(error);
    if (error) return path;
    return LexicallyAbsolute(path, current);
}

void PrintError(std::FILE* err, std::string_view message) {
    // The message is passed as an argument, so a "%" in a file name is not read as a format.
    std::fprintf(err, "korvalin: %s\n", Printable(message).c_str());
}

std::string Count(std::int64_t number, std::string_view one, std::string_view many) {
    // Only exactly 1 takes the singular; 0 takes the plural.
    return std::to_string(number) + " " + std::string(number == 1 ? one : many);
}

}  // namespace korvalin
