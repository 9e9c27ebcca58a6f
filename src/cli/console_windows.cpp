#include <io.h>
#include <windows.h>

#include "cli/console.h"

namespace korvalin {

namespace {

// The console behind `stream`, or nothing when it writes to a file or a pipe.
HANDLE ConsoleOf(std::FILE* stream) {
    const int descriptor = ::_fileno(stream);
    if (descriptor < 0) return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || ::GetConsoleMode(handle, &mode) == 0) return nullptr;
    return handle;
}

constexpr DWORD StandardHandles[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

}  // namespace

bool IsTerminal(std::FILE* stream) { return ConsoleOf(stream) != nullptr; }

int TerminalColumns(std::FILE* stream) {
    const HANDLE console = ConsoleOf(stream);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (console == nullptr || ::GetConsoleScreenBufferInfo(console, &info) == 0) return 0;
    // The window, not the buffer, which is often far wider.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

std::string LineEraser(std::FILE* stream, int columns) {
    DWORD mode = 0;
    const HANDLE console = ConsoleOf(stream);
    if (console != nullptr && ::GetConsoleMode(console, &mode) != 0 &&
        (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
        return "\r\033[K";
    }
    // A console without escape sequences (before Windows 10) is blanked by
    // hand; one column is left, as writing the last one moves to a new line.
    return "\r" + std::string(columns > 1 ? static_cast<std::size_t>(columns - 1) : 0, ' ') + "\r";
}

CommandLineConsole::CommandLineConsole() : previousCodePage_(::GetConsoleOutputCP()) {
    // The program's text is UTF-8; the console would read it in the OEM code
    // page. No console (output to a file or a pipe): the bytes pass as they are.
    if (previousCodePage_ != 0) ::SetConsoleOutputCP(CP_UTF8);
    // Escape sequences where the console has them (Windows 10 and later), so
    // that the progress line is erased as on other terminals.
    for (int i = 0; i < 2; ++i) {
        const HANDLE console = ::GetStdHandle(StandardHandles[i]);
        DWORD mode = 0;
        if (console != INVALID_HANDLE_VALUE && ::GetConsoleMode(console, &mode) != 0 &&
            (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
            ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
            previousModes_[i] = mode;
        }
    }
}

CommandLineConsole::~CommandLineConsole() {
    // The console belongs to the shell that started us as well.
    for (int i = 0; i < 2; ++i) {
        if (previousModes_[i] != 0)
            ::SetConsoleMode(::GetStdHandle(StandardHandles[i]), previousModes_[i]);
    }
    if (previousCodePage_ != 0) ::SetConsoleOutputCP(previousCodePage_);
}

}  // namespace korvalin
