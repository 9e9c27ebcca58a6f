#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/path_style.h"
#include "support/mounted_file_system.h"
#include "support/mp3_fixture.h"
#include "support/temp_dir.h"
#include "support/without_root_rights.h"

namespace korvalin::test {

// The signal of kill -9, with which a crash trial's program ends itself.
// Windows has no signals: there the program ends itself with
// TerminateProcess and exit code 9, which is reported as this signal.
inline constexpr int KillSignal = 9;

// How a program run ended.
struct ProgramEnd {
    bool Exited = false;  // ended by itself, with ExitCode
    int ExitCode = -1;
    int Signal = 0;         // the signal that ended it, when it did not exit
    bool TimedOut = false;  // still running at the limit, then killed
    std::string Err;
    // Ended by itself, and no sanitizer reported a fault (a sanitizer's exit
    // status alone could pass for "error entries logged").
    bool Sound() const {
        return Exited && Err.find("Sanitizer") == std::string::npos &&
               Err.find("runtime error:") == std::string::npos;
    }
};

#ifndef _WIN32
// Starts the program (argv[0] is its path) with standard input empty and its
// output going to `errPath` (standard error) and nowhere (standard output).
pid_t StartProgram(const std::vector<std::string>& arguments, const std::string& errPath);
#endif

// Runs the program to its end, but kills it if it is still running after
// `limit`: a hang shows up as TimedOut rather than as a test that never ends.
ProgramEnd RunWithLimit(const std::vector<std::string>& arguments, std::chrono::seconds limit);

// The real program, copied into a folder of its own so that its log lies there.
// The folder a crash trial's music goes in: on the test disk, or on a small
// tmpfs of its own, where no space can be inserted. Empty (Mounted false)
// where the tmpfs cannot be had.
class TrialFolder {
  public:
    explicit TrialFolder(bool onTmpfs);
    bool Mounted() const { return !tmpfs_ || tmpfs_->Mounted(); }
    std::string SkipReason() const { return tmpfs_ ? tmpfs_->SkipReason() : ""; }
    std::string Music() const {
        return (tmpfs_ ? tmpfs_->Path() : disk_->Path()) + NativeStyle.Separator + "music";
    }

  private:
    std::optional<MountedFileSystem> tmpfs_;
    std::optional<TempDir> disk_;
};

struct Korvalin {
    TempDir home;
#ifdef _WIN32
    std::string binary = home / "korvalin.exe";  // Windows runs a program by its extension
#else
    std::string binary = home / "korvalin";
#endif
    std::string log = home / "korvalin.log";
    std::string journals = home / "korvalin.journal";
    Korvalin();

    // `korvalin tag FOLDER options...`.
    ProgramEnd Tag(const std::string& folder, const std::vector<std::string>& options,
                   std::chrono::seconds limit = std::chrono::seconds(120)) const;
    std::vector<std::string> TagArguments(const std::string& folder,
                                          const std::vector<std::string>& options) const;
    // `korvalin undo FOLDER options...`.
    ProgramEnd Undo(const std::string& folder, const std::vector<std::string>& options = {}) const;
};

// Splits log text at CR LF; text after the last CR LF (a cut line) is returned
// as a last element that is marked by `cut`.
std::vector<std::string> LogLines(const std::string& text, bool* cut = nullptr);

// One "<<ERROR>>" entry of the run log.
struct ErrorEntry {
    std::string Text;    // what the entry names: the current file, usually
    std::string Source;  // the component that raised the failure
    std::string Line;
};
std::vector<ErrorEntry> ErrorEntries(const std::string& logText);
// How many entries name each text.
std::map<std::string, int> EntriesPerText(const std::vector<ErrorEntry>& entries);

// Whether the lines are the start of one run's block without error entries:
// rule, start, close, rule, blank, cut anywhere between two lines.
bool IsBlockWithoutEntriesUpTo(const std::vector<std::string>& lines, std::size_t count);

// Every path below `folder` (recursive) whose name holds the marker of the ID3v2
// writer's temporary copies.
std::vector<std::string> LeftoverCopies(const std::string& folder);

// Every entry below `folder`, as paths relative to it joined by "/" (on every
// system); folders end with "/".
std::vector<std::string> TreeNames(const std::string& folder);

// The MPEG frames among `bytes` (test::AudioBytes of a file holding them).
std::string AudioOfBytes(const std::string& bytes);

// TagLib opens the file as MPEG audio, finds frames and reads its tags.
bool TagLibTakesAsMpeg(const std::string& path);

// Whether the file starts with zeros: space inserted in front of its data
// whose new start is not written yet, which hides its tag from every other
// program.
bool StartsWithInsertedZeros(const std::string& path);

}  // namespace korvalin::test
