#include "cli/command_support.h"

#include <filesystem>

#include "base/path_functions.h"
#include "base/text.h"
#include "cli/printable.h"

namespace korvalin {

std::string AbsoluteFromHere(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) return path;
    return LexicallyAbsolute(path, current.native());
}

void PrintError(std::FILE* err, std::string_view message) {
    std::fprintf(err, "korvalin: %s\n", Printable(message).c_str());
}

std::string Count(std::int64_t number, std::string_view one, std::string_view many) {
    return std::to_string(number) + " " + std::string(number == 1 ? one : many);
}

std::string PlaylistNameProblem(std::string_view name) {
    if (Trim(name).empty()) return "a playlist name cannot be blank";
    if (name.find('/') != std::string_view::npos) return "a playlist name cannot hold a \"/\"";
    if (name == "." || name == "..") return "a playlist name cannot be \".\" or \"..\"";
    return {};
}

}  // namespace korvalin
