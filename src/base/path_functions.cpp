/*
 * Takes paths and delimited texts apart and puts them together purely by their characters; the
 * disk is never consulted. The style passed in decides the separator, the root and whether network
 * paths exist, so either style can be handled on either platform. RootLength is the base of the
 * absolute-path functions: LexicallyAbsolute first joins a path to the current folder, then uses
 * the root's length to keep ".." from climbing out of it. SplitPath trims its input, while
 * SplitFolderAndName and LexicallyAbsolute keep blanks as parts of names.
 */
#include "base/path_functions.h"

#include <utility>

#include "base/error.h"
#include "base/text.h"

namespace korvalin {

namespace {

bool EndsWith(std::string_view text, char c) { return !text.empty() && text.back() == c; }

// Longer than a root of the style ("/" or "C:\"), counted in characters.
bool LongerThanRoot(std::string_view text, PathStyle style) {
    // Characters never outnumber bytes, so a short text is settled by the cheap test alone.
    // Counting characters matters for a root such as "é:\", which has four bytes but three
    // characters.
    return text.size() > style.RootLength && CharCount(text) > style.RootLength;
}

// The leading `length` characters of a path, which end with a separator,
// then the trailing-separator rule.
std::string FolderPart(std::string_view rest, std::size_t length, bool withoutTrailingSeparator,
                       PathStyle style) {
    std::string folder(rest.substr(0, length));
    // The callers pass a length that ends just after a separator, so the last byte dropped is that
    // separator: "/Music/" becomes "/Music", while "/" stays.
    if (withoutTrailingSeparator && LongerThanRoot(folder, style)) folder.pop_back();
    return folder;
}

}  // namespace

std::string WithTrailingSeparator(std::string_view text, PathStyle style) {
    std::string trimmed = Trim(text);
    // Only the last character is looked at, so a text that already ends with two separators keeps
    // both.
    if (!EndsWith(trimmed, style.Separator)) trimmed += style.Separator;
    return trimmed;
}

std::string WithoutTrailingSeparator(std::string_view text, PathStyle style) {
    std::string trimmed = Trim(text);
    if (LongerThanRoot(trimmed, style) && EndsWith(trimmed, style.Separator)) {
        trimmed.pop_back();
        return trimmed;
    }
    return std::string(text);
}

std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter,
                                   bool ignoreTrailing) {
    // An empty delimiter would be found at every position without end.
    if (delimiter.empty()) {
        throw Failure(errors::InvalidArgument, "SplitText", "The delimiter is empty.");
    }
    std::string whole;
    whole.reserve(text.size() + 2 * delimiter.size());
    whole += delimiter;
    whole += text;
    // The opening delimiter is already in place when the end is tested. "a-" becomes "-a-" with
    // ignoreTrailing, giving "a", and "-a--" without it, giving "a" and an empty field. An empty
    // text with ignoreTrailing stays a lone delimiter, which yields no field.
    if (!(ignoreTrailing && whole.ends_with(delimiter))) whole += delimiter;

    // The text is framed by delimiters, so the fields are what lies between
    // one found delimiter and the next; nothing before the first is a field.
    std::vector<std::string> fields;
    std::size_t start = whole.find(delimiter) + delimiter.size();
    for (;;) {
        const std::size_t found = whole.find(delimiter, start);
        if (found == std::string::npos) break;
        fields.emplace_back(whole, start, found - start);
        start = found + delimiter.size();
    }
    return fields;
}

std::string GetField(std::string_view text, long fieldNumber, std::string_view delimiter) {
    if (fieldNumber < 0) {
        throw Failure(errors::OutOfRange, "GetField",
                      "Field number " + std::to_string(fieldNumber) + " is out of range.");
    }
    const std::vector<std::string> fields = SplitText(text, delimiter, false);
    // Zero has to be caught before the index below, where subtracting one would wrap around to a
    // huge unsigned value.
    if (fieldNumber == 0 || static_cast<std::size_t>(fieldNumber) > fields.size()) return {};
    return fields[static_cast<std::size_t>(fieldNumber) - 1];
}

std::string SplitPath(std::string_view path, int part, bool withoutTrailingSeparator,
                      PathStyle style) {
    std::string trimmed = Trim(path);
    // This holds whichever part was asked for: even the file name of "/a/b/" comes back as
    // "/a/b/". Past this line the name is empty only for an empty path.
    if (EndsWith(trimmed, style.Separator)) return trimmed;

    const std::string networkPrefix(2, style.Separator);
    const bool network = style.NetworkPaths && trimmed.starts_with(networkPrefix);
    std::string_view rest(trimmed);
    // With the leading pair gone, its separators cannot be taken for folder boundaries; the folder
    // and drive parts get it back through withNetworkPrefix.
    if (network) rest.remove_prefix(2);

    // The components are the texts between separators: the file name is the
    // last, and each folder part is the path up to and including a separator.
    // Found by position, as this runs several times for every file of a run.
    const std::size_t lastSeparator = rest.rfind(style.Separator);
    const std::string_view name =
        lastSeparator == std::string_view::npos ? rest : rest.substr(lastSeparator + 1);

    const auto withNetworkPrefix = [&](std::string text) {
        return network ? networkPrefix + text : std::move(text);
    };

    switch (part) {
        case PathFolder:
            if (lastSeparator == std::string_view::npos) return withNetworkPrefix({});
            return withNetworkPrefix(
                FolderPart(rest, lastSeparator + 1, withoutTrailingSeparator, style));
        case PathFileName:
            return std::string(name);
        case PathExtension:
        case PathBaseName: {
            // The last dot decides: "a.b.mp3" has the extension "mp3" and the base name "a.b". For
            // ".mp3" the base name is empty.
            const std::size_t dot = name.rfind('.');
            if (dot == std::string_view::npos) {
                return part == PathExtension ? std::string() : std::string(name);
            }
            return std::string(part == PathExtension ? name.substr(dot + 1) : name.substr(0, dot));
        }
        case PathParentFolder: {
            // A separator at position 0, as in "/b", has no folder above it, and stopping here
            // also keeps lastSeparator - 1 from wrapping below.
            if (lastSeparator == std::string_view::npos || lastSeparator == 0) {
                return withNetworkPrefix({});
            }
            // For "/a/b/c.mp3" the last separator is at 4 and the previous one at 2, so the first
            // three characters, "/a/", go to FolderPart, which gives "/a".
            const std::size_t previous = rest.rfind(style.Separator, lastSeparator - 1);
            if (previous == std::string_view::npos) return withNetworkPrefix({});
            return withNetworkPrefix(
                FolderPart(rest, previous + 1, withoutTrailingSeparator, style));
        }
        case PathDrive: {
            // Without a separator the whole rest counts as the drive. In the POSIX style "/a"
            // gives an empty text, or "/" when the separator is wanted.
            std::string drive(rest.substr(0, rest.find(style.Separator)));
            if (!withoutTrailingSeparator) drive += style.Separator;
            return withNetworkPrefix(std::move(drive));
        }
        default:
            return {};
    }
}

bool SameText(std::string_view a, std::string_view b) {
    const std::string left = Trim(a);
    const std::string right = Trim(b);
    // Texts equal byte for byte need no case folding, which spares the common case two more
    // strings.
    if (left == right) return true;
    return FoldCase(left) == FoldCase(right);
}

std::string CutAtNull(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

bool IsSeparator(char c, PathStyle style) {
    return c == style.Separator || (style.NetworkPaths && c == '/');
}

std::size_t RootLength(std::string_view path, PathStyle style) {
    if (!style.NetworkPaths) return path.starts_with(style.Separator) ? 1 : 0;
    const auto separatorAt = [&](std::size_t at) {
        return at < path.size() && IsSeparator(path[at], style);
    };
    // "C:Music" fails at position 2 and falls through to 0, since it still depends on the drive's
    // current folder. The character before the colon is not checked to be a letter.
    if (path.size() >= 2 && path[1] == ':' && separatorAt(2)) return 3;
    if (!(separatorAt(0) && separatorAt(1))) return 0;
    // "\\server\share\": the server and the share belong to the root.
    std::size_t at = 2;
    // Each pass skips one name and the separator after it. For "\\srv\share\a" the position goes
    // from 2 to 6 and then to 12; for "\\srv\share" it stops at the end, 11.
    for (int part = 0; part < 2; ++part) {
        while (at < path.size() && !IsSeparator(path[at], style)) ++at;
        if (at < path.size()) ++at;
    }
    return at;
}

bool IsAbsolutePath(std::string_view path, PathStyle style) { return RootLength(path, style) > 0; }

std::string WithOwnSeparators(std::string_view path, PathStyle style) {
    std::string own(path);
    for (char& c : own) {
        if (IsSeparator(c, style)) c = style.Separator;
    }
    return own;
}

namespace {

bool SameDrive(std::string_view a, std::string_view b) {
    return a.size() >= 2 && b.size() >= 2 && a[1] == ':' && b[1] == ':' &&
           ToLower(a.substr(0, 1)) == ToLower(b.substr(0, 1));
}

}  // namespace

std::string LexicallyAbsolute(std::string_view path, std::string_view currentFolder,
                              PathStyle style) {
    const char separator = style.Separator;
    const std::string typed = WithOwnSeparators(path, style);
    const std::string current = WithOwnSeparators(currentFolder, style);
    std::string joined;
    if (IsAbsolutePath(typed, style)) {
        joined = typed;
    } else if (style.NetworkPaths && typed.size() >= 2 && typed[1] == ':') {
        // "D:Music": from the current folder when that is on D:.
        if (SameDrive(typed, current)) {
            // A current folder of "D:\Old" gives "D:\Old\Music". When it is "D:\" the join doubles
            // the separator, which the loop below drops as an empty component.
            joined = current + separator + typed.substr(2);
        } else {
            joined = typed.substr(0, 2) + separator + typed.substr(2);
        }
    } else if (style.NetworkPaths && typed.starts_with(separator)) {
        joined = current.substr(0, RootLength(current, style)) + typed;
    } else {
        // An empty path ends up here too and resolves to the current folder itself.
        joined = current + separator + typed;
    }

    const std::size_t rootLength = RootLength(joined, style);
    std::string root = joined.substr(0, rootLength);
    // A share typed as "\\srv\share" has no closing separator yet; adding it lets the components
    // be appended the same way for every root.
    if (root.empty() || root.back() != separator) root += separator;
    // These views point into `joined`, which must stay unchanged until the result has been put
    // together.
    std::vector<std::string_view> kept;
    std::string_view rest = std::string_view(joined).substr(rootLength);
    while (!rest.empty()) {
        const std::size_t at = rest.find(separator);
        const std::string_view component = rest.substr(0, at);
        rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // At the root there is nothing to take away, so "/../a" gives "/a". Elsewhere
            // "/a/./b/../c" keeps "a", adds and drops "b", and ends as "/a/c".
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(component);
    }
    if (kept.empty()) {
        // A network share is named without its separator, as a folder is.
        if (root.size() > style.RootLength && root.starts_with(std::string(2, separator))) {
            root.pop_back();
        }
        return root;
    }
    std::string result = root;
    for (const std::string_view component : kept) {
        if (!result.empty() && result.back() != separator) result += separator;
        result += component;
    }
    return result;
}

FolderAndName SplitFolderAndName(std::string_view path, PathStyle style) {
    // Walks back to just after the last separator, so a path that ends with one gives an empty
    // name: "/a/" splits into "/a" and "".
    std::size_t at = path.size();
    while (at > 0 && !IsSeparator(path[at - 1], style)) --at;
    if (at == 0) return {".", std::string(path)};
    const std::size_t separator = at - 1;
    // A root keeps its separator ("/", "C:\\"); a network share is named
    // without it, as a folder is.
    const bool root = RootLength(path, style) == at && at <= style.RootLength;
    // "/b" splits at 1, the length of its root, and keeps "/". "/a/b" splits at 3, so the
    // separator at 2 belongs to neither part.
    return {std::string(path.substr(0, root ? at : separator)), std::string(path.substr(at))};
}

std::string JoinPath(std::string_view folder, std::string_view name, PathStyle style) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    // Either spelling of the separator counts, so "C:/" in the Windows style does not get a second
    // one.
    if (path.empty() || !IsSeparator(path.back(), style)) path += style.Separator;
    path += name;
    return path;
}

}  // namespace korvalin
