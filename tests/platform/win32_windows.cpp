/*
 * Checks the conversions between the program's UTF-8 strings and the UTF-16 that Windows calls
 * take, with ApiPath also normalising paths.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win32.h"

namespace korvalin {
namespace {

TEST(ApiPath, GivesTheLongFormWithoutDotsAndKeepsEveryOtherName) {
    // A path already in the long form stays as it is, even with "..", and a relative one only has
    // its slashes turned, since the long form must be absolute. A ".." at the drive's root is
    // dropped.
    const struct {
        std::string path;
        std::wstring expected;
    } cases[] = {
        {R"(C:\Music\a.mp3)", LR"(\\?\C:\Music\a.mp3)"},
        {"C:/Music/a.mp3", LR"(\\?\C:\Music\a.mp3)"},
        {R"(C:\)", LR"(\\?\C:\)"},
        {R"(C:\Music\.\Live\..\a.mp3)", LR"(\\?\C:\Music\a.mp3)"},
        {R"(C:\..\a.mp3)", LR"(\\?\C:\a.mp3)"},
        {R"(C:\Music\\a.mp3)", LR"(\\?\C:\Music\a.mp3)"},
        // Trailing dots and spaces are part of a name in the long form.
        {R"(C:\Music\Live. \a .mp3 )", LR"(\\?\C:\Music\Live. \a .mp3 )"},
        {R"(\\server\share\Music)", LR"(\\?\UNC\server\share\Music)"},
        {R"(\\?\C:\x\..\y)", LR"(\\?\C:\x\..\y)"},
        {"Music/a.mp3", LR"(Music\a.mp3)"},
        {"C:\\M\xC3\xBCsic\\\xE2\x99\xAB.mp3", L"\\\\?\\C:\\M\u00FCsic\\\u266B.mp3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApiPath(c.path), c.expected) << "for " << c.path;
    }
}

TEST(Utf16, RoundTripsTextOutsideTheBasicPlane) {
    const std::string text = "A \xF0\x9F\x8E\xB5 - \xC3\xA9t\xC3\xA9";
    // The 14 bytes hold nine characters; the note needs a surrogate pair, which makes ten units.
    EXPECT_EQ(Utf16(text).size(), 10u) << "the note is two UTF-16 units";
    EXPECT_EQ(Utf8(Utf16(text)), text);
    EXPECT_EQ(Utf8(Utf16("")), "");
}

}  // namespace
}  // namespace korvalin
