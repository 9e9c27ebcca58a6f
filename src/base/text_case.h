#pragma once

#include <string>
#include <string_view>

// The system's case mapping behind ToLower and FoldCase, which hand it only
// valid UTF-8 and keep stray bytes themselves: ICU (text_icu.cpp), or Win32 on
// Windows (text_windows.cpp).
namespace korvalin {

// Appends `validText` in lower case by the rules of no particular language.
void AppendLowerCase(std::string_view validText, std::string& result);

// Appends `validText` case-folded, for comparing without regard to case.
void AppendCaseFolded(std::string_view validText, std::string& result);

}  // namespace korvalin
