/*
 * Makes the link with the throwing std::filesystem calls, so a failure arrives as an exception and
 * not as false.
 */
#include <filesystem>
#include <string>

#include "support/links.h"

namespace korvalin::test {

bool MakeLink(const std::string& target, const std::string& link, bool folder) {
    if (folder) {
        std::filesystem::create_directory_symlink(target, link);
    } else {
        std::filesystem::create_symlink(target, link);
    }
    return true;
}

}  // namespace korvalin::test
