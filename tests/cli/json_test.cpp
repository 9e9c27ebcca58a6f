#include "cli/json.h"

#include <gtest/gtest.h>

namespace korvalin {
namespace {

TEST(Json, StringsAreValidJsonAndKeepEveryByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"Nordlys - Harbour.mp3", R"("Nordlys - Harbour.mp3")"},
        {R"(say "hi" C:\music/x)", R"("say \"hi\" C:\\music/x")"},
        {"\n\r\t\x01\x1b[31m\x7f", R"("\n\r\t\u0001\u001b[31m\u007f")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        // A C1 control (CSI) in valid UTF-8 is escaped like the C0 ones.
        {"\u009b2J", R"("\u009b2J")"},
        {"Борис 日本 🎵", "\"Борис 日本 🎵\""},
        // Bytes that are no valid UTF-8 become lone surrogates U+DC00 + byte:
        // a stray byte, a cut sequence, an overlong form, an encoded surrogate.
        {"\xff", R"("\udcff")"},
        {"caf\xe9 x", R"("caf\udce9 x")"},
        {"a\xc3", R"("a\udcc3")"},
        {"\xc0\xaf", R"("\udcc0\udcaf")"},
        {"\xed\xa0\x80", R"("\udced\udca0\udc80")"},
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(JsonString(text), json) << "for " << testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace korvalin
