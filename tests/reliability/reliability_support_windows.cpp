// Windows side of starting the program for the reliability tests:
// CreateProcessW, waited for with a time limit. Windows has no signals: a
// program that ends itself as a crash trial asks (TerminateProcess with exit
// code 9, which no command of the program exits with) is reported as ended by
// KillSignal, so that the trials read the same on both systems.
#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "platform/unique_handle.h"
#include "platform/win32.h"
#include "reliability/reliability_support.h"
#include "support/quoted_argument_windows.h"

namespace korvalin::test {

namespace {

// The exit code a program ended at the time limit is given; it is reported
// as TimedOut, whatever the code.
constexpr UINT TimedOutCode = 0xDEAD;

UniqueHandle Inherited(const std::wstring& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return UniqueHandle(::CreateFileW(path.c_str(), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      &inherited, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

ProgramEnd RunWithLimit(const std::vector<std::string>& arguments, std::chrono::seconds limit) {
    if (arguments.empty()) throw std::invalid_argument("RunWithLimit without a program");
    TempDir capture;
    const std::string errPath = capture / "err";
    std::wstring commandLine;
    for (const std::string& argument : arguments) {
        if (!commandLine.empty()) commandLine += L' ';
        commandLine += Quoted(Utf16(argument));
    }
    ProgramEnd end;
    DWORD crash = 0;
    {
        const UniqueHandle in = Inherited(L"NUL", GENERIC_READ, OPEN_EXISTING);
        const UniqueHandle out = Inherited(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
        const UniqueHandle err = Inherited(Utf16(errPath), GENERIC_WRITE, CREATE_ALWAYS);
        if (!in || !out || !err) {
            throw std::runtime_error("cannot give " + arguments[0] + " its standard handles");
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.Get();
        startup.hStdOutput = out.Get();
        startup.hStdError = err.Get();
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(Utf16(arguments[0]).c_str(), commandLine.data(), nullptr, nullptr,
                              TRUE, 0, nullptr, nullptr, &startup, &process)) {
            throw std::runtime_error("cannot start " + arguments[0] + ": error " +
                                     std::to_string(::GetLastError()));
        }
        const UniqueHandle thread(process.hThread);
        const UniqueHandle running(process.hProcess);
        const DWORD milliseconds = static_cast<DWORD>(limit.count()) * 1000;
        if (::WaitForSingleObject(running.Get(), milliseconds) != WAIT_OBJECT_0) {
            end.TimedOut = true;
            ::TerminateProcess(running.Get(), TimedOutCode);
            ::WaitForSingleObject(running.Get(), INFINITE);
        }
        DWORD code = 0;
        if (!::GetExitCodeProcess(running.Get(), &code)) {
            throw std::runtime_error("no exit code for " + arguments[0]);
        }
        if (end.TimedOut || code == static_cast<DWORD>(KillSignal)) {
            end.Signal = KillSignal;  // as the POSIX side, which kills at the limit
        } else if ((code & 0xC0000000) == 0xC0000000) {
            // An exception ended it (0xC0000005 for an access violation), as
            // a signal would on POSIX: that is no exit.
            crash = code;
        } else {
            end.Exited = true;
            end.ExitCode = static_cast<int>(code);
        }
    }
    end.Err = ReadBytes(errPath);
    if (crash != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(crash));
        end.Err += std::string("\n[ended by ") + text + "]\n";
    }
    return end;
}

}  // namespace korvalin::test
