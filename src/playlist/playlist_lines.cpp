#include "playlist/playlist_lines.h"

#include <cerrno>
#include <optional>

#include "base/error.h"
#include "platform/c_file.h"
#include "platform/read_text_line.h"

namespace korvalin {

namespace {

constexpr std::string_view LineEnd = "\r\n";

bool DescribesNextEntry(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first != std::string_view::npos && line.substr(first).starts_with("#EXTINF");
}

void AppendLine(std::string& text, std::string_view line) {
    text += line;
    text += LineEnd;
}

}  // namespace

std::vector<std::string> ReadPlaylistLines(const std::string& path, const std::string& source) {
    CFile file = OpenCFile(path, "rb");
    if (!file) throw FileSystemFailure(source, "Cannot open playlist", path, errno);
    std::vector<std::string> lines;
    while (!AtEndOfFile(file.get())) lines.push_back(ReadTextLine(file.get()));
    return lines;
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
            if (pendingInfo) AppendLine(text, *pendingInfo);
            pendingInfo.reset();
            if (DescribesNextEntry(line)) {
                pendingInfo = line;
            } else {
                AppendLine(text, line);
            }
            continue;
        }
        const std::vector<std::string> replacement = replace(line);
        if (pendingInfo && replacement.size() == 1 && replacement.front() == line) {
            AppendLine(text, *pendingInfo);
        }
        pendingInfo.reset();
        for (const std::string& entry : replacement) AppendLine(text, entry);
    }
    if (pendingInfo) AppendLine(text, *pendingInfo);
    return text;
}

}  // namespace korvalin
