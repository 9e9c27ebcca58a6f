/*
 * Takes paths and delimited text apart and puts folders together again, working on the text alone
 * without asking the file system. SplitText does the cutting for both GetField and SplitPath, and
 * its fields count from 1. PathStyle supplies the separator, the length of a root and whether
 * network paths exist, so the same code serves either style of path.
 */
#include "platform/path_functions.h"

#include "platform/error.h"
#include "platform/text.h"

namespace korvalin {

namespace {

bool EndsWith(std::string_view text, char c) { return !text.empty() && text.back() == c; }

// Longer than a root of the style ("/" or "C:\"), counted in characters.
bool LongerThanRoot(std::string_view text, PathStyle style) {
    return text.size() > style.RootLength && CharCount(text) > style.RootLength;
}

// Components first..last, each followed by the separator, then the
// trailing-separator rule.
std::string JoinFolder(const std::vector<std::string>& components, std::size_t first,
                       std::size_t last, bool noTrailingBackslash, PathStyle style) {
    std::string folder;
    for (std::size_t i = first; i <= last; ++i) {
        folder += components[i];
        folder += style.Separator;
    }
    // With a RootLength of 1, "/a/" loses its last separator, while "/" keeps it and stays a root.
    if (noTrailingBackslash && LongerThanRoot(folder, style)) folder.pop_back();
    return folder;
}

}  // namespace

std::string AddBackslash(std::string_view text, PathStyle style) {
    std::string trimmed = Trim(text);
    // A text that trims to nothing becomes the separator alone.
    if (!EndsWith(trimmed, style.Separator)) trimmed += style.Separator;
    return trimmed;
}

std::string StripBackslash(std::string_view text, PathStyle style) {
    std::string trimmed = Trim(text);
    if (LongerThanRoot(trimmed, style) && EndsWith(trimmed, style.Separator)) {
        trimmed.pop_back();
        return trimmed;
    }
    // With no separator to strip, the text goes back as it was given, not as the trimmed copy.
    return std::string(text);
}

std::size_t SplitText(std::vector<std::string>& components, std::string_view text,
                      std::string_view delimiter, bool IgnoreTrailing) {
    // An empty delimiter would be found at every position without end.
    if (delimiter.empty()) {
        throw Failure(errors::InvalidArgument, "SplitText", "The delimiter is empty.");
    }
    // Wrapping the text in delimiters puts each field between two of them and an empty piece at
    // index 0. "a,b" becomes ",a,b," and is cut into "", "a", "b" and "", which counts as 2
    // fields.
    std::string whole;
    whole.reserve(text.size() + 2 * delimiter.size());
    whole += delimiter;
    whole += text;
    // With IgnoreTrailing, "a," has one field instead of a second, empty one. An empty text then
    // has 0 fields, as the leading delimiter also ends it; without the flag it has 1.
    if (!(IgnoreTrailing && whole.ends_with(delimiter))) whole += delimiter;

    // `text` has been copied by now, so it may point into `components`; `delimiter` is still read
    // below, so it may not.
    components.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = whole.find(delimiter, start);
        if (found == std::string::npos) break;
        components.emplace_back(whole, start, found - start);
        start = found + delimiter.size();
    }
    components.emplace_back(whole, start);
    // The leading delimiter is always found, so there are at least two components and the
    // subtraction cannot wrap.
    return components.size() - 2;
}

std::string GetField(std::string_view text, long fieldNumber, std::string_view delimiter) {
    if (fieldNumber < 0) {
        throw Failure(errors::OutOfRange, "GetField",
                      "Field number " + std::to_string(fieldNumber) + " is out of range.");
    }
    std::vector<std::string> components;
    const std::size_t count = SplitText(components, text, delimiter, false);
    // Field 0 is the empty piece before the first field. A number past the last field gives an
    // empty text, not a failure.
    if (count == 0 || static_cast<std::size_t>(fieldNumber) > count) return {};
    return components[static_cast<std::size_t>(fieldNumber)];
}

std::string SplitPath(std::string_view path, int part, bool NoTrailingBackslash, PathStyle style) {
    std::string trimmed = Trim(path);
    // A path that ends in the separator comes back whole, whatever part is asked for.
    if (EndsWith(trimmed, style.Separator)) return trimmed;

    const std::string networkPrefix(2, style.Separator);
    const bool network = style.NetworkPaths && trimmed.starts_with(networkPrefix);
    std::string_view rest(trimmed);
    // Left in place, the two separators would yield two empty components, and the server would not
    // be components[1].
    if (network) rest.remove_prefix(2);

    std::vector<std::string> components;
    // Trailing delimiters are not ignored, so n is at least 1 and components[1] exists even for an
    // empty path.
    const std::size_t n = SplitText(components, rest, std::string_view(&style.Separator, 1), false);
    const std::string& name = components[n];

    const auto withNetworkPrefix = [&](std::string text) {
        return network ? networkPrefix + text : text;
    };

    // For "/a/b/c.txt" the components from 1 on are "", "a", "b" and "c.txt", and n is 4. The
    // folder joins 1 to 3 into "/a/b/", the parent folder 1 to 2 into "/a/".
    switch (part) {
        case PathFolder:
            if (n < 2) return withNetworkPrefix({});
            return withNetworkPrefix(JoinFolder(components, 1, n - 1, NoTrailingBackslash, style));
        case PathFileName:
            return name;
        case PathExtension:
        case PathBaseName: {
            // The last dot decides: "a.tar.gz" has the extension "gz" and the base name "a.tar",
            // and ".profile" has an empty base name.
            const std::size_t dot = name.rfind('.');
            if (dot == std::string::npos) return part == PathExtension ? std::string() : name;
            return part == PathExtension ? name.substr(dot + 1) : name.substr(0, dot);
        }
        case PathParentFolder:
            if (n < 3) return withNetworkPrefix({});
            return withNetworkPrefix(JoinFolder(components, 1, n - 2, NoTrailingBackslash, style));
        case PathDrive:
            return withNetworkPrefix(NoTrailingBackslash ? components[1]
                                                         : components[1] + style.Separator);
        default:
            return {};
    }
}

bool SameText(std::string_view a, std::string_view b) {
    const std::string left = Trim(a);
    const std::string right = Trim(b);
    if (left == right) return true;
    return FoldCase(left) == FoldCase(right);
}

std::string CutAtNull(std::string_view text) {
    // Without a null, find gives npos and substr takes the whole text.
    return std::string(text.substr(0, text.find('\0')));
}

}  // namespace korvalin
