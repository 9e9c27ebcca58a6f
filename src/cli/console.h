#pragma once

#include <cstdio>
#include <string>

// The terminal the command line writes to: a POSIX terminal, or a console
// window on Windows.
namespace korvalin {

// Whether `stream` writes to a terminal (a console on Windows), not to a
// file or a pipe.
bool IsTerminal(std::FILE* stream);

// The width of the terminal `stream` writes to, in columns; 0 when unknown.
int TerminalColumns(std::FILE* stream);

// What takes the cursor back to the start of the line on the terminal
// `stream` writes to and blanks that line, which is `columns` wide.
std::string LineEraser(std::FILE* stream, int columns);

// Sets the process up for the command line for as long as it lives: a reader
// that goes away (`korvalin tag X --dry-run | head`) makes a write fail, so
// that the run can say so and exit with a status, rather than kill the
// process halfway (POSIX: SIGPIPE ignored); the console shows the program's
// UTF-8 text as such (Windows: output code page UTF-8, put back at the end).
class CommandLineConsole {
  public:
    CommandLineConsole();
    ~CommandLineConsole();
    CommandLineConsole(const CommandLineConsole&) = delete;
    CommandLineConsole& operator=(const CommandLineConsole&) = delete;

  private:
    // What the Windows console had before (0: nothing changed); unused
    // elsewhere.
    unsigned int previousCodePage_ = 0;
    unsigned long previousModes_[2] = {};
};

}  // namespace korvalin
