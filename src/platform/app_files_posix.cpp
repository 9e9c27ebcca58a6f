/*
 * Works out where the log, the settings and the locks lie on POSIX systems, and makes folders
 * level by level. IsInstalled decides between the executable's own folder and one below an XDG
 * base folder; the lock folder does not depend on it.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/app_files.h"
#include "platform/executable_path.h"

namespace korvalin {

namespace {

#ifdef KORVALIN_INSTALL_BINDIR
constexpr const char* InstalledBinFolder = KORVALIN_INSTALL_BINDIR;
#else
constexpr const char* InstalledBinFolder = "";
#endif

std::string HomeFolder() {
    // A relative or empty HOME is passed over for the password database, and the root folder is
    // the last resort.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
        return user->pw_dir;
    }
    return "/";
}

// $variable when it holds an absolute path (anything else is to be ignored),
// else the home folder followed by `fallback`.
std::string BaseFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] == '/' ? std::string(value) : HomeFolder() + fallback;
}

// The program's own folder in BaseFolder.
std::string UserFolder(const char* variable, const char* fallback) {
    return BaseFolder(variable, fallback) + "/" + ExecutableBaseName();
}

}  // namespace

void MakePrivateFolder(const std::string& folder) {
    for (std::size_t slash = 0; slash != std::string::npos;) {
        // Searching from slash + 1 skips the leading separator: "/a/b" makes "/a", then no further
        // slash is found, so "/a/b" is made whole and the loop ends.
        slash = folder.find('/', slash + 1);
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    }
}

bool IsInstalled() {
    return InstalledBinFolder[0] != '\0' && ExecutableFolder() == InstalledBinFolder;
}

std::string LogFolderPath() {
    return IsInstalled() ? UserFolder("XDG_STATE_HOME", "/.local/state") : ExecutableFolder();
}

std::string LockFolderPath() {
    return BaseFolder("XDG_STATE_HOME", "/.local/state") + "/korvalin/korvalin.locks";
}

std::string SettingsFolderPath() {
    return IsInstalled() ? UserFolder("XDG_CONFIG_HOME", "/.config") : ExecutableFolder();
}

}  // namespace korvalin
