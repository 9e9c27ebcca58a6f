#pragma once

#include <windows.h>
// After windows.h, which declares what it uses.
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/unique_handle.h"
#include "platform/win32.h"
#include "support/quoted_argument_windows.h"

// A Windows test that needs a second process (another run holding locks, a
// process that ends itself) starts its own program again with
// "--child=<role>" and the role's arguments. The role runs before main, in
// place of the tests, and the process ends with it.
namespace korvalin::test {

using ChildRole = void (*)(const std::vector<std::string>& arguments);

// For a static initialiser: when this process was started for `role`, runs
// `body` with the arguments after the role and ends the process (exit code 0
// unless `body` ends it otherwise). Otherwise returns false.
inline bool ActAsChildFor(const char* role, ChildRole body) {
    // Before main, in every test process: the split waits for a role asked for.
    if (std::wcsstr(::GetCommandLineW(), L" \"--child=") == nullptr) return false;
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr) return false;
    std::vector<std::string> words;
    for (int i = 0; i < count; ++i) words.push_back(Utf8(arguments[i]));
    ::LocalFree(arguments);
    if (words.size() < 2 || words[1] != std::string("--child=") + role) return false;
    body(std::vector<std::string>(words.begin() + 2, words.end()));
    std::_Exit(0);
}

// This program started again for `role`; killed, if still running, when the
// object dies.
class ChildProcess {
  public:
    ChildProcess(const char* role, const std::vector<std::string>& arguments) {
        std::wstring self(32768, L'\0');
        self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
        std::wstring line = Quoted(self) + L" " + Quoted(Utf16(std::string("--child=") + role));
        for (const std::string& argument : arguments) line += L" " + Quoted(Utf16(argument));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (::CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &started)) {
            process_ = UniqueHandle(started.hProcess);
            ::CloseHandle(started.hThread);
        }
    }
    ~ChildProcess() {
        if (process_ && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) Kill();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return static_cast<bool>(process_); }

    // Ends it at once, as a crash or the task manager would, and waits until
    // it has gone.
    void Kill() {
        ::TerminateProcess(process_.Get(), 1);
        ::WaitForSingleObject(process_.Get(), INFINITE);
    }

    // Its exit code once it has ended within `milliseconds`; -1 otherwise.
    long Wait(DWORD milliseconds) {
        if (::WaitForSingleObject(process_.Get(), milliseconds) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        return ::GetExitCodeProcess(process_.Get(), &code) ? static_cast<long>(code) : -1;
    }

  private:
    UniqueHandle process_;
};

// Waits up to `milliseconds` for the file `path` to appear.
inline bool AppearsWithin(const std::string& path, DWORD milliseconds) {
    for (DWORD waited = 0; waited <= milliseconds; waited += 20) {
        if (::GetFileAttributesW(ApiPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        ::Sleep(20);
    }
    return false;
}

}  // namespace korvalin::test
