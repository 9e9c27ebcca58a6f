#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/path_style.h"

// The path and text functions the whole program shares.
namespace korvalin {

// Trimmed, ending with exactly one separator (the one it had, or one added).
// An empty or all-blank text gives the separator alone.
std::string WithTrailingSeparator(std::string_view text, PathStyle style = NativeStyle);

// Without one trailing separator when the trimmed text is longer than a root;
// otherwise the argument unchanged, blanks included.
std::string WithoutTrailingSeparator(std::string_view text, PathStyle style = NativeStyle);

// The fields of `text` between the `delimiter`s: the empty text is one empty
// field. With ignoreTrailing, a delimiter at the very end of the text opens no
// empty last field (and the empty text has no field). An empty delimiter
// raises a Failure (invalid argument).
std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter,
                                   bool ignoreTrailing);

// Field `fieldNumber` (from 1) of `text` split at `delimiter`, or empty text.
// A negative field number is out of range and raises a Failure.
std::string GetField(std::string_view text, long fieldNumber, std::string_view delimiter);

// Parts of a path.
enum PathPart : int {
    PathFolder = 0,
    PathFileName = 1,
    PathExtension = 2,
    PathBaseName = 3,
    PathParentFolder = 4,
    PathDrive = 5,
};

// A part of `path`, trimmed first; a path that ends with a separator comes
// back whole. The folder parts end without their separator when
// `withoutTrailingSeparator` (unless they are a root), the drive with one
// when it is not.
std::string SplitPath(std::string_view path, int part = PathFolder,
                      bool withoutTrailingSeparator = true, PathStyle style = NativeStyle);

// Whether `c` separates the components of a path: "/" in the POSIX style;
// "\" in the Windows style, and "/" as well, which Windows takes as one.
bool IsSeparator(char c, PathStyle style = NativeStyle);

// `path` with each separator written as the style's own: in the Windows
// style "/" becomes "\\"; in the POSIX style nothing changes.
std::string WithOwnSeparators(std::string_view path, PathStyle style = NativeStyle);

// The length of the root that begins an absolute path, 0 for a relative one:
// "/" in the POSIX style; "C:\" (also "C:/") or a network share "\\server\share\"
// (the share's separator counted when it has one) in the Windows style, where
// "\Music" and "C:Music" are still relative (to the current drive or folder).
std::size_t RootLength(std::string_view path, PathStyle style = NativeStyle);

// Whether `path` names the same place from any current folder (RootLength > 0).
bool IsAbsolutePath(std::string_view path, PathStyle style = NativeStyle);

// The folder that holds `path` and the name in it, split at the last
// separator and taken as spelled (nothing trimmed): "/a/b" gives "/a" and "b",
// "/b" gives "/" and "b", "b" gives "." and "b". A root keeps its separator
// ("C:\b" gives "C:\" and "b").
struct FolderAndName {
    std::string Folder;
    std::string Name;
};
FolderAndName SplitFolderAndName(std::string_view path, PathStyle style = NativeStyle);

// `name` in `folder`: the two joined by one separator, or by none when the
// folder ends with one already (a root). An empty folder stands for the root.
std::string JoinPath(std::string_view folder, std::string_view name, PathStyle style = NativeStyle);

// `path` made absolute against `currentFolder` (itself absolute) and
// normalised by its text alone: empty and "." components go, ".." takes the
// component before it away (never the root), and there is no trailing
// separator but in a root ("/", "C:\"). Links are not resolved, and blanks
// are part of the names they stand in. In the Windows style "/" is read as
// "\" (what a user types may hold either), a path rooted without a drive
// ("\Music") takes the drive of the current folder, and "D:Music" is taken
// from the current folder when that is on D:, else from the root of D:.
std::string LexicallyAbsolute(std::string_view path, std::string_view currentFolder,
                              PathStyle style = NativeStyle);

// Equal after trimming both, ignoring case by Unicode rules.
bool SameText(std::string_view a, std::string_view b);

// The text up to its first NUL character. No front calls it yet.
std::string CutAtNull(std::string_view text);

}  // namespace korvalin
