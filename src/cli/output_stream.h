#pragma once

#include <cstdio>
#include <string_view>

namespace korvalin {

// Standard output as the command line writes its report and summary. Output
// that cannot be written (a full disk, a closed pipe) must not pass for a
// complete report, so the first failure is kept for the end of the run.
class OutputStream {
  public:
    explicit OutputStream(std::FILE* stream) : stream_(stream) {}

    void Write(std::string_view text);

    // Flushes what is still buffered; returns 0 when everything was written,
    // else the errno of the first failure.
    int Finish();

  private:
    std::FILE* stream_;
    int error_ = 0;
};

}  // namespace korvalin
