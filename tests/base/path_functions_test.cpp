/*
 * Pins down the functions that take paths and delimited texts apart, join them and compare them,
 * with tables of inputs and expected results. Most path tests pass the style as an argument, so
 * the Windows rows also run on a POSIX system and the other way round; the tests of the default
 * style depend on the system they are built for. The loops put the failing row's input into the
 * message, as the rows have no names. Refused arguments are checked by catching Failure and
 * comparing the number in its record.
 */
#include "base/path_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/error.h"

namespace korvalin {
namespace {

// Tells the styles apart by their separator; the name is used in failure messages.
std::string StyleName(PathStyle style) { return style.Separator == '\\' ? "Windows" : "POSIX"; }

struct StyleCase {
    PathStyle style;
    std::string input;
    std::string expected;
};

// A separator is added when the trimmed text does not end with one, so two at the end stay two:
// "/music//" comes back as it is. Trimming takes spaces but no tabs, so "\tC:" keeps its tab.
// Empty or blank text becomes a lone separator, which in POSIX style is the root folder.
TEST(WithTrailingSeparator, TrimsAndEndsWithExactlyOneSeparator) {
    const std::vector<StyleCase> cases = {
        {WindowsStyle, "C:", "C:\\"},
        {WindowsStyle, "C:\\", "C:\\"},
        {WindowsStyle, "  C:\\Music  ", "C:\\Music\\"},
        {WindowsStyle, "C:\\Music\\\\", "C:\\Music\\\\"},
        {WindowsStyle, "", "\\"},
        {WindowsStyle, "   ", "\\"},
        {WindowsStyle, "\tC:", "\tC:\\"},
        {PosixStyle, "/music", "/music/"},
        {PosixStyle, "/", "/"},
        {PosixStyle, "  /music  ", "/music/"},
        {PosixStyle, "/music//", "/music//"},
        {PosixStyle, "", "/"},
        {PosixStyle, "   ", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithTrailingSeparator(c.input, c.style), c.expected)
            << StyleName(c.style) << " style, input \"" << c.input << "\"";
    }
}

// The style argument is left out here, so the input has to be a path in the form of the system the
// test is built for.
TEST(WithTrailingSeparator, DefaultsToTheSystemsOwnStyle) {
#ifdef _WIN32
    EXPECT_EQ(WithTrailingSeparator("C:\\Music"), "C:\\Music\\");
#else
    EXPECT_EQ(WithTrailingSeparator("/music"), "/music/");
#endif
}

TEST(WithoutTrailingSeparator, RemovesOneSeparatorFromTextsLongerThanARoot) {
    const std::vector<StyleCase> cases = {
        {WindowsStyle, "C:\\Music\\", "C:\\Music"},
        {WindowsStyle, "C:\\Music\\\\", "C:\\Music\\"},
        {WindowsStyle, "C:\\", "C:\\"},
        {WindowsStyle, "ab\\", "ab\\"},
        {WindowsStyle, "\\\\", "\\\\"},
        {WindowsStyle, "\\", "\\"},
        {WindowsStyle, "", ""},
        // Three characters, four bytes: still a root-sized text.
        {WindowsStyle, "\xC3\xA9:\\", "\xC3\xA9:\\"},
        {WindowsStyle, "  C:\\Music  ", "  C:\\Music  "},
        {WindowsStyle, "  C:\\Music\\  ", "C:\\Music"},
        {WindowsStyle, "  C:\\  ", "  C:\\  "},
        {PosixStyle, "/music/", "/music"},
        {PosixStyle, "/music//", "/music/"},
        {PosixStyle, "/", "/"},
        {PosixStyle, "//", "/"},
        {PosixStyle, "a/", "a"},
        {PosixStyle, "  /music  ", "  /music  "},
        {PosixStyle, "  /music/ ", "/music"},
        {PosixStyle, " / ", " / "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithoutTrailingSeparator(c.input, c.style), c.expected)
            << StyleName(c.style) << " style, input \"" << c.input << "\"";
    }
}

struct SplitPathCase {
    PathStyle style;
    std::string path;
    // A plain int, so that rows can also ask for numbers that stand for no part, such as 6 and -1;
    // these give empty text for a file's path.
    int part;
    // Decides the end of the folder, parent and drive parts: the drive of
    // C:\Music\Nordlys\Harbour.mp3 is "C:" when true and "C:\" when false. A folder part that is a
    // root keeps its separator even when true, so C:\Harbour.mp3 has the folder "C:\".
    bool withoutTrailingSeparator;
    std::string expected;
};

// The test for a separator at the end comes before the part is looked at: part 6 of "C:\" gives
// "C:\", though part 6 of a file's path gives empty text. A caller that wants a part of a folder
// must therefore remove the separator or put a name below it first.
TEST(SplitPath, TakesPathsApartInBothStyles) {
    // The drive part ends at the first separator, but Windows style passes over a leading "\\":
    // "\\server\share\a.mp3" gives "\\server", where "//server/share/a.mp3" in POSIX style gives
    // empty text. The parent is the folder one step further up: /music/Harbour.mp3 has the folder
    // "/music" and the parent "/", and /Harbour.mp3 has the folder "/" and nothing above it. The
    // extension begins after the last dot of the last component, so the dot in C:\My.Dir\Harbour
    // does not count.
    const std::vector<SplitPathCase> cases = {
        // A file two folders below a root.
        {WindowsStyle, "C:\\Music\\Nordlys\\Harbour.mp3", PathFolder, true, "C:\\Music\\Nordlys"},
        {WindowsStyle, "C:\\Music\\Nordlys\\Harbour.mp3", PathFileName, true, "Harbour.mp3"},
        {WindowsStyle, "C:\\Music\\Nordlys\\Harbour.mp3", PathExtension, true, "mp3"},
        {WindowsStyle, "C:\\Music\\Nordlys\\Harbour.mp3", PathBaseName, true, "Harbour"},
        {WindowsStyle, "C:\\Music\\Nordlys\\Harbour.mp3", PathParentFolder, true, "C:\\Music"},
        {WindowsStyle, "C:\\Music\\Nordlys\\Harbour.mp3", PathDrive, true, "C:"},
        {WindowsStyle, "C:\\Music\\Nordlys\\Harbour.mp3", PathDrive, false, "C:\\"},
        {WindowsStyle, "C:\\Music\\Nordlys\\Harbour.mp3", PathFolder, false,
         "C:\\Music\\Nordlys\\"},
        {WindowsStyle, "C:\\Music\\Nordlys\\Harbour.mp3", PathParentFolder, false, "C:\\Music\\"},
        {WindowsStyle, "C:\\Music\\Nordlys\\Harbour.mp3", 6, true, ""},
        {WindowsStyle, "C:\\Music\\Nordlys\\Harbour.mp3", -1, true, ""},
        {PosixStyle, "/music/Nordlys/Harbour.mp3", PathFolder, true, "/music/Nordlys"},
        {PosixStyle, "/music/Nordlys/Harbour.mp3", PathFileName, true, "Harbour.mp3"},
        {PosixStyle, "/music/Nordlys/Harbour.mp3", PathExtension, true, "mp3"},
        {PosixStyle, "/music/Nordlys/Harbour.mp3", PathBaseName, true, "Harbour"},
        {PosixStyle, "/music/Nordlys/Harbour.mp3", PathParentFolder, true, "/music"},
        // The first component of an absolute path is the empty text before "/".
        {PosixStyle, "/music/Nordlys/Harbour.mp3", PathDrive, true, ""},
        {PosixStyle, "/music/Nordlys/Harbour.mp3", PathDrive, false, "/"},
        {PosixStyle, "/music/Nordlys/Harbour.mp3", PathFolder, false, "/music/Nordlys/"},
        {PosixStyle, "/music/Nordlys/Harbour.mp3", 6, true, ""},

        // A file in a root keeps the root's separator; its parent is empty.
        {WindowsStyle, "C:\\Harbour.mp3", PathFolder, true, "C:\\"},
        {WindowsStyle, "C:\\Harbour.mp3", PathParentFolder, true, ""},
        {WindowsStyle, "C:\\Music\\Harbour.mp3", PathParentFolder, true, "C:\\"},
        {PosixStyle, "/Harbour.mp3", PathFolder, true, "/"},
        {PosixStyle, "/Harbour.mp3", PathParentFolder, true, ""},
        {PosixStyle, "/music/Harbour.mp3", PathParentFolder, true, "/"},

        // Network paths.
        {WindowsStyle, "\\\\server\\share\\a.mp3", PathFolder, true, "\\\\server\\share"},
        {WindowsStyle, "\\\\server\\share\\a.mp3", PathDrive, true, "\\\\server"},
        {WindowsStyle, "\\\\server\\share\\a.mp3", PathDrive, false, "\\\\server\\"},
        {WindowsStyle, "\\\\server\\share\\a.mp3", PathParentFolder, true, "\\\\server"},
        {WindowsStyle, "\\\\server\\share\\a.mp3", PathFileName, true, "a.mp3"},
        // POSIX has no network paths: "//" is two separators.
        {PosixStyle, "//server/share/a.mp3", PathFolder, true, "//server/share"},
        {PosixStyle, "//server/share/a.mp3", PathDrive, true, ""},
        {PosixStyle, "//server/share/a.mp3", PathFileName, true, "a.mp3"},

        // Extension and base name come from the last component only.
        {WindowsStyle, "a.b.c", PathExtension, true, "c"},
        {WindowsStyle, "a.b.c", PathBaseName, true, "a.b"},
        {PosixStyle, "a.b.c", PathExtension, true, "c"},
        {PosixStyle, "a.b.c", PathBaseName, true, "a.b"},
        {PosixStyle, "/music/My.Song.mp3", PathBaseName, true, "My.Song"},
        {WindowsStyle, "C:\\My.Dir\\Harbour", PathExtension, true, ""},
        {WindowsStyle, "C:\\My.Dir\\Harbour", PathBaseName, true, "Harbour"},
        {PosixStyle, "/my.dir/Harbour", PathExtension, true, ""},
        {PosixStyle, "/my.dir/Harbour", PathBaseName, true, "Harbour"},
        {PosixStyle, ".mp3", PathBaseName, true, ""},
        {PosixStyle, ".mp3", PathExtension, true, "mp3"},
        {PosixStyle, "name.", PathBaseName, true, "name"},
        {PosixStyle, "name.", PathExtension, true, ""},
        {WindowsStyle, "C:\\x\\.mp3", PathBaseName, true, ""},
        {WindowsStyle, "C:\\x\\name.", PathBaseName, true, "name"},
        // The album name is the folder's name with an extension added and cut off.
        {WindowsStyle, "C:\\Music\\Best.Of.$$$", PathBaseName, true, "Best.Of"},
        {WindowsStyle, "C:\\.$$$", PathBaseName, true, ""},
        {PosixStyle, "/music/Best.Of.$$$", PathBaseName, true, "Best.Of"},
        {PosixStyle, "/.$$$", PathBaseName, true, ""},

        // A bare name has no folder.
        {WindowsStyle, "Harbour.mp3", PathFolder, true, ""},
        {WindowsStyle, "Harbour.mp3", PathFileName, true, "Harbour.mp3"},
        {PosixStyle, "Harbour.mp3", PathFolder, true, ""},
        {PosixStyle, "Harbour.mp3", PathFileName, true, "Harbour.mp3"},
        {PosixStyle, "Harbour.mp3", PathParentFolder, true, ""},

        // A path that ends with a separator comes back trimmed, whatever the part.
        {WindowsStyle, "  C:\\Music\\  ", PathFileName, true, "C:\\Music\\"},
        {WindowsStyle, "C:\\Music\\", PathExtension, true, "C:\\Music\\"},
        {WindowsStyle, "C:\\", 6, true, "C:\\"},
        {PosixStyle, "  /music/Nordlys/ ", PathFileName, true, "/music/Nordlys/"},
        {PosixStyle, "/", PathDrive, false, "/"},
        {PosixStyle, "/", PathFolder, false, "/"},
        // Blanks around a path go; blanks inside stay.
        {PosixStyle, "  /music/Old Band/a b.mp3  ", PathFolder, true, "/music/Old Band"},
        {PosixStyle, "  /music/Old Band/a b.mp3  ", PathFileName, true, "a b.mp3"},
        // Names that are not valid UTF-8 pass through.
        {PosixStyle, "/music/\xFF\xFE/caf\xE9.mp3", PathFolder, true, "/music/\xFF\xFE"},
        {PosixStyle, "/music/\xFF\xFE/caf\xE9.mp3", PathBaseName, true, "caf\xE9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitPath(c.path, c.part, c.withoutTrailingSeparator, c.style), c.expected)
            << StyleName(c.style) << " style, path \"" << c.path << "\", part " << c.part
            << ", withoutTrailingSeparator " << c.withoutTrailingSeparator;
    }
}

TEST(SplitPath, FolderAndDriveOfAFileInAFolderAgreeOnlyForARoot) {
    // A folder is told to be a root by putting a file name below it and
    // comparing its folder part with its drive part, both with separator.
    struct Case {
        PathStyle style;
        std::string folder;
        bool isRoot;
    };
    const std::vector<Case> cases = {
        {WindowsStyle, "C:\\", true},
        {WindowsStyle, "C:", true},
        {WindowsStyle, "C:\\Music\\", false},
        {WindowsStyle, "C:\\Music", false},
        {PosixStyle, "/", true},
        {PosixStyle, "/music/", false},
        {PosixStyle, "/music", false},
    };
    for (const auto& c : cases) {
        // The separator goes in first so that "C:" and "C:\" both give C:\foo.$$$; joined
        // directly, "C:" would give a name with no separator in it.
        const std::string file = WithTrailingSeparator(c.folder, c.style) + "foo.$$$";
        // Both parts are asked for with their separator, because without it a root would not agree
        // with itself: the folder would be "C:\" and the drive "C:". For C:\Music the parts are
        // "C:\Music\" and "C:\", so they differ.
        const bool same = SplitPath(file, PathFolder, false, c.style) ==
                          SplitPath(file, PathDrive, false, c.style);
        EXPECT_EQ(same, c.isRoot) << StyleName(c.style) << " style, folder \"" << c.folder << "\"";
    }
}

struct SplitTextCase {
    std::string text;
    std::string delimiter;
    // Drops the empty field behind a delimiter that ends the text, and no other empty field.
    bool ignoreTrailing;
    std::vector<std::string> fields;
};

// A text with n delimiters has n + 1 fields, and ignoreTrailing takes away the last one if it is
// empty: "a-b-" gives three fields or two, "-" gives two or one, and empty text gives one or none.
// Empty fields at the start or in the middle stay, so "a--b" has three. The delimiter is matched
// whole and by case: "::" does not cut "a:b", and "x" does not cut at "X". Fields keep their
// blanks, so "Artist - Song" gives "Artist " and " Song".
TEST(SplitText, CutsAtEveryDelimiter) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL characters in their row. Without it the literals would end at the
    // first NUL, and the delimiter would be empty text, which SplitText refuses.
    const std::vector<SplitTextCase> cases = {
        {"a-b", "-", true, {"a", "b"}},
        {"a-b", "-", false, {"a", "b"}},
        {"a-b-", "-", true, {"a", "b"}},
        {"a-b-", "-", false, {"a", "b", ""}},
        {"", "-", true, {}},
        {"", "-", false, {""}},
        {"-", "-", true, {""}},
        {"-", "-", false, {"", ""}},
        {"-a", "-", true, {"", "a"}},
        {"a--b", "-", true, {"a", "", "b"}},
        {"Artist - Song", "-", true, {"Artist ", " Song"}},
        {"Song", "-", true, {"Song"}},
        {"a::b::", "::", true, {"a", "b"}},
        {"a::b::", "::", false, {"a", "b", ""}},
        {"a:b", "::", false, {"a:b"}},
        {"aXbxc", "x", false, {"aXb", "c"}},
        {"Rock\\Live\\", "\\", false, {"Rock", "Live", ""}},
        {"a\0b\0"s, "\0"s, true, {"a", "b"}},
        {"*.mp3,*.ogg,", ",", true, {"*.mp3", "*.ogg"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitText(c.text, c.delimiter, c.ignoreTrailing), c.fields)
            << "text \"" << c.text << "\", delimiter \"" << c.delimiter << "\", ignoreTrailing "
            << c.ignoreTrailing;
    }
}

TEST(SplitText, RefusesAnEmptyDelimiter) {
    try {
        SplitText("a-b", "", false);
        // Reached when nothing was thrown. An exception of another type is not caught here, and
        // GoogleTest reports it as a failure of the test.
        FAIL() << "an empty delimiter was accepted";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Record().Number, errors::InvalidArgument);
    }
}

// Fields count from 1. Number 0 and numbers past the last field give empty text, the same as an
// empty field does, so the result cannot tell "key" from "key=" when field 2 is asked for. A field
// ends at the next delimiter: field 2 of "key=value=more" is "value", without the rest. Blanks
// stay, as in " b".
TEST(GetField, ReturnsOneFieldOrEmptyText) {
    struct Case {
        std::string text;
        long field;
        std::string delimiter;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Rock\\Live\\", 1, "\\", "Rock"},
        {"Rock\\Live\\", 2, "\\", "Live"},
        {"Rock\\Live\\", 3, "\\", ""},
        {"Rock\\Live\\", 4, "\\", ""},
        {"Rock\\Live\\", 0, "\\", ""},
        {"", 1, "\\", ""},
        {"key=value=more", 2, "=", "value"},
        {"key", 2, "=", ""},
        {"key=", 2, "=", ""},
        {"a, b", 2, ",", " b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetField(c.text, c.field, c.delimiter), c.expected)
            << "field " << c.field << " of \"" << c.text << "\" at \"" << c.delimiter << "\"";
    }
}

// A negative number is an error of the caller and throws, unlike 0 or a number past the end, which
// give empty text.
TEST(GetField, NegativeFieldNumberIsOutOfRange) {
    try {
        GetField("a-b", -1, "-");
        FAIL() << "field -1 was accepted";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Record().Number, errors::OutOfRange);
        EXPECT_EQ(failure.Record().Source, "GetField");
    }
}

// Spaces at both ends are ignored, but inner ones count, so two blanks in "Old  Band" make it
// differ from "old band"; a tab at the start counts too. Case is ignored for letters beyond ASCII
// as well. A stray byte has no case: E9 and C9 would be one letter in two cases if read as
// Latin-1, yet they differ here.
TEST(SameText, EqualWhenTrimmedIgnoringCase) {
    struct Case {
        std::string a;
        std::string b;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"BJ\xC3\x96RK", " bj\xC3\xB6rk", true},
        {" Nordlys", "NORDLYS ", true},
        {"", "   ", true},
        {"Nordlys", "Nordly", false},
        {"\tNordlys", "Nordlys", false},
        {"Old  Band", "old band", false},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true},
        // Bytes that are not UTF-8 are compared as they are.
        {"caf\xE9", "CAF\xE9", true},
        {"caf\xE9", "caf\xC9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameText(c.a, c.b), c.expected) << "\"" << c.a << "\" and \"" << c.b << "\"";
    }
}

// Text without a NUL comes back whole, and text that starts with one gives empty text. What
// follows the first NUL is dropped, even if it is more than padding: "ab\0cd\0" gives "ab".
TEST(CutAtNull, KeepsTheTextBeforeTheFirstNul) {
    using namespace std::string_literals;
    // The s suffix makes "ab\0cd\0" a string of six bytes. A plain literal would arrive as "ab",
    // and the row would pass without anything being cut.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\Music", "C:\\Music"},
        {"\0abc"s, ""},
        {"ab\0cd\0"s, "ab"},
        {"", ""},
        {"/music/Nordlys\0\0\0\0"s, "/music/Nordlys"},
    };
    for (const auto& [text, expected] : cases) {
        // The message gives the size, because a NUL inside the text would not show when printed.
        EXPECT_EQ(CutAtNull(text), expected) << "text of " << text.size() << " bytes";
    }
}

// A relative path is put below /home/u, then empty and "." components go and ".." takes away the
// component before it. "Music/./Rock//Live/.." thus loses Live and ends as /home/u/Music/Rock. At
// the root ".." has no effect, so "../../../.." climbs two folders and stays at "/". An absolute
// path does not use the current folder. In " ./x" the first component is a blank and a dot, an
// ordinary name and not the current folder.
TEST(LexicallyAbsolute, JoinsAndNormalisesByTheTextAlone) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Music", "/home/u/Music"},
        {".", "/home/u"},
        {"./Music/", "/home/u/Music"},
        {"../Music", "/home/Music"},
        {"../../../..", "/"},
        {"Music/./Rock//Live/..", "/home/u/Music/Rock"},
        {"/srv/music", "/srv/music"},
        {"//srv///music/", "/srv/music"},
        {"/", "/"},
        // Blanks are part of names, and ".." takes away a name that may be a link.
        {"Music ", "/home/u/Music "},
        {" ./x", "/home/u/ ./x"},
        {"link/..", "/home/u"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(LexicallyAbsolute(path, "/home/u", PosixStyle), expected) << "\"" << path << "\"";
    }
}

// Works differently from SplitPath: nothing is trimmed, a bare name gets the folder "." instead of
// empty text, and a path that ends with a separator is split into its folder and an empty name.
// The root keeps its separator, as "/a.mp3" would otherwise have an empty folder.
TEST(SplitFolderAndName, SplitsAtTheLastSeparatorKeepingBlanks) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/music/Rock /a.mp3 ", "/music/Rock ", "a.mp3 "},
        {"/a.mp3", "/", "a.mp3"},
        {"a.mp3", ".", "a.mp3"},
        {"/music/", "/music", ""},
    };
    for (const auto& [path, folder, name] : cases) {
        const FolderAndName parts = SplitFolderAndName(path, PosixStyle);
        EXPECT_EQ(parts.Folder, folder) << path;
        EXPECT_EQ(parts.Name, name) << path;
    }
}

// The separator is added unless the folder already ends with one. An empty folder does not mean
// the current one: it gives "/a.mp3", a file in the root. Callers that mean the current folder
// must pass ".", as SplitFolderAndName gives it for a bare name.
TEST(JoinPath, PutsExactlyOneSlashBetweenFolderAndName) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/music", "a.mp3", "/music/a.mp3"},
        {"/", "a.mp3", "/a.mp3"},
        {"", "a.mp3", "/a.mp3"},
        {"/music/", "a.mp3", "/music/a.mp3"},
        {"/music ", " a.mp3", "/music / a.mp3"},
    };
    for (const auto& [folder, name, expected] : cases) {
        EXPECT_EQ(JoinPath(folder, name, PosixStyle), expected)
            << "\"" << folder << "\" and \"" << name << "\"";
    }
}

TEST(LexicallyAbsolute, TakesWindowsRootsDrivesAndEitherSeparator) {
    // The drive's letter is compared without case: "c:Music" belongs to the current folder on C:
    // and takes over its spelling, while "d:/Music/Rock/" has its own root and keeps its small d.
    // "E:Music" cannot use a current folder on C:, so it starts at E:\.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Music", "C:\\Users\\u\\Music"},
        {".", "C:\\Users\\u"},
        {"Music/Rock\\..\\Pop/", "C:\\Users\\u\\Music\\Pop"},
        {"..\\..\\..\\..", "C:\\"},
        {"D:\\Music\\.\\Rock", "D:\\Music\\Rock"},
        {"d:/Music/Rock/", "d:\\Music\\Rock"},
        {"D:\\", "D:\\"},
        {"D:\\..", "D:\\"},
        // Rooted without a drive: the current folder's drive.
        {"\\Music", "C:\\Music"},
        {"/Music", "C:\\Music"},
        // A drive without a root: the current folder on that drive, else its root.
        {"c:Music", "C:\\Users\\u\\Music"},
        {"E:Music", "E:\\Music"},
        // A network share is a root of its own; ".." does not climb out of it.
        {"\\\\nas\\music\\Rock\\..\\..", "\\\\nas\\music"},
        {"//nas/music/Rock", "\\\\nas\\music\\Rock"},
        {"\\\\nas\\music", "\\\\nas\\music"},
        // Blanks and trailing dots are part of names.
        {"Music. ", "C:\\Users\\u\\Music. "},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(LexicallyAbsolute(path, "C:\\Users\\u", WindowsStyle), expected)
            << "\"" << path << "\"";
    }
    // Here the current folder is itself a network share, and a relative path goes below it.
    EXPECT_EQ(LexicallyAbsolute("Rock", "\\\\nas\\music", WindowsStyle), "\\\\nas\\music\\Rock");
    // A leading separator without a drive means the root of the current folder. That root is
    // \\nas\music, so Pop is dropped and the share stays.
    EXPECT_EQ(LexicallyAbsolute("\\Rock", "\\\\nas\\music\\Pop", WindowsStyle),
              "\\\\nas\\music\\Rock");
}

// The root includes the separator that ends it: "C:\" counts 3, and "\\nas\music\Rock" counts 12,
// of which 2 + 3 + 1 + 5 make up "\\nas\music" and 1 the separator behind it. Where that separator
// is missing, the share alone counts 11. "C:", "C:music" and "\music" count 0 in Windows style,
// because where they lead depends on the current folder or drive.
TEST(RootLength, CountsTheRootOfAnAbsolutePathInEachStyle) {
    const std::vector<std::tuple<PathStyle, std::string, std::size_t>> cases = {
        {PosixStyle, "/music", 1},
        {PosixStyle, "/", 1},
        {PosixStyle, "music", 0},
        {PosixStyle, "C:\\music", 0},
        {WindowsStyle, "C:\\music", 3},
        {WindowsStyle, "C:/music", 3},
        {WindowsStyle, "C:\\", 3},
        {WindowsStyle, "C:", 0},
        {WindowsStyle, "C:music", 0},
        {WindowsStyle, "\\music", 0},
        {WindowsStyle, "music", 0},
        {WindowsStyle, "\\\\nas\\music\\Rock", 12},
        {WindowsStyle, "\\\\nas\\music", 11},
        {WindowsStyle, "//nas/music/Rock", 12},
        {WindowsStyle, "\\\\?\\C:\\Music", 7},
    };
    for (const auto& [style, path, length] : cases) {
        EXPECT_EQ(RootLength(path, style), length) << StyleName(style) << " \"" << path << "\"";
        // The two functions must agree in each row: a path is absolute exactly when its root has a
        // length. The comparison catches a change made to one of them alone.
        EXPECT_EQ(IsAbsolutePath(path, style), length > 0) << StyleName(style) << " " << path;
    }
}

// A root keeps its last separator, because "C:" without it would mean the current folder on that
// drive. The share in "\\nas\music\a.mp3" is a root as well and keeps it too, while "C:\Music"
// loses it. Slashes inside the folder stay as they were written, so "C:/Music/a.mp3" gives
// "C:/Music".
TEST(SplitFolderAndName, KeepsAWindowsRootWhole) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"C:\\Music\\Rock \\a.mp3 ", "C:\\Music\\Rock ", "a.mp3 "},
        {"C:\\a.mp3", "C:\\", "a.mp3"},
        {"C:/Music/a.mp3", "C:/Music", "a.mp3"},
        {"\\\\nas\\music\\a.mp3", "\\\\nas\\music\\", "a.mp3"},
        {"a.mp3", ".", "a.mp3"},
        {"C:\\Music\\", "C:\\Music", ""},
    };
    for (const auto& [path, folder, name] : cases) {
        const FolderAndName parts = SplitFolderAndName(path, WindowsStyle);
        EXPECT_EQ(parts.Folder, folder) << path;
        EXPECT_EQ(parts.Name, name) << path;
    }
}

// A "/" at the end of the folder counts as a separator, so no second one is added, and the
// folder's own slashes are not changed.
TEST(JoinPath, UsesTheWindowsSeparatorAndTakesEitherAtTheEnd) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"C:\\Music", "a.mp3", "C:\\Music\\a.mp3"},
        {"C:\\", "a.mp3", "C:\\a.mp3"},
        {"C:/Music/", "a.mp3", "C:/Music/a.mp3"},
        {"", "a.mp3", "\\a.mp3"},
    };
    for (const auto& [folder, name, expected] : cases) {
        EXPECT_EQ(JoinPath(folder, name, WindowsStyle), expected) << folder << " " << name;
    }
}

TEST(JoinPath, DefaultsToTheSystemsOwnStyle) {
    // The sum starts with a std::string because the separator is a single char; added to a plain
    // literal, it would move the pointer instead of appending.
    EXPECT_EQ(JoinPath("x", "y"), std::string("x") + NativeStyle.Separator + "y");
    // Splits what the same default style joined, so both functions must use the same separator by
    // default.
    EXPECT_EQ(SplitFolderAndName(std::string("x") + NativeStyle.Separator + "y").Name, "y");
}

}  // namespace
}  // namespace korvalin
