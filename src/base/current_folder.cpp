#include "base/current_folder.h"

#include <filesystem>

namespace korvalin {

std::string CurrentFolder(std::error_code& error) {
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) return {};
    // Converted from UTF-16 on Windows; elsewhere the bytes as they are.
    const std::u8string text = current.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace korvalin
