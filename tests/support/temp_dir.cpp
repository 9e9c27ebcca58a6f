/*
 * Gives tests a folder of their own and helpers to fill and inspect it. TempDir claims a random
 * name on construction and on destruction first restores the rights or attributes that would block
 * deletion, then removes the tree, ignoring failures. The file helpers pass the program's path
 * strings through FsPath and turn names back with PathText, so that both sides agree on the
 * encoding.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace korvalin::test {

TempDir::TempDir() {
    // A fresh name until one is free; create_directory makes it only when it
    // is, and the owner alone may enter it, as mkdtemp would make it (which
    // not every C library has).
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 generator(seed());
    // The bounds are inclusive and sizeof counts the closing null: 36 characters make 37, so the
    // last index is 35.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "korvalin-test-";
        for (int i = 0; i < 6; ++i) name += Letters[pick(generator)];
        const fs::path path = fs::temp_directory_path() / name;
        // False means that a folder of this name exists already, and the next attempt draws
        // another name.
        if (fs::create_directory(path)) {
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
            path_ = path.string();
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
}

#ifdef _WIN32
namespace {

// Removes `path` (the long form) and everything in it, read-only files,
// names with trailing blanks and paths beyond MAX_PATH included, none of which
// std::filesystem removes here. Links are removed, never entered.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring entry = path + L"\\" + name;
            ::SetFileAttributesW(entry.c_str(), found.dwFileAttributes &
                                                    ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
            // A link to a folder goes with RemoveDirectoryW, which fails on a link to a file;
            // DeleteFileW then takes that one. This test must come before the folder test, as a
            // folder link carries both attributes and would otherwise be entered.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                if (::RemoveDirectoryW(entry.c_str()) == 0) ::DeleteFileW(entry.c_str());
            } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveTree(entry);
            } else {
                ::DeleteFileW(entry.c_str());
            }
        } while (::FindNextFileW(search, &found) != 0);
        ::FindClose(search);
    }
    ::RemoveDirectoryW(path.c_str());
}

}  // namespace

TempDir::~TempDir() {
    std::wstring path = fs::path(path_).wstring();
    std::replace(path.begin(), path.end(), L'/', L'\\');
    RemoveTree(L"\\\\?\\" + path);
}
#else
TempDir::~TempDir() {
    std::error_code ignored;
    // Tests take rights away from folders; give them back so that all goes.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    // The iterator hands out a folder before it descends into it, so the rights added in the body
    // are in place when increment opens that folder.
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Changing rights through a symlink would alter its target, which may lie outside this
        // folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}
#endif

#ifdef _WIN32
fs::path FsPath(const std::string& path) {
    // The char8_t string makes the library read the bytes as UTF-8.
    return fs::path(std::u8string(path.begin(), path.end()));
}

std::string PathText(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
#else
fs::path FsPath(const std::string& path) { return fs::path(path); }

std::string PathText(const fs::path& path) { return path.string(); }
#endif

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    // Keeps the low 8 bits of each 32-bit draw; the standard fixes this generator's sequence, so a
    // seed gives the same bytes on every platform.
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "a\r\nb" gives "a" and the marked "b"; "a\r\n" gives only "a", since `start` then equals the
// size; empty input gives no lines.
std::vector<std::string> CrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back("<no CR LF at the end>" + bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    const fs::path parent = FsPath(path).parent_path();
    // A bare file name has an empty parent, and there is no folder to create.
    if (!parent.empty()) fs::create_directories(parent);
    std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open makes the write fail too, so one check covers both.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened sets `error`, which ends the loop before its first pass.
    for (auto it = std::filesystem::directory_iterator(FsPath(folder), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        names.push_back(PathText(it->path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace korvalin::test
