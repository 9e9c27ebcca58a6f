/*
 * Maps case through ICU: the UTF-8 text is turned into a UTF-16 string, mapped there, and appended
 * to the result as UTF-8.
 */
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>

#include "base/text_case.h"

namespace korvalin {

namespace {

icu::UnicodeString Utf16(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

}  // namespace

void AppendLowerCase(std::string_view validText, std::string& result) {
    // The root locale keeps the user's language out of it: "I" becomes "i" even where Turkish is
    // set.
    Utf16(validText).toLower(icu::Locale::getRoot()).toUTF8String(result);
}

void AppendCaseFolded(std::string_view validText, std::string& result) {
    // Folding can change the number of characters: "ß" is appended as "ss".
    Utf16(validText).foldCase().toUTF8String(result);
}

}  // namespace korvalin
