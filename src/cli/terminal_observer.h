#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "cli/output_stream.h"
#include "tagging/run_observer.h"

namespace korvalin {

// The command line's view of a run: a one-line progress display on stderr
// (only when stderr is a terminal), and the dry run's report on stdout. File
// names, tag values and messages are printed with their control characters
// escaped, so that nothing from outside reaches the terminal as a command.
class TerminalObserver final : public RunObserver {
  public:
    TerminalObserver(bool showProgress, OutputStream& out, std::FILE* err = stderr);

    void ShowStatus(const std::string& text) override;
    void ShowProgress(std::int64_t current, std::int64_t last) override;
    void SetBusy(bool on) override;
    void WouldChange(const std::string& file, const std::vector<FieldChange>& changes) override;
    void DryRunFailure(const std::string& file, const std::string& message) override;

  private:
    void Draw(bool force);
    void ClearLine();

    bool showProgress_;
    OutputStream& out_;
    std::FILE* err_;
    std::string status_;
    std::int64_t current_ = -1;
    std::int64_t last_ = -1;
    bool lineShown_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace korvalin
