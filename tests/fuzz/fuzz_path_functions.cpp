// The path and text functions on any text: SplitText, GetField, SplitPath
// (both path styles), SameText and CutAtNull.
//
// Input: a delimiter, a second text and a first text, separated by NUL (the
// last part may hold NUL bytes).

#include <cstdint>
#include <string>
#include <vector>

#include "base/path_functions.h"
#include "base/text.h"
#include "fuzz_support.h"

namespace {

using namespace korvalin;
using fuzz::Require;

std::string Join(const std::vector<std::string>& fields, std::string_view delimiter) {
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) joined += delimiter;
        joined += fields[i];
    }
    return joined;
}

// A delimiter that overlaps itself ("aa", "aba") can be found across the
// border between a field and an added delimiter; only other delimiters split
// a text into fields that join back to it.
bool OverlapsItself(std::string_view delimiter) {
    for (std::size_t k = 1; k < delimiter.size(); ++k) {
        if (delimiter.substr(0, k) == delimiter.substr(delimiter.size() - k)) return true;
    }
    return false;
}

void CheckSplitText(std::string_view text, std::string_view delimiter) {
    for (const bool ignoreTrailing : {false, true}) {
        const std::vector<std::string> fields = SplitText(text, delimiter, ignoreTrailing);
        if (OverlapsItself(delimiter)) continue;
        for (const std::string& field : fields) {
            Require(field.find(delimiter) == std::string::npos,
                    "SplitText: a field holds the delimiter");
        }
        const std::string joined = Join(fields, delimiter);
        // Without IgnoreTrailing the fields are the text; with it, a
        // delimiter at the very end of the text is not a field boundary.
        const std::string whole = std::string(delimiter) + std::string(text);
        const bool dropsLast = ignoreTrailing && whole.ends_with(delimiter);
        const std::string expected =
            dropsLast ? whole.substr(delimiter.size(), whole.size() - 2 * delimiter.size())
                      : std::string(text);
        if (!(dropsLast && text.size() < delimiter.size())) {
            Require(joined == expected, "SplitText: the fields do not join back to the text");
        }
        if (!ignoreTrailing) {
            // A few field numbers only: each GetField splits the whole text.
            const long count = static_cast<long>(fields.size());
            for (const long k : {0L, 1L, count / 2, count, count + 1}) {
                const std::string expectedField = (k >= 1 && k <= count)
                                                      ? fields[static_cast<std::size_t>(k) - 1]
                                                      : std::string();
                Require(GetField(text, k, delimiter) == expectedField,
                        "GetField differs from the field SplitText gives");
            }
        }
    }
}

void CheckSplitPath(std::string_view path, PathStyle style) {
    const std::string parts[] = {
        SplitPath(path, PathFolder, false, style),       SplitPath(path, PathFileName, true, style),
        SplitPath(path, PathExtension, true, style),     SplitPath(path, PathBaseName, true, style),
        SplitPath(path, PathParentFolder, false, style), SplitPath(path, PathDrive, false, style),
    };
    const std::string trimmed = Trim(path);
    const char separator = style.Separator;
    if (!trimmed.empty() && trimmed.back() == separator) {
        for (const std::string& part : parts) {
            Require(part == trimmed,
                    "SplitPath: a path ending in a separator is not returned whole");
        }
        return;
    }
    Require(SplitPath(path, 6, true, style).empty() && SplitPath(path, -1, true, style).empty(),
            "SplitPath: an unknown part is not empty");
    const std::string& folder = parts[0];
    const std::string& name = parts[1];
    const std::string& extension = parts[2];
    const std::string& base = parts[3];
    const std::string& parent = parts[4];
    Require(folder + name == trimmed, "SplitPath: folder and file name do not make the path");
    Require(name.find(separator) == std::string::npos,
            "SplitPath: the file name holds a separator");
    if (name.find('.') == std::string::npos) {
        Require(base == name && extension.empty(), "SplitPath: a name without a dot was cut");
    } else {
        Require(base + "." + extension == name && extension.find('.') == std::string::npos,
                "SplitPath: base name and extension do not make the file name");
    }
    Require(folder.starts_with(parent), "SplitPath: the parent folder does not begin the folder");
    Require(trimmed.starts_with(parts[5]) || parts[5] == std::string(1, separator) ||
                (trimmed.size() + 1 == parts[5].size() && parts[5].starts_with(trimmed)),
            "SplitPath: the drive does not begin the path");

    // The trailing-separator rule removes at most the one separator.
    const std::string folderShort = SplitPath(path, PathFolder, true, style);
    Require(folderShort == folder || (folderShort + separator == folder && !folderShort.empty()),
            "SplitPath: withoutTrailingSeparator changed more than the last separator");
}

void CheckSameText(std::string_view a, std::string_view b) {
    const bool same = SameText(a, b);
    Require(same == SameText(b, a), "SameText is not symmetric");
    Require(SameText(a, a), "SameText: a text differs from itself");
    Require(SameText(" " + std::string(a) + "  ", a), "SameText: surrounding blanks count");
    Require(SameText(ToLower(a), a), "SameText: a text differs from its lower case");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::MaxInputSize) return -1;
    const auto parts = fuzz::SplitInput(data, size, 3);
    const std::string_view delimiter = parts[0], other = parts[1], text = parts[2];

    CheckSplitText(text, "-");
    if (!delimiter.empty()) CheckSplitText(text, delimiter);
    CheckSplitPath(text, PosixStyle);
    CheckSplitPath(text, WindowsStyle);
    CheckSameText(text, other);

    const std::string cut = CutAtNull(text);
    Require(text.starts_with(cut) && (cut.size() == text.size() || text[cut.size()] == '\0') &&
                cut.find('\0') == std::string::npos,
            "CutAtNull did not cut at the first NUL");
    return 0;
}
