/*
 * Checks that Printable turns text into something a terminal shows without acting on it. The first
 * test compares exact output for chosen inputs, both those that must pass unchanged and those that
 * must be escaped. The second looks only for raw control bytes in the output, over every one-byte
 * and two-byte string, so it also reaches inputs that the table doesn't list.
 */
#include "cli/printable.h"

#include <gtest/gtest.h>

#include <string>

#include "base/path_style.h"

namespace korvalin {
namespace {

using namespace std::string_literals;

TEST(Printable, EscapesControlsInvalidBytesAndTheBackslashOnly) {
    struct Case {
        const char* name;
        // Held as std::string because the input may contain NUL: the case with the s suffix keeps
        // all five bytes, where a plain literal would stop after the first.
        std::string text;
        std::string printed;
    };
    // A broken sequence is escaped byte by byte and valid text after it still passes: of e3 83 e3
    // 83 bc, the first two bytes are escaped and the rest print as U+30FC.
    const Case cases[] = {
        {"empty", "", ""},
        {"plain", "Nordlys - Harbour.mp3", "Nordlys - Harbour.mp3"},
        {"accents, Cyrillic, Japanese, emoji pass", "Café Борис ハーバー 🎵",
         "Café Борис ハーバー 🎵"},
        {"no-break space just above the C1 range passes", "a\u00A0b", "a\u00A0b"},
        {"escape sequence", "\x1b[31mred\x1b]0;title\a", "\\e[31mred\\e]0;title\\x07"},
        {"line breaks and tab", "a\nb\rc\td", "a\\nb\\rc\\td"},
        {"NUL and the ends of C0", "a\0b\x01\x1f"s, "a\\x00b\\x01\\x1f"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"C1 controls as their UTF-8 bytes", "\u0080\u0085\u009b2J\u009f",
         "\\xc2\\x80\\xc2\\x85\\xc2\\x9b2J\\xc2\\x9f"},
        // Except on Windows, where it separates paths.
        {"backslash, also before what looks like an escape", "C:\\Music\\e\\x1b",
         NativeStyle.Separator == '\\' ? "C:\\Music\\e\\x1b" : "C:\\\\Music\\\\e\\\\x1b"},
        {"Latin-1 bytes from another system", "\xe9t\xe9.mp3", "\\xe9t\\xe9.mp3"},
        {"lone continuation byte", "a\x80z", "a\\x80z"},
        {"overlong NUL", "\xc0\x80", "\\xc0\\x80"},
        {"overlong slash", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"sequence cut short before valid text", "\xe3\x83\xe3\x83\xbc", "\\xe3\\x83\u30fc"},
        {"sequence cut short at the end", "ok\xe3\x83", "ok\\xe3\\x83"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Printable(c.text), c.printed) << c.name;
    }
}

// Whatever a single byte or a two-byte sequence is, what is printed holds no
// byte that a terminal could take as a control.
TEST(Printable, NoControlByteSurvives) {
    const auto check = [](const std::string& text) {
        const std::string printed = Printable(text);
        for (std::size_t i = 0; i < printed.size(); ++i) {
            const auto byte = static_cast<unsigned char>(printed[i]);
            // Any byte below 0xA0 after 0xC2 counts, so a raw 0xC2 before ASCII fails too, while
            // U+00A0 (c2 a0) passes.
            const bool c1 = byte == 0xC2 && i + 1 < printed.size() &&
                            static_cast<unsigned char>(printed[i + 1]) < 0xA0;
            if (byte < 0x20 || byte == 0x7F || c1) {
                ADD_FAILURE() << "a control byte is printed raw for the input of "
                              << testing::PrintToString(text) << ": "
                              << testing::PrintToString(printed);
                return;
            }
        }
    };
    for (int first = 0; first < 256; ++first) {
        check(std::string(1, static_cast<char>(first)));
        for (int second = 0; second < 256; ++second) {
            // Braces pick the initializer-list constructor, which gives exactly two bytes even
            // when one is NUL.
            check(std::string{static_cast<char>(first), static_cast<char>(second)});
        }
    }
}

}  // namespace
}  // namespace korvalin
