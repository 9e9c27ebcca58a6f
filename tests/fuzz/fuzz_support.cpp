/*
 * Cuts fuzz input into parts, stops the run on a broken property, and reads files and lines for
 * comparison. The parts are views into the caller's buffer, so they must not outlive it.
 * ReadFileBytes reports its failures through Require, so they too end in abort.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "platform/c_file.h"

namespace korvalin::fuzz {

std::vector<std::string_view> SplitInput(const std::uint8_t* data, std::size_t size,
                                         std::size_t count) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        const std::size_t end = rest.find('\0');
        parts.push_back(rest.substr(0, end));
        // With no NUL left, rest becomes empty: "a\0b" with count 4 gives "a", "b" and two empty
        // parts.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    parts.push_back(rest);
    return parts;
}

void Require(bool holds, std::string_view what) {
    if (holds) return;
    // A view need not end in NUL, so its length goes along as the precision.
    std::fprintf(stderr, "PROPERTY FAILED: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

std::string ReadFileBytes(const std::string& path) {
    const CFile file = OpenCFile(path, "rb");
    Require(file != nullptr, "cannot open " + path);
    std::string content;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        content.append(buffer, count);
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    Require(!std::ferror(file.get()), "cannot read " + path);
    return content;
}

std::vector<std::string> LinesOf(std::string_view text) {
    const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && !isBreak(text[end])) ++end;
        lines.emplace_back(text.substr(i, end - i));
        i = end;
        if (i < text.size()) ++i;                      // the byte that ends the line
        // Two equal bytes pair up too: "a\n\nb" gives "a", "b", while a third LF adds an empty
        // line between them.
        if (i < text.size() && isBreak(text[i])) ++i;  // its partner in the same break
    }
    return lines;
}

}  // namespace korvalin::fuzz
