#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"

namespace korvalin {

// Guards the steps of a run: a step that fails becomes one error entry naming
// the current file, and the run goes on with the next step.
class RunGuard {
  public:
    // Receives every failure with the text its entry names (usually the file).
    using Sink = std::function<void(const ErrorRecord& error, const std::string& text)>;

    explicit RunGuard(Sink sink) : sink_(std::move(sink)) {}

    template <typename Action>
    void Step(Action&& action) {
        try {
            action();
        } catch (...) {
            Report(CurrentError(), currentFile_);
        }
    }

    // One error entry naming `text` rather than the current file.
    void Report(const ErrorRecord& error, const std::string& text);
    void Report(const ErrorRecord& error) { Report(error, currentFile_); }

    void CurrentFile(std::string path) { currentFile_ = std::move(path); }
    const std::string& CurrentFile() const { return currentFile_; }

    std::int64_t ErrorCount() const { return errorCount_; }

    // The error record of the exception being handled.
    static ErrorRecord CurrentError();

  private:
    Sink sink_;
    std::string currentFile_;
    std::int64_t errorCount_ = 0;
};

}  // namespace korvalin
