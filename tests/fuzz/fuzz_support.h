#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

// What the fuzz programs share: splitting an input into parts, a temporary
// folder for the readers that take a file, and a check that stops the run.
namespace korvalin::fuzz {

// Inputs larger than this are skipped: the readers under test see settings
// files and playlists of a few kilobytes, and a bounded input keeps every
// execution short.
inline constexpr std::size_t MaxInputSize = 64 * 1024;

// The input as `count` parts: the first count - 1 end at a NUL byte each (a
// missing one is empty), the last takes the rest, NUL bytes included. File
// names and paths cannot hold NUL, so NUL separates them without loss.
std::vector<std::string_view> SplitInput(const std::uint8_t* data, std::size_t size,
                                         std::size_t count);

// Stops the run with a crash that the fuzzer reports, together with the input
// that caused it, when a property does not hold.
void Require(bool holds, std::string_view what);

// A fresh folder under the temporary folder ($TMPDIR), removed with its
// content when the object goes.
class FuzzFolder {
  public:
    const std::string& Path() const { return folder_.Path(); }
    std::string File(std::string_view name) const { return folder_ / name; }

  private:
    test::TempDir folder_;
};

// Creates or replaces the file with exactly these bytes.
inline void WriteFileBytes(const std::string& path, std::string_view bytes) {
    test::WriteBytes(path, bytes);
}
// The whole file; a failure to read it stops the run.
std::string ReadFileBytes(const std::string& path);

// Lines by the line-break rule of the readers: a CR or an LF ends a line and
// a CR or LF right after it belongs to the same break; the end of the text
// ends the last line, and a break at the very end opens no further line.
// Written apart from the reader under test, as a second opinion.
std::vector<std::string> LinesOf(std::string_view text);

}  // namespace korvalin::fuzz
