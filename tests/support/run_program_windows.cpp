// Windows side of starting a program: CreateProcessW with the arguments
// quoted for CommandLineToArgvW and the environment as a UTF-16 block. A
// program started this way gets handles, not descriptors: RunProgramWithOutput
// hands over the handle behind the C runtime's descriptor, and SpawnProgram
// exists only on POSIX.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/unique_handle.h"
#include "platform/win32.h"
#include "support/quoted_argument_windows.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace korvalin::test {

namespace {

// A program that has not ended by then is taken for hung and ended, so
// that a test fails instead of stopping the whole run.
constexpr DWORD LongestRun = 5 * 60 * 1000;

// This process's environment with the "NAME=value" entries of `changes` in
// place of the variables of those names (Windows compares names without
// case), as the block CreateProcessW takes.
std::wstring EnvironmentBlock(const std::vector<std::string>& changes) {
    std::vector<std::wstring> wanted;
    for (const std::string& change : changes) wanted.push_back(Utf16(change));
    const auto nameOf = [](const std::wstring& entry) {
        // "=C:=C:\..." entries start with their "="; the name ends at the next.
        const std::size_t equals = entry.find(L'=', 1);
        std::wstring name = entry.substr(0, equals);
        std::transform(name.begin(), name.end(), name.begin(), ::towupper);
        return name;
    };
    std::wstring block;
    if (wchar_t* strings = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring variable(entry);
            const bool changed = std::any_of(wanted.begin(), wanted.end(), [&](const auto& w) {
                return nameOf(w) == nameOf(variable);
            });
            if (!changed) block += variable + L'\0';
        }
        ::FreeEnvironmentStringsW(strings);
    }
    for (const std::wstring& change : wanted) block += change + L'\0';
    return block + L'\0';
}

std::string WithoutCarriageReturns(std::string text) {
    std::string lines;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!(text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
            lines += text[at];
        }
    }
    return lines;
}

HANDLE OutputFile(const std::wstring& path) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs the program with its standard output going to `output` when there is
// one (inheritable), into a file read back as Out otherwise.
ProgramResult Start(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment, HANDLE output) {
    if (arguments.empty()) throw std::invalid_argument("RunProgram without a program");
    const TempDir capture;
    std::wstring commandLine;
    for (const std::string& argument : arguments) {
        if (!commandLine.empty()) commandLine += L' ';
        commandLine += Quoted(Utf16(argument));
    }
    ProgramResult result;
    {
        const UniqueHandle out(output != nullptr ? INVALID_HANDLE_VALUE
                                                 : OutputFile(Utf16(capture / "out")));
        const UniqueHandle err(OutputFile(Utf16(capture / "err")));
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        const UniqueHandle in(::CreateFileW(L"NUL", GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                            OPEN_EXISTING, 0, nullptr));
        if ((output == nullptr && !out) || !err || !in) {
            throw std::runtime_error("cannot make the output files of " + arguments[0]);
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.Get();
        startup.hStdOutput = output != nullptr ? output : out.Get();
        startup.hStdError = err.Get();
        std::wstring block;
        if (!environment.empty()) block = EnvironmentBlock(environment);
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(Utf16(arguments[0]).c_str(), commandLine.data(), nullptr, nullptr,
                              TRUE, CREATE_UNICODE_ENVIRONMENT,
                              block.empty() ? nullptr : block.data(), nullptr, &startup,
                              &process)) {
            throw std::runtime_error("cannot start " + arguments[0] + ": error " +
                                     std::to_string(::GetLastError()));
        }
        const UniqueHandle thread(process.hThread);
        const UniqueHandle running(process.hProcess);
        if (::WaitForSingleObject(process.hProcess, LongestRun) != WAIT_OBJECT_0) {
            ::TerminateProcess(process.hProcess, 1);
            ::WaitForSingleObject(process.hProcess, INFINITE);
        } else {
            DWORD code = 0;
            if (::GetExitCodeProcess(process.hProcess, &code)) {
                result.ExitCode = static_cast<int>(code);
            }
        }
    }
    // The program writes text as Windows programs do, CR LF at each line's
    // end; read back with LF alone, its lines compare as they do on POSIX.
    if (output == nullptr) result.Out = WithoutCarriageReturns(ReadBytes(capture / "out"));
    result.Err = WithoutCarriageReturns(ReadBytes(capture / "err"));
    return result;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
    return Start(arguments, environment, nullptr);
}

ProgramResult RunProgramWithOutput(const std::vector<std::string>& arguments, int out) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(out));
    if (handle == INVALID_HANDLE_VALUE) throw std::invalid_argument("no handle behind the output");
    // An inheritable copy for the program; the caller's descriptor stays as it was.
    HANDLE inherited = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &inherited, 0,
                           TRUE, DUPLICATE_SAME_ACCESS)) {
        throw std::runtime_error("cannot hand over the output: error " +
                                 std::to_string(::GetLastError()));
    }
    const UniqueHandle copy(inherited);
    return Start(arguments, {}, copy.Get());
}

void CopyExecutable(const std::string& source, const std::string& target) {
    if (!::CopyFileW(Utf16(source).c_str(), Utf16(target).c_str(), FALSE)) {
        throw std::runtime_error("cannot copy " + source + " to " + target + ": error " +
                                 std::to_string(::GetLastError()));
    }
}

}  // namespace korvalin::test
