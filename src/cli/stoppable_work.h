#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

#include "cli/terminal_observer.h"

// What `korvalin tag` and `korvalin undo` share around their work.
namespace korvalin {

// The terminal observer's options: progress only on a terminal, nothing but
// the exit status when quiet.
TerminalOptions TerminalOptionsFor(bool quiet, bool json, std::FILE* err);

// Does `work` with Ctrl-C and SIGTERM turned into a stop after the file at
// hand. Nothing when it raised a Failure, which means it touched nothing (the
// reason is printed on `err`); else the signal that stopped it, or 0.
std::optional<int> DoStoppable(std::FILE* err, const std::function<void()>& work);

// ExitClean or ExitErrors by the error entries, or the status of the signal
// that stopped the work.
int ExitStatusFor(std::int64_t errorEntries, int signal);

}  // namespace korvalin
