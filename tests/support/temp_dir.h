#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/path_style.h"

namespace korvalin::test {

// A fresh folder under the system's temporary folder, removed with everything
// in it (unreadable subfolders included) when the object goes out of scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path of `name` inside the folder, joined by the system's own separator
    // (as the program joins the paths it lists).
    std::string operator/(std::string_view name) const {
        return path_ + NativeStyle.Separator + std::string(name);
    }

  private:
    std::string path_;
};

// A path the program holds (UTF-8 on Windows, bytes elsewhere) for the
// standard library, and back: on Windows the narrow forms are the ANSI code
// page, which has no room for most names.
std::filesystem::path FsPath(const std::string& path);
std::string PathText(const std::filesystem::path& path);

// Whole file contents as bytes; empty text when the file cannot be read.
std::string ReadBytes(const std::string& path);
// The lines of a file whose every line ends in CR LF; text after the last CR LF
// comes last, marked "<no CR LF at the end>", so that a comparison shows it.
std::vector<std::string> CrLfLines(const std::string& bytes);
// Creates or replaces the file with exactly these bytes (folders are created).
void WriteBytes(const std::string& path, std::string_view bytes);
// `size` bytes that look like nothing in particular, the same for the same seed.
std::string RandomBytes(std::size_t size, unsigned seed);
// The names in a folder, sorted; none when the folder is missing.
std::vector<std::string> NamesIn(const std::string& folder);

}  // namespace korvalin::test
