/*
 * Reads a playlist file into memory under a size limit, cuts it into lines and writes lines back
 * as text with CR LF ends. ReadPlaylistLines chains opening, ReadPlaylistBytes and
 * SplitPlaylistLines; RewritePlaylist works on such lines and holds back one "#EXTINF" line until
 * the line after it is known.
 */
#include "playlist/playlist_lines.h"

#include <optional>

#include "base/error.h"

namespace korvalin {

namespace {

constexpr std::string_view LineEnd = "\r\n";

// The match is case-sensitive: "#extinf" counts as an ordinary comment and stays even when the
// next entry is replaced.
bool DescribesNextEntry(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first != std::string_view::npos && line.substr(first).starts_with("#EXTINF");
}

void AppendLine(std::string& text, std::string_view line) {
    text += line;
    text += LineEnd;
}

}  // namespace

std::string ReadPlaylistBytes(const FileHandle& file, const std::string& path,
                              const std::string& source) {
    std::optional<std::string> bytes =
        UnderSource(source, [&] { return file.ReadAllUpTo(MaxPlaylistBytes); });
    // No value is reported as a file over the limit; 64 * 1024 * 1024 bytes are shown as 64 MiB.
    if (!bytes) {
        throw Failure(errors::FileSystem, source,
                      "Not read: " + path + " is larger than " +
                          std::to_string(MaxPlaylistBytes / (1024 * 1024)) +
                          " MiB, the most this program reads as a playlist");
    }
    return std::move(*bytes);
}

std::vector<std::string> SplitPlaylistLines(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find_first_of("\r\n");
        lines.emplace_back(bytes.substr(0, end));
        if (end == std::string_view::npos) break;
        std::size_t next = end + 1;
        // CR LF is one break, but so are two LFs: "a\n\nb" gives "a" and "b", and it takes a third
        // LF to give a blank line between them. A break at the end of the text adds no empty line.
        if (next < bytes.size() && (bytes[next] == '\r' || bytes[next] == '\n')) ++next;
        bytes.remove_prefix(next);
    }
    return lines;
}

std::vector<std::string> ReadPlaylistLines(const std::string& path, const std::string& source) {
    const FileHandle file =
        UnderSource(source, [&] { return FileHandle::Open(path, FileAccess::Read); });
    return SplitPlaylistLines(ReadPlaylistBytes(file, path, source));
}

bool IsPlaylistComment(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first != std::string_view::npos && line[first] == '#';
}

std::string RewritePlaylist(const std::vector<std::string>& lines, const EntryReplacer& replace) {
    std::string text;
    // An "#EXTINF" line waits for its entry, to learn whether it still applies.
    std::optional<std::string_view> pendingInfo;
    for (const std::string& line : lines) {
        if (IsPlaylistComment(line)) {
            // Another comment follows, so the held line describes no entry directly after it; it
            // is written first to keep the order.
            if (pendingInfo) AppendLine(text, *pendingInfo);
            pendingInfo.reset();
            if (DescribesNextEntry(line)) {
                // A view into `lines`, which outlives the loop, so no copy is needed.
                pendingInfo = line;
            } else {
                AppendLine(text, line);
            }
            continue;
        }
        const std::vector<std::string> replacement = replace(line);
        // Staying itself is judged by the text: an entry replaced by one different path loses its
        // information line, and so does one replaced by nothing.
        if (pendingInfo && replacement.size() == 1 && replacement.front() == line) {
            AppendLine(text, *pendingInfo);
        }
        pendingInfo.reset();
        for (const std::string& entry : replacement) AppendLine(text, entry);
    }
    // An information line at the end of the playlist has no entry to wait for and is kept.
    if (pendingInfo) AppendLine(text, *pendingInfo);
    return text;
}

}  // namespace korvalin
