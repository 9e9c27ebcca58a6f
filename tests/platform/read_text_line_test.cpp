/*
 * Checks how ReadTextLine splits a stream into lines and how it works with AtEndOfFile. Files are
 * written and opened in binary so that the break characters arrive unchanged.
 */
#include "platform/read_text_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "platform/c_file.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::TempDir;
using test::WriteBytes;

// Asks for the end before each read, because at the end ReadTextLine returns "", just as it does
// for an empty line.
std::vector<std::string> ReadAllLines(const std::string& path) {
    CFile file = OpenCFile(path, "rb");
    if (!file) throw std::runtime_error("cannot open " + path);
    std::vector<std::string> lines;
    while (!AtEndOfFile(file.get())) lines.push_back(ReadTextLine(file.get()));
    return lines;
}

TEST(ReadTextLine, EachBreakOfOneOrTwoCharactersEndsOneLine) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // Two break characters in a row, alike or different, form one break, and pairs are taken from
    // the left: "A\r\n\nB" splits into "\r\n" and "\n", which leaves one empty line between. A
    // break at the end opens no further line. The last case gives explicit lengths because its
    // text contains a zero byte.
    const std::vector<Case> cases = {
        {"A\r\nB", {"A", "B"}},
        {"A\n\nB", {"A", "B"}},
        {"A\rB", {"A", "B"}},
        {"A\nB", {"A", "B"}},
        {"A\n\rB", {"A", "B"}},
        {"A\r\rB", {"A", "B"}},
        {"A\r\n\r\nB", {"A", "", "B"}},
        {"A\r\n\nB", {"A", "", "B"}},
        {"A\n", {"A"}},
        {"A\r\n", {"A"}},
        {"A", {"A"}},
        {"", {}},
        {"\r\n", {""}},
        {"\r\nA\r\n", {"", "A"}},
        {"A\tB \r\n", {"A\tB "}},
        {std::string("\xff\xfe\0x\r\n", 6), {std::string("\xff\xfe\0x", 4)}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        WriteBytes(dir / "lines.txt", c.bytes);
        EXPECT_EQ(ReadAllLines(dir / "lines.txt"), c.lines);
    }
}

TEST(ReadTextLine, AfterTheLastLineTheFileIsAtItsEnd) {
    TempDir dir;
    WriteBytes(dir / "lines.txt", "A\n");
    CFile file = OpenCFile(dir / "lines.txt", "rb");
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadTextLine(file.get()), "A");
    EXPECT_TRUE(AtEndOfFile(file.get()));
    EXPECT_EQ(ReadTextLine(file.get()), "");
}

}  // namespace
}  // namespace korvalin
