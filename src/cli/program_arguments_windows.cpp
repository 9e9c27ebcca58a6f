// clang-format off
#include <windows.h>
// It needs the types of windows.h.
#include <shellapi.h>
// clang-format on

#include <memory>

#include "cli/program_arguments.h"
#include "platform/win32.h"

namespace korvalin {

namespace {

struct LocalFreer {
    void operator()(wchar_t** block) const noexcept { ::LocalFree(block); }
};

}  // namespace

ProgramArguments::ProgramArguments(int argc, char** argv) {
    int count = 0;
    const std::unique_ptr<wchar_t*, LocalFreer> wide(
        ::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (wide == nullptr) {
        // Without the wide command line, what main was given.
        texts_.assign(argv, argv + argc);
    } else {
        for (int i = 0; i < count; ++i) texts_.push_back(Utf8(wide.get()[i]));
    }
    Point();
}

}  // namespace korvalin
