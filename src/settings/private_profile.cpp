/*
 * Looks up and changes values in INI text held as a vector of lines, and wraps that in whole-file
 * reads and rewrites. ParseLine classifies one line, Locate runs it over the lines to find the
 * section and the key, and both FindProfileValue and SetProfileValue act on the place it returns,
 * so that reading and writing agree on which line counts. Nothing is cached: each
 * ReadProfileString or WriteProfileString call reads the file anew.
 */
#include "settings/private_profile.h"

#include <utility>

#include "base/error.h"
#include "base/text.h"
#include "platform/replace_file.h"
#include "platform/whole_file_io.h"

namespace korvalin {

namespace {

// The result is a view into `text` and must not outlive it; a text of nothing but blanks gives an
// empty view.
std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// One line of a profile file, as the lookup sees it.
struct ProfileLine {
    enum Kind { Other, Header, Entry } kind = Other;
    std::string_view name;  // the section of a header, the key of an entry
    std::string_view value;
};

ProfileLine ParseLine(std::string_view line) {
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';') return {};
    if (trimmed.front() == '[') {
        std::string_view name = trimmed.substr(1);
        // The last "]" ends the name and whatever follows it is ignored: "[a]b] x" names the
        // section "a]b". Without a "]" the rest of the line is the name.
        const std::size_t close = name.rfind(']');
        if (close != std::string_view::npos) name = name.substr(0, close);
        return {ProfileLine::Header, TrimBlanks(name), {}};
    }
    const std::size_t equals = trimmed.find('=');
    // A line without "=" counts as a key with an empty value, so looking it up finds the empty
    // text and not the default.
    if (equals == std::string_view::npos) return {ProfileLine::Entry, trimmed, {}};
    // Only the first "=" divides the line: "a = b=c" gives the key "a" and the value "b=c".
    return {ProfileLine::Entry, TrimBlanks(trimmed.substr(0, equals)),
            TrimBlanks(trimmed.substr(equals + 1))};
}

// Where a section and a key lie in the lines; npos for what is missing.
struct ProfilePlace {
    std::size_t sectionHeader = std::string::npos;
    std::size_t lastInSection = std::string::npos;  // last non-blank line of the section
    std::size_t keyLine = std::string::npos;
};

ProfilePlace Locate(const std::vector<std::string>& lines, std::string_view section,
                    std::string_view key) {
    const std::string wantedSection = FoldCase(TrimBlanks(section));
    const std::string wantedKey = FoldCase(TrimBlanks(key));
    ProfilePlace place;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ProfileLine line = ParseLine(lines[i]);
        if (line.kind == ProfileLine::Header) {
            if (place.sectionHeader != std::string::npos) break;  // the first such section only
            // The header itself is the first candidate for lastInSection, so a section without
            // lines still has a place to insert after.
            if (FoldCase(line.name) == wantedSection) place.sectionHeader = place.lastInSection = i;
            continue;
        }
        if (place.sectionHeader == std::string::npos) continue;
        // Comments count here, blank lines do not: in "[a]", "x=1", "", "[b]" the value stays 1,
        // and a new key of "a" goes in at index 2, before the blank line.
        if (!TrimBlanks(lines[i]).empty()) place.lastInSection = i;
        if (line.kind == ProfileLine::Entry && FoldCase(line.name) == wantedKey) {
            place.keyLine = i;
            // The first of several equal keys wins. lastInSection may then fall short of the
            // section's end, which is harmless as it is used only when no key was found.
            break;
        }
    }
    return place;
}

// The whole file, or nothing when it cannot be read; `missing` tells a
// missing file apart.
std::optional<std::string> ReadWholeFile(const std::string& path, bool& missing) {
    missing = false;
    try {
        return ReadAllBytes(path, "PrivateProfile");
    } catch (const Failure& failure) {
        // Any other failure leaves `missing` false, which WriteProfileString takes as a reason not
        // to write.
        missing = failure.Record().Number == errors::FileNotFound;
        return std::nullopt;
    }
}

}  // namespace

std::vector<std::string> SplitProfileLines(std::string_view content) {
    std::vector<std::string> lines;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        // Needed to end the loop: npos + 1 wraps to 0, so nothing more would be removed from
        // `content`.
        if (end == std::string_view::npos) break;
        content.remove_prefix(end + 1);
    }
    return lines;
}

// Together with SplitProfileLines this turns bare LF ends into CR LF and ends an unfinished last
// line.
std::string JoinProfileLines(const std::vector<std::string>& lines) {
    std::string content;
    for (const std::string& line : lines) {
        content += line;
        content += "\r\n";
    }
    return content;
}

std::optional<std::string> FindProfileValue(const std::vector<std::string>& lines,
                                            std::string_view section, std::string_view key) {
    const ProfilePlace place = Locate(lines, section, key);
    if (place.keyLine == std::string::npos) return std::nullopt;
    return std::string(ParseLine(lines[place.keyLine]).value);
}

void SetProfileValue(std::vector<std::string>& lines, std::string_view section,
                     std::string_view key, std::string_view value) {
    // The key is written as the caller spells it, so replacing a line also replaces its old case
    // and spacing.
    std::string entry = std::string(key) + "=" + std::string(value);
    const ProfilePlace place = Locate(lines, section, key);
    if (place.keyLine != std::string::npos) {
        lines[place.keyLine] = std::move(entry);
    } else if (place.sectionHeader != std::string::npos) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.lastInSection + 1),
                     std::move(entry));
    } else {
        std::string header = "[";
        header += section;
        header += ']';
        lines.push_back(std::move(header));
        lines.push_back(std::move(entry));
    }
}

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view defaultValue) {
    bool missing = false;
    const std::optional<std::string> content = ReadWholeFile(path, missing);
    std::optional<std::string> value;
    if (content) value = FindProfileValue(SplitProfileLines(*content), section, key);
    return LeftChars(value ? std::string_view(*value) : defaultValue, ProfileValueLimit);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    bool missing = false;
    const std::optional<std::string> content = ReadWholeFile(path, missing);
    // A file that exists but cannot be read is not rewritten: its lines would be lost.
    if (!content && !missing) return false;
    // A missing file starts as no lines at all, so SetProfileValue writes both the header and the
    // entry.
    std::vector<std::string> lines =
        content ? SplitProfileLines(*content) : std::vector<std::string>{};
    SetProfileValue(lines, section, key, value);
    try {
        ReplaceFileContent(path, JoinProfileLines(lines));
    } catch (const Failure&) {
        return false;
    }
    return true;
}

}  // namespace korvalin
