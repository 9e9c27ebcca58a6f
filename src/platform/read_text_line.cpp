/*
 * Reads text a byte at a time from a C stream, telling the end of the file from a read error,
 * since getc gives EOF for both.
 */
#include "platform/read_text_line.h"

#include <cerrno>

#include "base/error.h"

namespace korvalin {

namespace {
void ThrowIfReadError(std::FILE* file) {
    if (std::ferror(file)) {
        throw FileSystemFailure("ReadTextLine", "Cannot read", "the file", errno);
    }
}
}  // namespace

bool AtEndOfFile(std::FILE* file) {
    const int c = std::getc(file);
    if (c == EOF) {
        ThrowIfReadError(file);
        return true;
    }
    std::ungetc(c, file);
    return false;
}

std::string ReadTextLine(std::FILE* file) {
    std::string line;
    for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
        if (c == '\r' || c == '\n') {
            const int next = std::getc(file);
            // For "a\n\nb" the second LF is dropped too, so the next call returns "b", not an
            // empty line.
            if (next != EOF && next != '\r' && next != '\n') std::ungetc(next, file);
            break;
        }
        line += static_cast<char>(c);
    }
    ThrowIfReadError(file);
    return line;
}

}  // namespace korvalin
