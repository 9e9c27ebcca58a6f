// The settings store on a real file that holds any content: reading and
// writing extended ("ex_") values by its own line rules, and ordinary values
// by the private-profile rules.
//
// Input: key, value and section separated by NUL, then the file's content.
// The key is used as "ex_" + key (extended) and as "p" + key (ordinary).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "base/path_functions.h"
#include "base/text.h"
#include "fuzz_support.h"
#include "settings/private_profile.h"
#include "settings/settings_store.h"

namespace {

using namespace korvalin;
using fuzz::Require;

constexpr const char* FileName = "fuzz.ini";
// A default that no value line can give back: it holds a line break.
constexpr const char* Missing = "(missing)\n";

// Every write goes to a folder of our own; a failure there is a fault.
void NoMessage(const std::string& text, const std::string& /*title*/, MessageIcon /*icon*/) {
    Require(false, "message box: " + text);
}

bool Holds(std::string_view text, std::string_view bytes) {
    return text.find_first_of(bytes) != std::string_view::npos;
}

std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsHeader(const std::string& line) { return !line.empty() && line.front() == '['; }

std::string LineKey(const std::string& line) {
    return ToLower(Trim(line.substr(0, line.find('='))));
}

// The lines that an extended write must keep as they were: all but the value
// lines of the key (in any section) and the lines that begin with NUL.
std::vector<std::string> KeptLines(const std::vector<std::string>& lines,
                                   const std::string& wantedKey) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (!line.empty() && line.front() == '\0') continue;
        if (!IsHeader(line) && LineKey(line) == wantedKey) continue;
        kept.push_back(line);
    }
    return kept;
}

void CheckExtendedWrite(const fuzz::FuzzFolder& folder, const std::string& content,
                        const std::string& key, const std::string& value,
                        const std::string& section) {
    const std::string path = folder.File(FileName);
    WriteIniValue(key, value, NoMessage, section, folder.Path(), FileName);
    const std::string written = fuzz::ReadFileBytes(path);
    Require(written.ends_with("\r\n"), "a rewritten settings file does not end with CR LF");

    // Keys and values with a line break or "=" cannot be read back as they
    // were written, and a key with blanks at its end is trimmed on reading.
    const bool readable = !Holds(key, "=\r\n") && Trim(key) == key && !Holds(value, "=\r\n") &&
                          !Holds(section, "\r\n");
    if (!readable) return;
    Require(ReadIniValue(key, Missing, section, folder.Path(), FileName) == value,
            "an extended value that was written does not read back");

    const std::string header = "[" + section + "]";
    bool hadSection = false;
    const std::vector<std::string> before = fuzz::LinesOf(content);
    for (const std::string& line : before)
        hadSection = hadSection || (IsHeader(line) && SameText(line, header));

    std::vector<std::string> keptBefore = KeptLines(before, ToLower(key));
    std::vector<std::string> keptAfter = KeptLines(fuzz::LinesOf(written), ToLower(key));
    if (!hadSection) {
        Require(!keptAfter.empty() && keptAfter.back() == header,
                "a missing section was not added at the end");
        keptAfter.pop_back();
    }
    Require(keptBefore == keptAfter, "an extended write changed, lost or moved another line");
}

void CheckOrdinaryWrite(const fuzz::FuzzFolder& folder, const std::string& key,
                        const std::string& value, const std::string& section) {
    WriteIniValue(key, value, NoMessage, section, folder.Path(), FileName);
    const bool readable = !Holds(key, "=\n") && !Holds(value, "\n") && !Holds(section, "\n");
    if (!readable) return;
    Require(ReadIniValue(key, Missing, section, folder.Path(), FileName) ==
                LeftChars(TrimBlanks(value), ProfileValueLimit),
            "an ordinary value that was written does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::MaxInputSize) return -1;
    static const fuzz::FuzzFolder folder;
    const auto parts = fuzz::SplitInput(data, size, 4);
    const std::string key(parts[0]), value(parts[1]), content(parts[3]);
    const std::string section = parts[2].empty() ? "settings" : std::string(parts[2]);
    const std::string path = folder.File(FileName);
    const std::string extendedKey = "ex_" + key;
    const std::string ordinaryKey = "p" + key;

    fuzz::WriteFileBytes(path, content);
    const std::string ordinary =
        ReadIniValue(ordinaryKey, Missing, section, folder.Path(), FileName);
    const std::optional<std::string> expected =
        FindProfileValue(SplitProfileLines(content), section, ordinaryKey);
    Require(ordinary == LeftChars(expected ? *expected : std::string(Missing), ProfileValueLimit),
            "the file's ordinary value differs from the one found in its lines");

    const std::string extended =
        ReadIniValue(extendedKey, Missing, section, folder.Path(), FileName);
    Require(extended == Missing || !Holds(extended, "=\r\n"),
            "an extended value holds \"=\" or a line break");
    Require(fuzz::ReadFileBytes(path) == content, "reading a value changed the file");

    CheckExtendedWrite(folder, content, extendedKey, value, section);
    CheckOrdinaryWrite(folder, ordinaryKey, value, section);
    return 0;
}
