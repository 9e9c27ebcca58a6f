#include <windows.h>

#include <string>

#include "base/text_case.h"

namespace korvalin {

namespace {

// Case rules of no particular language, as the invariant locale has them.
constexpr DWORD Lower = LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING;
constexpr DWORD Upper = LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING;

std::wstring Utf16(std::string_view text) {
    const int size = static_cast<int>(text.size());
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

void AppendUtf8(const std::wstring& wide, std::string& result) {
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    const std::size_t start = result.size();
    result.resize(start + static_cast<std::size_t>(length));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, result.data() + start, length, nullptr,
                        nullptr);
}

std::wstring Mapped(const std::wstring& text, DWORD flags) {
    if (text.empty()) return text;
    const int size = static_cast<int>(text.size());
    std::wstring mapped(LCMapStringEx(LOCALE_NAME_INVARIANT, flags, text.data(), size, nullptr, 0,
                                      nullptr, nullptr, 0),
                        L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, flags, text.data(), size, mapped.data(),
                  static_cast<int>(mapped.size()), nullptr, nullptr, 0);
    return mapped;
}

}  // namespace

void AppendLowerCase(std::string_view validText, std::string& result) {
    AppendUtf8(Mapped(Utf16(validText), Lower), result);
}

// Win32 maps case one UTF-16 unit to one and has no folding of its own. The
// lower case of the upper case folds the characters that have more than one
// lower form (final sigma, long s, micro sign); one that folds into several,
// such as "ß" into "ss", stays as it is.
void AppendCaseFolded(std::string_view validText, std::string& result) {
    AppendUtf8(Mapped(Mapped(Utf16(validText), Upper), Lower), result);
}

}  // namespace korvalin
