#include "cli/command_support.h"

#include <algorithm>

#include "base/current_folder.h"
#include "base/path_functions.h"
#include "base/text.h"
#include "cli/printable.h"

namespace korvalin {

std::string AbsoluteFromHere(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    const std::string current = CurrentFolder(error);
    if (error) return path;
    return LexicallyAbsolute(path, current);
}

void PrintError(std::FILE* err, std::string_view message) {
    std::fprintf(err, "korvalin: %s\n", Printable(message).c_str());
}

std::string Count(std::int64_t number, std::string_view one, std::string_view many) {
    return std::to_string(number) + " " + std::string(number == 1 ? one : many);
}

std::string PlaylistNameProblem(std::string_view name) {
    if (Trim(name).empty()) return "a playlist name cannot be blank";
    if (std::any_of(name.begin(), name.end(), [](char c) { return IsSeparator(c); })) {
        return "a playlist name cannot hold a \"/\"";
    }
    if (name == "." || name == "..") return "a playlist name cannot be \".\" or \"..\"";
    return {};
}

}  // namespace korvalin
