#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/output_stream.h"
#include "tagging/run_observer.h"

namespace korvalin {

// What the command line shows of a run.
struct TerminalOptions {
    bool ShowProgress = false;  // the progress line on stderr (a terminal)
    bool ReportErrors = true;   // each error entry on stderr as well as in the log
    bool Json = false;          // the dry run's report as one JSON object per line
};

// The command line's view of a run or an undo: a one-line progress display on
// stderr, error entries on stderr, and the dry run's report on stdout. File
// names, tag values and messages are printed with their control characters
// escaped, so that nothing from outside reaches the terminal as a command. The
// run is asked to stop once Ctrl-C or SIGTERM arrived (see StopSignals).
class TerminalObserver final : public RunObserver {
  public:
    TerminalObserver(const TerminalOptions& options, OutputStream& out, std::FILE* err = stderr);

    void ShowStatus(const std::string& text) override;
    void ShowProgress(std::int64_t current, std::int64_t last) override;
    void SetBusy(bool on) override;
    bool StopRequested() override;
    void ErrorLogged(const std::string& text, const std::string& message) override;
    void WouldChange(const std::string& file, const std::vector<FieldChange>& changes) override;
    void DryRunFailure(const std::string& file, const std::string& message) override;
    void WouldRestore(const std::string& path) override;

  private:
    void Draw(bool force);
    void ClearLine();
    void PrintFailure(const std::string& file, const std::string& message);
    int TerminalColumns() const;

    TerminalOptions options_;
    OutputStream& out_;
    std::FILE* err_;
    std::string status_;
    std::int64_t current_ = -1;
    std::int64_t last_ = -1;
    bool lineShown_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
    // The first progress report, from which the rate is measured.
    std::chrono::steady_clock::time_point rateStart_{};
    std::int64_t rateStartDone_ = -1;
};

}  // namespace korvalin
