// The in-memory private-profile functions on any file content: splitting into
// lines and joining back, looking a value up, and setting one.
//
// Input: section, key and value separated by NUL, then the file's content.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "fuzz_support.h"
#include "settings/private_profile.h"

namespace {

using namespace korvalin;
using fuzz::Require;

std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A key that can stand on a "key=value" line and be found again there.
bool IsWritableKey(std::string_view key) {
    const std::string_view name = TrimBlanks(key);
    if (key.find('=') != std::string_view::npos) return false;
    return name.empty() || (name.front() != ';' && name.front() != '[');
}

bool HoldsLf(std::string_view text) { return text.find('\n') != std::string_view::npos; }

// Setting one value keeps every other line as it was and in its place: one
// line is replaced, or one is inserted, or a section header and its line are
// appended.
void RequireOtherLinesKept(const std::vector<std::string>& before,
                           const std::vector<std::string>& after) {
    Require(after.size() >= before.size() && after.size() <= before.size() + 2,
            "setting a value added more than two lines or removed some");
    std::size_t firstDifference = 0;
    while (firstDifference < before.size() && before[firstDifference] == after[firstDifference])
        ++firstDifference;
    const std::size_t added = after.size() - before.size();
    if (added == 0) {
        for (std::size_t i = firstDifference + 1; i < before.size(); ++i)
            Require(before[i] == after[i], "setting a value changed a second line");
    } else if (added == 1) {
        for (std::size_t i = firstDifference; i < before.size(); ++i)
            Require(before[i] == after[i + 1], "inserting a value line moved or changed others");
    } else {
        Require(firstDifference == before.size(), "a new section was not added at the end");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::MaxInputSize) return -1;
    const auto parts = fuzz::SplitInput(data, size, 4);
    const std::string_view section = parts[0], key = parts[1], value = parts[2];
    const std::string_view content = parts[3];

    const std::vector<std::string> lines = SplitProfileLines(content);
    for (const std::string& line : lines) Require(!HoldsLf(line), "a split line holds an LF");
    Require(SplitProfileLines(JoinProfileLines(lines)) == lines,
            "joining the lines and splitting them again changed them");

    const std::optional<std::string> found = FindProfileValue(lines, section, key);
    if (found) Require(TrimBlanks(*found) == *found, "a value was found with blanks around it");

    std::vector<std::string> changed = lines;
    SetProfileValue(changed, section, key, value);
    RequireOtherLinesKept(lines, changed);
    if (!IsWritableKey(key)) return 0;

    Require(FindProfileValue(changed, section, key) == std::string(TrimBlanks(value)),
            "a value that was set is not found again");

    // Other keys of the content, in this section and in the others, keep
    // their values.
    std::vector<std::string> sections{std::string(section)};
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < lines.size() && i < 16; ++i) {
        const std::string_view line = TrimBlanks(lines[i]);
        if (line.starts_with('[')) {
            sections.emplace_back(line.substr(1, line.rfind(']') - 1));
        } else {
            keys.emplace_back(line.substr(0, line.find('=')));
        }
    }
    const std::string wantedSection = FoldCase(TrimBlanks(section));
    const std::string wantedKey = FoldCase(TrimBlanks(key));
    for (const std::string& otherSection : sections) {
        const bool sameSection = FoldCase(TrimBlanks(otherSection)) == wantedSection;
        for (const std::string& otherKey : keys) {
            if (sameSection && FoldCase(TrimBlanks(otherKey)) == wantedKey) continue;
            Require(FindProfileValue(changed, otherSection, otherKey) ==
                        FindProfileValue(lines, otherSection, otherKey),
                    "setting one key changed the value of another");
        }
    }

    if (!HoldsLf(section) && !HoldsLf(key) && !HoldsLf(value)) {
        Require(SplitProfileLines(JoinProfileLines(changed)) == changed,
                "the rewritten file does not read back as the lines it was made of");
    }
    return 0;
}
