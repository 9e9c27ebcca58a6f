/*
 * Works out a character's terminal columns from two ICU properties, its general category and its
 * East Asian width.
 */
#include <unicode/uchar.h>

#include "cli/char_width.h"

namespace korvalin {

int CharWidth(char32_t codePoint) {
    const auto c = static_cast<UChar32>(codePoint);
    const auto category = static_cast<UCharCategory>(u_charType(c));
    // Tested before the width because a mark can be wide as well: U+3099 is both and must give 0.
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
        category == U_FORMAT_CHAR) {
        return 0;
    }
    const int width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    // Characters of ambiguous width count as one column.
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

}  // namespace korvalin
