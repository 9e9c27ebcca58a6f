/*
 * Runs a private copy of the program on a music folder and turns what it leaves behind (log text,
 * folder trees, file bytes) into values a test can compare. Tag and Undo assemble an argument list
 * and hand it to RunWithLimit, whose body differs by platform. The log readers build on one
 * another: LogLines splits the text, ErrorEntries picks the entries out of those lines, and
 * EntriesPerText counts them. The remaining helpers look at the disk directly and share no state
 * with the runs.
 */
#include "reliability/reliability_support.h"

#include <taglib/mpegfile.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "base/path_style.h"
#include "support/run_program.h"

namespace korvalin::test {

namespace fs = std::filesystem;

// Exactly one of the two optionals is filled, and Music() relies on that: it reads disk_ unchecked
// whenever tmpfs_ is empty. A tmpfs that could not be mounted still occupies tmpfs_, so Mounted()
// reports it and there is no fallback to the disk.
TrialFolder::TrialFolder(bool onTmpfs) {
    if (onTmpfs) {
        tmpfs_.emplace(FileSystemKind::Tmpfs, 64 << 20);
    } else {
        disk_.emplace();
    }
}

// The member initialisers have run by now, home first because it is declared first, so binary
// already names a path inside the new folder.
Korvalin::Korvalin() { CopyExecutable(KORVALIN_BINARY, binary); }

namespace {
std::vector<std::string> Arguments(const std::string& binary, const char* command,
                                   const std::string& folder,
                                   const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {binary, command, folder};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}
}  // namespace

// Tag runs exactly this list, so a test that starts the program itself, for instance with
// StartProgram, gives it the same command.
std::vector<std::string> Korvalin::TagArguments(const std::string& folder,
                                                const std::vector<std::string>& options) const {
    return Arguments(binary, "tag", folder, options);
}

ProgramEnd Korvalin::Undo(const std::string& folder,
                          const std::vector<std::string>& options) const {
    return RunWithLimit(Arguments(binary, "undo", folder, options), std::chrono::seconds(120));
}

ProgramEnd Korvalin::Tag(const std::string& folder, const std::vector<std::string>& options,
                         std::chrono::seconds limit) const {
    return RunWithLimit(TagArguments(folder, options), limit);
}

std::vector<std::string> LogLines(const std::string& text, bool* cut) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // start stands just behind the last CR LF found. "a\r\nb" yields "a", then start is 3 of 4
    // characters, so "b" becomes the cut line. Text that ends in CR LF leaves start at its end and
    // adds no empty element.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    if (cut != nullptr) *cut = start != text.size();
    if (start != text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::vector<ErrorEntry> ErrorEntries(const std::string& logText) {
    static const std::string Opening = "<<ERROR>> \"";
    static const std::string Middle = "\" -- Source: ";
    std::vector<ErrorEntry> entries;
    for (const std::string& line : LogLines(logText)) {
        const std::size_t open = line.find(Opening);
        if (open == std::string::npos) continue;
        const std::size_t textStart = open + Opening.size();
        const std::size_t middle = line.find(Middle, textStart);
        // An entry cut off before its source part is skipped, not returned half filled.
        if (middle == std::string::npos) continue;
        const std::size_t sourceStart = middle + Middle.size();
        const std::size_t sourceEnd = line.find(' ', sourceStart);
        // When no blank follows the source, sourceEnd is npos, the length is still larger than
        // what is left, and substr takes the rest of the line.
        entries.push_back({line.substr(textStart, middle - textStart),
                           line.substr(sourceStart, sourceEnd - sourceStart), line});
    }
    return entries;
}

std::map<std::string, int> EntriesPerText(const std::vector<ErrorEntry>& entries) {
    std::map<std::string, int> counts;
    for (const ErrorEntry& entry : entries) ++counts[entry.Text];
    return counts;
}

bool IsBlockWithoutEntriesUpTo(const std::vector<std::string>& lines, std::size_t count) {
    const std::string rule(40, '-');
    const auto fits = [&](std::size_t i) {
        switch (i) {
            case 0:
                return lines[i] == rule;
            case 1:
                return lines[i].starts_with("Log started at ");
            case 2:
                return lines[i].starts_with("Log closed at ");
            case 3:
                return lines[i] == rule;
            case 4:
                return lines[i].empty();
            default:
                return false;
        }
    };
    // This check has to come before the loop, because fits indexes lines unchecked. A count of 0
    // passes, 5 asks for the whole block, and 6 or more fails in the default case.
    if (count > lines.size()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!fits(i)) return false;
    }
    return true;
}

std::vector<std::string> LeftoverCopies(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(FsPath(folder))) {
        // Just the last path component is tested, so a marker in the name of a parent folder does
        // not count.
        if (PathText(entry.path().filename()).find(".korvalin-") != std::string::npos) {
            found.push_back(PathText(entry.path()));
        }
    }
    return found;
}

std::vector<std::string> TreeNames(const std::string& folder) {
    std::vector<std::string> names;
    const fs::path top = FsPath(folder);
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        std::string name = PathText(fs::relative(entry.path(), top));
        std::replace(name.begin(), name.end(), NativeStyle.Separator, '/');
        if (entry.is_directory()) name += "/";
        names.push_back(std::move(name));
    }
    // Directory iteration has no fixed order, so the names are sorted to be comparable with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string AudioOfBytes(const std::string& bytes) {
    TempDir scratch;
    WriteBytes(scratch / "file.mp3", bytes);
    return AudioBytes(scratch / "file.mp3");
}

bool StartsWithInsertedZeros(const std::string& path) {
    const std::string start = ReadBytes(path).substr(0, 16);
    // The size test keeps short files out: ten zero bytes give false, as does an empty file.
    return start.size() == 16 && start.find_first_not_of('\0') == std::string::npos;
}

bool TagLibTakesAsMpeg(const std::string& path) {
    TagLib::MPEG::File file(FsPath(path).c_str(), true);
    // The null check must stand before sampleRate(), and a negative firstFrameOffset() means that
    // TagLib found no frame.
    return file.isValid() && file.audioProperties() != nullptr &&
           file.audioProperties()->sampleRate() == 44100 && file.firstFrameOffset() >= 0;
}

}  // namespace korvalin::test
