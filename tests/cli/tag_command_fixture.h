#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "korvalin_binary.h"
#include "support/temp_dir.h"

namespace korvalin::test {

using Korvalin = KorvalinBinary;

// The lines of a text whose every line ends with CR LF.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

// The lines of one run's block: rule, start, the entries, close, rule, blank.
inline void ExpectBlock(const std::vector<std::string>& lines, std::size_t first,
                        std::size_t entries) {
    ASSERT_GE(lines.size(), first + 5 + entries);
    const std::string rule(40, '-');
    EXPECT_EQ(lines[first], rule);
    EXPECT_TRUE(lines[first + 1].starts_with("Log started at ")) << lines[first + 1];
    for (std::size_t i = 0; i < entries; ++i) {
        EXPECT_TRUE(lines[first + 2 + i].starts_with("--> ")) << lines[first + 2 + i];
    }
    EXPECT_TRUE(lines[first + 2 + entries].starts_with("Log closed at "))
        << lines[first + 2 + entries];
    EXPECT_EQ(lines[first + 3 + entries], rule);
    EXPECT_EQ(lines[first + 4 + entries], "");
}

// Content and time of last change of every MP3 file below `folder`, by path.
using Mp3Snapshot = std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>>;

inline Mp3Snapshot Snapshot(const std::string& folder) {
    Mp3Snapshot files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FsPath(folder))) {
        if (entry.is_regular_file() && entry.path().extension() == ".mp3") {
            const std::string path = PathText(entry.path());
            files[path] = {ReadBytes(path), entry.last_write_time()};
        }
    }
    return files;
}

// The name of the folder at `path`, as the program takes it for an album.
inline std::string FolderName(const std::string& path) { return PathText(FsPath(path).filename()); }

// The first byte that a terminal would take as a control (C0 other than the
// line ends, DEL, or a C1 control in UTF-8), as its offset; npos when none.
inline std::size_t RawControl(const std::string& printed) {
    for (std::size_t i = 0; i < printed.size(); ++i) {
        const auto byte = static_cast<unsigned char>(printed[i]);
        const bool c1 = byte == 0xC2 && i + 1 < printed.size() &&
                        static_cast<unsigned char>(printed[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(printed[i + 1]) <= 0x9F;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) return i;
    }
    return std::string::npos;
}

}  // namespace korvalin::test
