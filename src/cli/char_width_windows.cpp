#include <windows.h>

#include <iterator>

#include "cli/char_width.h"

namespace korvalin {

namespace {

struct Range {
    char32_t First;
    char32_t Last;
};

// Windows has no East Asian width property; these are the blocks whose
// characters are wide or fullwidth (Hangul, CJK, kana, fullwidth forms,
// pictographs), as terminals count them.
constexpr Range WideRanges[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x18CFF},
    {0x1B000, 0x1B2FF}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Format characters (Cf): joiners, direction marks, the byte order mark.
constexpr Range ZeroWidthRanges[] = {
    {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
};

bool In(const Range* first, const Range* last, char32_t c) {
    for (; first != last; ++first) {
        if (c >= first->First && c <= first->Last) return true;
    }
    return false;
}

}  // namespace

int CharWidth(char32_t codePoint) {
    if (In(std::begin(ZeroWidthRanges), std::end(ZeroWidthRanges), codePoint)) return 0;
    if (codePoint <= 0xFFFF) {
        // Combining marks, by the system's own character types; none comes
        // before U+0300.
        const wchar_t unit = static_cast<wchar_t>(codePoint);
        WORD type = 0;
        if (::GetStringTypeW(CT_CTYPE3, &unit, 1, &type) != 0 && (type & C3_NONSPACING) != 0 &&
            codePoint >= 0x0300) {
            return 0;
        }
    }
    return In(std::begin(WideRanges), std::end(WideRanges), codePoint) ? 2 : 1;
}

}  // namespace korvalin
