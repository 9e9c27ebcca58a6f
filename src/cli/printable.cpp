#include "cli/printable.h"

#include "base/path_style.h"
#include "base/text.h"

namespace korvalin {

namespace {

void AppendByteEscape(std::string& out, unsigned char byte) {
    static constexpr char Hex[] = "0123456789abcdef";
    out += "\\x";
    out += Hex[byte >> 4];
    out += Hex[byte & 0x0F];
}

bool IsControl(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeChar(text, i, codePoint);
        switch (codePoint) {
            case U'\\':
                // Where it separates every path, a doubled backslash would make
                // each path hard to read, and no file name there holds a
                // control character that its escape could be taken for.
                out += NativeStyle.Separator == '\\' ? "\\" : "\\\\";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\t':
                out += "\\t";
                break;
            case 0x1B:
                out += "\\e";
                break;
            default:
                // An invalid byte decodes to a value above U+DC00 but is one byte long.
                if (IsControl(codePoint) || (length == 1 && codePoint > 0x7F)) {
                    for (std::size_t k = 0; k < length; ++k) {
                        AppendByteEscape(out, static_cast<unsigned char>(text[i + k]));
                    }
                } else {
                    out.append(text, i, length);
                }
        }
        i += length;
    }
    return out;
}

}  // namespace korvalin
