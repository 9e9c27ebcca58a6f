#include "cli/json.h"

#include "base/text.h"

namespace korvalin {

namespace {

void AppendUnicodeEscape(std::string& out, char32_t codePoint) {
    static constexpr char Hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += Hex[(codePoint >> shift) & 0x0F];
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        char32_t codePoint = 0;
        // An invalid byte decodes to U+DC00 plus the byte, one byte long: the
        // surrogate escape itself.
        const std::size_t length = DecodeChar(text, i, codePoint);
        switch (codePoint) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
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
            default:
                // DEL and the C1 controls are valid in JSON, but escaped they
                // cannot act on a terminal that shows the output.
                if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) ||
                    (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
                    AppendUnicodeEscape(out, codePoint);
                } else {
                    out.append(text, i, length);
                }
        }
        i += length;
    }
    out += '"';
    return out;
}

}  // namespace korvalin
