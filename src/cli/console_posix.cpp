/*
 * Answers the console questions with POSIX calls on the stream's file descriptor and ignores
 * SIGPIPE for the command line.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include "cli/console.h"

namespace korvalin {

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    // The call fails when the stream is not a terminal, which gives the 0 for unknown.
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0) return size.ws_col;
    return 0;
}

// Carriage return, then the escape sequence that clears to the end of the line, so the width is
// not needed.
std::string LineEraser(std::FILE*, int) { return "\r\033[K"; }

CommandLineConsole::CommandLineConsole() { std::signal(SIGPIPE, SIG_IGN); }

CommandLineConsole::~CommandLineConsole() = default;

}  // namespace korvalin
